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

using namespace colour;

namespace {

const std::array<QString, PropertyCount> PropertyNames{QStringLiteral("background"), QStringLiteral("text"),
                                                       QStringLiteral("link"), QStringLiteral("active link"),
                                                       QStringLiteral("visited link")};
const std::array<QString, ChannelCount> ChannelNames{QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")};

QString hexColor(const QColor &color)
{
    return color.name(QColor::HexRgb).toUpper();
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

// Descriptions of the channel controls and names of the swatches, from what they show now.
void describeColours(ColorPanel &panel)
{
    const QString property = PropertyNames[shownProperty(panel)];
    for (int c = 0; c < ChannelCount; ++c) {
        const QString channel = QStringLiteral("%1 channel of the %2 colour, ").arg(ChannelNames[c], property);
        panel.ScrollColor[c]->setAccessibleDescription(channel + QString::number(panel.ScrollColor[c]->value()));
        panel.txtColor[c]->setAccessibleDescription(channel + panel.txtColor[c]->text());
    }
    const QColor background = panel.Background->fillColor();
    panel.Background->setAccessibleName(QStringLiteral("Background colour ") + hexColor(background));
    const std::array<QLabel *, 4> samples{panel.lblText, panel.lblLink, panel.lblALink, panel.lblVLink};
    for (int i = 0; i < int(samples.size()); ++i) {
        const QString role = capitalised(PropertyNames[i + 1]) + QStringLiteral(" colour ");
        samples[i]->setAccessibleName(role + hexColor(samples[i]->palette().color(QPalette::WindowText)));
        samples[i]->setAccessibleDescription(QStringLiteral("Sample on the background colour ") + hexColor(background));
    }
}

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
    auto refresh = [&panel] { describeColours(panel); };
    for (int c = 0; c < ChannelCount; ++c) {
        QObject::connect(panel.ScrollColor[c], &QScrollBar::valueChanged, &panel, refresh);
        QObject::connect(panel.txtColor[c], &QLineEdit::textChanged, &panel, refresh);
    }
    for (QRadioButton *option : panel.ColorProperty)
        QObject::connect(option, &QRadioButton::toggled, &panel, refresh);
    // Every change of a swatch ends in a new tag, loading the defaults included.
    QObject::connect(window.txtAnswer, &QPlainTextEdit::textChanged, &panel, refresh);
    describeColours(panel);
}
