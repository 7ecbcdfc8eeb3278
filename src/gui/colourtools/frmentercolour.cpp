#include "gui/colourtools/frmentercolour.h"
#include "core/colour/colourmemory.h"
#include "core/colour/csscolour.h"
#include "gui/colourtools/colourswatch.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmEnterColour::frmEnterColour(const QString &target, QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmEnterColour"));
    setWindowTitle(QStringLiteral("Enter Colour"));
    auto *layout = new QVBoxLayout(this);
    auto *prompt = new QLabel(QStringLiteral("&CSS colour for the %1:").arg(target), this);
    layout->addWidget(prompt);
    auto *row = new QHBoxLayout;
    txtColour = new QLineEdit(this);
    txtColour->setObjectName(QStringLiteral("txtColour"));
    txtColour->setPlaceholderText(QStringLiteral("navy, #1E90FF, rgb(30 144 255), oklch(0.65 0.15 250)"));
    txtColour->setMinimumWidth(txtColour->fontMetrics().horizontalAdvance(txtColour->placeholderText()) + 16);
    prompt->setBuddy(txtColour);
    swatch = new ColourSwatch(this);
    swatch->setObjectName(QStringLiteral("swatch"));
    swatch->setFocusPolicy(Qt::NoFocus);
    row->addWidget(txtColour);
    row->addWidget(swatch);
    layout->addLayout(row);
    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    lblNote->setMinimumHeight(2 * lblNote->fontMetrics().lineSpacing());
    lblNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(lblNote);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(txtColour, &QLineEdit::textChanged, this, &frmEnterColour::textChanged);
    textChanged();
}

void frmEnterColour::textChanged()
{
    const QString text = txtColour->text();
    const colour::CssColourResult result = colour::parseCssColour(text, colour::CssForms::All);
    colour_ = result.rgb;
    swatch->setColour(colour_);
    if (result) {
        const QString hex = colour::hexText(*result.rgb);
        lblNote->setText(result.gamutMapped
                             ? QStringLiteral("%1: the colour lies outside sRGB and was brought in by lowering its chroma.").arg(hex)
                             : hex);
    } else if (text.trimmed().isEmpty()) {
        lblNote->setText(QStringLiteral("A name, #RGB, #RRGGBB, rgb(), hsl(), hwb(), lab(), lch(), oklab() or oklch()."));
    } else {
        QString why = result.error;
        const QString guess = colour::didYouMean(result.suggestions);
        if (!guess.isEmpty())
            why += QStringLiteral(": ") + guess;
        lblNote->setText(QStringLiteral("\"%1\" %2").arg(text.trimmed(), why));
    }
    buttons->button(QDialogButtonBox::Ok)->setEnabled(result.rgb.has_value());
}
