#pragma once

#include "core/colour/colortable.h"

#include <QDialog>
#include <optional>

class ColourSwatch;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

// "Enter Colour": any CSS colour typed or pasted, with a live swatch; says when the colour lay
// outside sRGB and was brought in.
class frmEnterColour : public QDialog
{
    Q_OBJECT
public:
    frmEnterColour(const QString &target, QWidget *owner);

    // The colour the text stands for; none while it is not one.
    std::optional<colour::Rgb> colour() const { return colour_; }

    QLineEdit *txtColour = nullptr;
    ColourSwatch *swatch = nullptr;
    QLabel *lblNote = nullptr;
    QDialogButtonBox *buttons = nullptr;

private:
    void textChanged();

    std::optional<colour::Rgb> colour_;
};
