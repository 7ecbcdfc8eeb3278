#include "gui/mainwindow/colorpanel.h"
#include "gui/platform/appearance.h"
#include "gui/platform/controlkeys.h"
#include "gui/platform/services.h"
#include "gui/platform/widgets.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <cmath>

using namespace colour;

namespace {

// Styles draw no focus mark on a scroll bar; a bar the keyboard moves shows one.
class ColourBar final : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QScrollBar::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(1, 1, -1, -1);
        option.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
};

// The digits (with an optional fraction) at the start of a box's text; 0 when there are none.
// Also tells how many characters they take.
double leadingNumber(const QString &text, qsizetype *length = nullptr)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128)
        ++i;
    qsizetype end = i;
    if (end < text.size() && text.at(end) == QLatin1Char('.')) {
        ++end;
        while (end < text.size() && text.at(end).isDigit() && text.at(end).unicode() < 128)
            ++end;
    }
    const bool anyDigit = i > 0 || end > i + 1;
    if (length)
        *length = anyDigit ? end : 0;
    if (end == i && i <= 9) {
        // Whole numbers, what the boxes hold on every drag step, without a string to parse.
        int whole = 0;
        for (qsizetype k = 0; k < i; ++k)
            whole = whole * 10 + (text.at(k).unicode() - '0');
        return whole;
    }
    return anyDigit ? text.left(end).toDouble() : 0.0;
}

// Whole text is a decimal number such as "7", "07", "1.5" or ".5".
bool isDecimal(const QString &text)
{
    qsizetype length = 0;
    leadingNumber(text, &length);
    return length > 0 && length == text.size();
}

// Half goes to the even neighbour (the default floating-point rounding).
int roundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

int boxValue(const QLineEdit *box)
{
    return qBound(0, roundHalfEven(leadingNumber(box->text())), 255);
}

// Twips layout of the panel's controls on the main window's client area.
constexpr TwipsRect Frame1Place{120, 840, 1932, 1692};
constexpr std::array<TwipsRect, PropertyCount> OptionPlaces{{
    {240, 360, 1332, 252},
    {240, 600, 1332, 252},
    {240, 840, 1332, 252},
    {240, 1080, 1572, 252},
    {240, 1320, 1572, 252},
}};
constexpr std::array<TwipsRect, ChannelCount> LabelPlaces{{{2160, 984, 492, 252}, {2160, 1452, 492, 252}, {2160, 1932, 492, 252}}};
constexpr std::array<TwipsRect, ChannelCount> BarPlaces{{{2760, 960, 2772, 252}, {2760, 1440, 2772, 252}, {2760, 1920, 2772, 252}}};
constexpr std::array<TwipsRect, ChannelCount> BoxPlaces{{{5640, 948, 492, 288}, {5640, 1428, 492, 288}, {5640, 1908, 492, 288}}};
constexpr TwipsRect cmdColorsPlace{4800, 2256, 1308, 300};
constexpr TwipsRect chkLockPlace{2760, 2280, 1860, 252};
constexpr TwipsRect BackgroundPlace{2160, 2640, 3972, 1212};
constexpr TwipsRect lblTextPlace{2400, 2760, 2292, 252};
constexpr TwipsRect lblLinkPlace{2400, 3000, 1932, 252};
constexpr TwipsRect lblALinkPlace{2400, 3240, 2292, 252};
constexpr TwipsRect lblVLinkPlace{2400, 3480, 1692, 252};

} // namespace

ColorPanel::ColorPanel(QWidget *client, ColorTable &table, qint16 &currentProperty, Services &services)
    : QObject(client), table_(table), CurrentProperty(currentProperty), services_(services)
{
    Frame1 = makeAt<QGroupBox>(client, QStringLiteral("Frame1"), Frame1Place, QStringLiteral("Color Property"));
    const std::array<QString, PropertyCount> captions{QStringLiteral("BackGround"), QStringLiteral("Text Color"),
                                                      QStringLiteral("Link Colors"), QStringLiteral("Active Link Color"),
                                                      QStringLiteral("Visited Link Color")};
    for (int i = 0; i < PropertyCount; ++i) {
        ColorProperty[i] = makeAt<QRadioButton>(Frame1, QStringLiteral("ColorProperty%1").arg(i), OptionPlaces[i], captions[i]);
        connect(ColorProperty[i], &QRadioButton::toggled, this, [this, i](bool checked) {
            if (checked)
                ColorProperty_Click(i);
        });
    }

    const std::array<QString, ChannelCount> channelNames{QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")};
    const std::array<QColor, ChannelCount> channelColors{QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255)};
    const std::array<QLabel **, ChannelCount> labels{&Label1, &Label2, &Label3};
    for (int c = 0; c < ChannelCount; ++c) {
        *labels[c] = makeAt<QLabel>(client, QStringLiteral("Label%1").arg(c + 1), LabelPlaces[c], channelNames[c]);
        (*labels[c])->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setForeColor(*labels[c], readableOn(channelColors[c], client->palette().color(QPalette::Window)));

        ScrollColor[c] = makeAt<ColourBar>(client, QStringLiteral("ScrollColor%1").arg(c), BarPlaces[c], Qt::Horizontal);
        ScrollColor[c]->setRange(0, 255);
        ScrollColor[c]->setSingleStep(1);
        ScrollColor[c]->setPageStep(25);
        ScrollColor[c]->setFocusPolicy(Qt::StrongFocus);
        stepArrowKeysAsPointed(ScrollColor[c]);
        // While the thumb is dragged each step is a scroll; otherwise a change. Either runs the
        // change handler once per step.
        connect(ScrollColor[c], &QScrollBar::valueChanged, this, [this, c] {
            if (ScrollColor[c]->isSliderDown())
                ScrollColor_Scroll(c);
            else
                ScrollColor_Change(c);
        });

        txtColor[c] = makeAt<QLineEdit>(client, QStringLiteral("txtColor%1").arg(c), BoxPlaces[c]);
        txtColor[c]->setMaxLength(3);
        connect(txtColor[c], &QLineEdit::textChanged, this, [this, c] { txtColor_Change(c); });
    }

    cmdColors = makeAt<QPushButton>(client, QStringLiteral("cmdColors"), cmdColorsPlace, QStringLiteral("Pick &Color"));
    connect(cmdColors, &QPushButton::clicked, this, &ColorPanel::cmdColors_Click);

    chkLock = makeAt<QCheckBox>(client, QStringLiteral("chkLock"), chkLockPlace, QStringLiteral("Lock RGB Controls"));
    connect(chkLock, &QCheckBox::toggled, this, &ColorPanel::chkLock_Click);

    Background = makeAt<Shape>(client, QStringLiteral("Background"), BackgroundPlace);
    lblText = makeAt<SampleLabel>(client, QStringLiteral("lblText"), lblTextPlace, QStringLiteral("Text Color"));
    lblLink = makeAt<SampleLabel>(client, QStringLiteral("lblLink"), lblLinkPlace, QStringLiteral("Link Color"));
    lblALink = makeAt<SampleLabel>(client, QStringLiteral("lblALink"), lblALinkPlace, QStringLiteral("Active Link Color"));
    lblVLink = makeAt<SampleLabel>(client, QStringLiteral("lblVLink"), lblVLinkPlace, QStringLiteral("Visited Link Color"));
    for (QLabel *label : {lblLink, lblALink, lblVLink}) {
        QFont font = label->font();
        font.setUnderline(true);
        label->setFont(font);
    }
    for (QLabel *label : {lblText, lblLink, lblALink, lblVLink}) {
        setBackColor(label, Qt::white);
        label->raise();
    }
}

void ColorPanel::paintSwatch(int property, int colorNumber)
{
    const QColor color = colorFromNumber(colorNumber);
    switch (property) {
    case colour::Background:
        Background->setFillColor(color);
        for (QLabel *label : {lblText, lblLink, lblALink, lblVLink})
            setBackColor(label, color);
        break;
    case Text:
        setForeColor(lblText, color);
        break;
    case Link:
        setForeColor(lblLink, color);
        break;
    case ALink:
        setForeColor(lblALink, color);
        break;
    case VLink:
        setForeColor(lblVLink, color);
        break;
    default:
        break;
    }
    // A style sheet in force would paint over the palette: the sample keeps the chosen colours.
    if (!qApp->styleSheet().isEmpty())
        for (QLabel *label : {lblText, lblLink, lblALink, lblVLink})
            label->setStyleSheet(QStringLiteral("color: %1; background-color: %2;")
                                     .arg(label->palette().color(QPalette::WindowText).name(),
                                          label->palette().color(QPalette::Window).name()));
}

void ColorPanel::paintAllSwatches()
{
    for (int p = 0; p < PropertyCount; ++p)
        paintSwatch(p, table_.colorNumber(p));
}

// Paints the current property from what the boxes show.
void ColorPanel::UpdateSwatches()
{
    paintSwatch(CurrentProperty, boxValue(txtColor[Red]) + 256 * boxValue(txtColor[Green]) + 65536 * boxValue(txtColor[Blue]));
}

void ColorPanel::ShowPropertyValues(int property)
{
    for (int c = 0; c < ChannelCount; ++c) {
        txtColor[c]->setText(QString::number(table_.at(property, c)));
        // Read again: with the lock on, the text's handler may have changed the entry.
        ScrollColor[c]->setValue(table_.at(property, c));
    }
}

void ColorPanel::ColorProperty_Click(int Index)
{
    CurrentProperty = static_cast<qint16>(Index);
    ShowPropertyValues(Index);
}

void ColorPanel::ScrollColor_Change(int Index)
{
    const int v = ScrollColor[Index]->value();
    if (chkLock->isChecked()) {
        for (int j = 0; j < ChannelCount; ++j) {
            txtColor[j]->setText(QString::number(v));
            table_.at(CurrentProperty, j) = static_cast<qint16>(v);
        }
    }
    txtColor[Index]->setText(QString::number(v));
    table_.at(CurrentProperty, Index) = static_cast<qint16>(v);
    UpdateSwatches();
    emit BuildBodyTag();
}

void ColorPanel::ScrollColor_Scroll(int Index)
{
    ScrollColor_Change(Index);
}

void ColorPanel::txtColor_Change(int Index)
{
    QLineEdit *box = txtColor[Index];
    if (leadingNumber(box->text()) > 255) {
        services_.messageBox(box->window(), QStringLiteral("You cannot have a value greater than 255."),
                             QStringLiteral("Error"), Services::Icon::Critical);
        box->setText(QString::number(table_.at(CurrentProperty, Index)));
        return;
    }
    if (box->text().isEmpty())
        box->setText(QStringLiteral("0"));
    // Anything but a plain number (a sign, letters, blanks) goes back to the stored value.
    if (!isDecimal(box->text())) {
        box->setText(QString::number(table_.at(CurrentProperty, Index)));
        return;
    }
    const int n = roundHalfEven(leadingNumber(box->text()));
    ScrollColor[Index]->setValue(n);
    table_.at(CurrentProperty, Index) = static_cast<qint16>(n);
    UpdateSwatches();
    // "2.5" or "07" where the bar already stood at the value: show it as the bar does. A text
    // ending in "." is left alone while the user is still typing its fraction.
    if (box->text() != QString::number(n) && !box->text().endsWith(QLatin1Char('.')))
        box->setText(QString::number(n));
}

void ColorPanel::chkLock_Click()
{
    if (!chkLock->isChecked())
        return;
    const int v = ScrollColor[Red]->value();
    for (int c : {Green, Blue}) {
        txtColor[c]->setText(QString::number(v));
        ScrollColor[c]->setValue(v);
        table_.at(CurrentProperty, c) = static_cast<qint16>(v);
    }
}

void ColorPanel::cmdColors_Click()
{
    const std::optional<int> color = services_.chooseColor(cmdColors->window());
    if (!color)
        return; // Cancel leaves the colour alone.
    applyPickedColour(*color);
}

void ColorPanel::pickColour(int property, int colorNumber)
{
    ColorProperty[property]->setChecked(true);
    applyPickedColour(colorNumber);
}

void ColorPanel::restore(const colour::ColorTable &table, int property, bool lock)
{
    // Unticking the lock changes nothing; with it off, showing the values is exact.
    chkLock->setChecked(false);
    table_ = table;
    ColorProperty[property]->setChecked(true);
    CurrentProperty = static_cast<qint16>(property);
    ShowPropertyValues(property);
    chkLock->setChecked(lock);
    // Ticking the lock greys the property shown; the stored colours are what they were.
    table_ = table;
    paintAllSwatches();
    emit BuildBodyTag();
}

void ColorPanel::applyPickedColour(int color)
{
    const int blue = color / 65536;
    const int green = (color - blue * 65536) / 256;
    const int red = color - blue * 65536 - green * 256;
    const std::array<int, ChannelCount> values{red, green, blue};
    for (int c = 0; c < ChannelCount; ++c) {
        txtColor[c]->setText(QString::number(values[c]));
        table_.at(CurrentProperty, c) = static_cast<qint16>(values[c]);
        ScrollColor[c]->setValue(values[c]);
    }
    UpdateSwatches();
    emit BuildBodyTag();
}

void ColorPanel::loadDefaults()
{
    for (int c = 0; c < ChannelCount; ++c)
        txtColor[c]->setText(QString::number(ScrollColor[c]->value()));
    ColorProperty[colour::Background]->setChecked(true);
    // The background comes last, so that it ends up the property shown.
    for (int p : {int(Text), int(Link), int(ALink), int(VLink), int(colour::Background)}) {
        CurrentProperty = static_cast<qint16>(p);
        table_.at(p, Red) = Defaults[p].red;
        table_.at(p, Green) = Defaults[p].green;
        table_.at(p, Blue) = Defaults[p].blue;
        ShowPropertyValues(p);
    }
    paintAllSwatches();
}
