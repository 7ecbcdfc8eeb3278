#include "gui/mainwindow/accessiblenames.h"
#include "gui/mainwindow/colorpanel.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/platform/widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <array>
#include <memory>

using namespace colour;

namespace {

const std::array<QString, PropertyCount> PropertyNames{QStringLiteral("background"), QStringLiteral("text"),
                                                       QStringLiteral("link"), QStringLiteral("active link"),
                                                       QStringLiteral("visited link")};
const std::array<QString, ChannelCount> ChannelNames{QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")};

QString hexColor(QRgb rgb)
{
    return QString::asprintf("#%02X%02X%02X", qRed(rgb), qGreen(rgb), qBlue(rgb));
}

QString capitalised(const QString &text)
{
    return text.left(1).toUpper() + text.mid(1);
}

int shownProperty(const ColorPanel &panel)
{
    for (int p = 0; p < PropertyCount; ++p)
        if (panel.ColorProperty[p]->isChecked())
            return p;
    return colour::Background;
}

// Setting a name or description tells assistive technology; only a change is worth telling.
void describe(QWidget *widget, const QString &description)
{
    if (widget->accessibleDescription() != description)
        widget->setAccessibleDescription(description);
}

void name(QWidget *widget, const QString &name)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

// Descriptions of the channel controls and names of the swatches, from what they show now.
// A drag step changes one bar, one box and one swatch: the texts are built for those alone.
class ColourDescriber
{
public:
    explicit ColourDescriber(ColorPanel &panel)
        : panel_(panel)
    {
    }

    void channels()
    {
        const int property = shownProperty(panel_);
        for (int c = 0; c < ChannelCount; ++c) {
            const int value = panel_.ScrollColor[c]->value();
            const QString box = panel_.txtColor[c]->text();
            Channel &shown = channels_[c];
            if (shown.property == property && shown.value == value && shown.box == box)
                continue;
            const QString channel =
                ChannelNames[c] + QStringLiteral(" channel of the ") + PropertyNames[property] + QStringLiteral(" colour, ");
            describe(panel_.ScrollColor[c], channel + QString::number(value));
            describe(panel_.txtColor[c], channel + box);
            shown = {property, value, box};
        }
    }

    void swatches()
    {
        const QRgb background = panel_.Background->fillColor().rgb();
        if (background != background_) {
            panel_.Background->setAccessibleName(QStringLiteral("Background colour ") + hexColor(background));
            for (QLabel *sample : samples())
                describe(sample, QStringLiteral("Sample on the background colour ") + hexColor(background));
            background_ = background;
        }
        const std::array<QLabel *, 4> labels = samples();
        for (int i = 0; i < int(labels.size()); ++i) {
            const QRgb colour = labels[i]->palette().color(QPalette::WindowText).rgb();
            if (colour == samples_[i])
                continue;
            name(labels[i], capitalised(PropertyNames[i + 1]) + QStringLiteral(" colour ") + hexColor(colour));
            samples_[i] = colour;
        }
    }

private:
    struct Channel
    {
        int property = -1;
        int value = -1;
        QString box;
    };

    std::array<QLabel *, 4> samples() const { return {panel_.lblText, panel_.lblLink, panel_.lblALink, panel_.lblVLink}; }

    ColorPanel &panel_;
    std::array<Channel, ChannelCount> channels_;
    // Not a colour a swatch can show, so that the first call names them all.
    QRgb background_ = 0;
    std::array<QRgb, 4> samples_{};
};

} // namespace

void nameMainWindowControls(frmHtml &window)
{
    ColorPanel &panel = *window.panel;
    const std::array<QLabel *, ChannelCount> channelLabels{panel.Label1, panel.Label2, panel.Label3};
    for (int c = 0; c < ChannelCount; ++c) {
        channelLabels[c]->setBuddy(panel.ScrollColor[c]);
        panel.ScrollColor[c]->setAccessibleName(ChannelNames[c] + QStringLiteral(" channel"));
        panel.txtColor[c]->setAccessibleName(ChannelNames[c] + QStringLiteral(" value"));
    }
    for (int p = 0; p < PropertyCount; ++p)
        panel.ColorProperty[p]->setAccessibleDescription(QStringLiteral("Edit the %1 colour").arg(PropertyNames[p]));
    panel.cmdColors->setAccessibleDescription(QStringLiteral("Choose the colour in the colour dialog"));
    panel.chkLock->setAccessibleDescription(QStringLiteral("Red, green and blue move together"));

    window.Label4->setBuddy(window.txtImage);
    window.txtImage->setAccessibleName(QStringLiteral("Background image file name"));
    window.cmdBrowse->setAccessibleDescription(QStringLiteral("Choose the background image"));
    window.Label6->setBuddy(window.txtTitle);
    window.txtTitle->setAccessibleName(QStringLiteral("Page title"));
    window.Label7->setBuddy(window.txtMail);
    window.txtMail->setAccessibleName(QStringLiteral("Email address for the footer"));
    window.Label5->setBuddy(window.txtAnswer);
    window.txtAnswer->setAccessibleName(QStringLiteral("Body tag"));
    window.txtAnswer->setAccessibleDescription(QStringLiteral("The BODY tag for the chosen colours, read only"));

    // Connected after the panel's own handlers, so each runs on the values they left.
    auto describer = std::make_shared<ColourDescriber>(panel);
    auto refresh = [describer] {
        describer->channels();
        describer->swatches();
    };
    for (int c = 0; c < ChannelCount; ++c) {
        QObject::connect(panel.ScrollColor[c], &QScrollBar::valueChanged, &panel, refresh);
        QObject::connect(panel.txtColor[c], &QLineEdit::textChanged, &panel, refresh);
    }
    for (QRadioButton *option : panel.ColorProperty)
        QObject::connect(option, &QRadioButton::toggled, &panel, refresh);
    // Every change of a swatch ends in a new tag, loading the defaults included.
    QObject::connect(window.txtAnswer, &QPlainTextEdit::textChanged, &panel, refresh);
    refresh();
}
