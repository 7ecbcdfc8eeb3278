#include "gui/colourtools/visionpanel.h"
#include "core/colour/contrast.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

using namespace colour;

namespace {

// What a link needs against the text to be told from it by colour alone.
constexpr double LinkTextMinimum = 3.0;

QColor qcolour(Rgb c)
{
    return QColor(c.red, c.green, c.blue);
}

const std::array<const char *, 5> Descriptions{
    "None", "Protanopia (no red cones)", "Deuteranopia (no green cones)", "Tritanopia (no blue cones)",
    "Achromatopsia (no colour)"};

} // namespace

VisionPanel::VisionPanel(QWidget *parent) : QGroupBox(QStringLiteral("Colour vision"), parent)
{
    setObjectName(QStringLiteral("VisionPanel"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("&Simulate:"), this);
    cboVision = new QComboBox(this);
    cboVision->setObjectName(QStringLiteral("cboVision"));
    for (Vision v : AllVisions)
        cboVision->addItem(QLatin1String(Descriptions[int(v)]), int(v));
    cboVision->setAccessibleName(QStringLiteral("Simulated colour vision"));
    cboVision->view()->setAccessibleName(QStringLiteral("Colour visions"));
    label->setBuddy(cboVision);
    row->addWidget(label);
    row->addWidget(cboVision);
    row->addStretch();
    layout->addLayout(row);

    sample = new VisionSample(this);
    sample->setObjectName(QStringLiteral("VisionSample"));
    layout->addWidget(sample);

    lblLinkText = new QLabel(this);
    lblLinkText->setObjectName(QStringLiteral("lblLinkText"));
    lblLinkText->setWordWrap(true);
    layout->addWidget(lblLinkText);

    connect(cboVision, &QComboBox::currentIndexChanged, this, &VisionPanel::showColours);
    showColours();
}

Vision VisionPanel::vision() const
{
    return Vision(cboVision->currentData().toInt());
}

void VisionPanel::setVision(Vision vision)
{
    cboVision->setCurrentIndex(cboVision->findData(int(vision)));
}

void VisionPanel::setColours(const ColorTable &table)
{
    if (table == table_)
        return;
    table_ = table;
    showColours();
}

Rgb VisionPanel::shown(int property) const
{
    return sample->colours()[property];
}

void VisionPanel::showColours()
{
    std::array<Rgb, PropertyCount> seen{};
    for (int p = 0; p < PropertyCount; ++p)
        seen[p] = simulateVision({table_.at(p, Red), table_.at(p, Green), table_.at(p, Blue)}, vision());
    sample->setColours(seen);
    const double ratio = contrastRatio(seen[Link], seen[Text]);
    const QString figure = QStringLiteral("%1:1").arg(QLocale::c().toString(ratioHundredths(ratio) / 100.0, 'f', 2));
    const QString who = vision() == Vision::Normal ? QStringLiteral("With normal colour vision")
                                                   : QStringLiteral("With %1").arg(visionName(vision()).toLower());
    if (meetsRatio(ratio, LinkTextMinimum))
        lblLinkText->setText(QStringLiteral("%1, links stand out from the text by colour: %2 against the text.").arg(who, figure));
    else
        lblLinkText->setText(QStringLiteral("%1, links are not told apart from the text by colour (%2 against the text, "
                                            "3:1 needed): keep them underlined.")
                                 .arg(who, figure));
}

VisionSample::VisionSample(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Sample as the reader sees it"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize VisionSample::sizeHint() const
{
    return {300, fontMetrics().lineSpacing() * 2 + 16};
}

void VisionSample::setColours(const std::array<Rgb, PropertyCount> &colours)
{
    colours_ = colours;
    update();
}

void VisionSample::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), qcolour(colours_[Background]));
    painter.setPen(palette().color(QPalette::Shadow));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QFontMetrics metrics(font());
    const int line = metrics.lineSpacing();
    int x = 8;
    int y = 6 + metrics.ascent();
    auto write = [&](const QString &text, Rgb colour, bool underline) {
        QFont f = font();
        f.setUnderline(underline);
        painter.setFont(f);
        painter.setPen(qcolour(colour));
        painter.drawText(x, y, text);
        x += QFontMetrics(f).horizontalAdvance(text);
    };
    write(QStringLiteral("Text around "), colours_[Text], false);
    write(QStringLiteral("a link"), colours_[Link], true);
    write(QStringLiteral(" and more text."), colours_[Text], false);
    x = 8;
    y += line;
    write(QStringLiteral("Active link"), colours_[ALink], true);
    x += 16;
    write(QStringLiteral("Visited link"), colours_[VLink], true);
}
