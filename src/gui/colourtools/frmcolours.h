#pragma once

#include "core/colour/colortable.h"

#include <QWidget>
#include <array>

class ColourSwatch;
class ColourTools;
class QLabel;
class QPushButton;

// "Colours": the last colours set and the saved ones as swatches. A click sets the main
// window's selected property; a colour dropped on the saved ones is kept.
class frmColours : public QWidget
{
    Q_OBJECT
public:
    frmColours(ColourTools &tools, QWidget *owner);

    // Shows what the tools remember now.
    void refresh();

    QLabel *lblTarget = nullptr;
    std::array<ColourSwatch *, 16> recent{};
    std::array<ColourSwatch *, 32> saved{};
    QPushButton *cmdKeep = nullptr;
    QPushButton *cmdImport = nullptr;
    QPushButton *cmdClose = nullptr;

private:
    ColourTools &tools_;
};
