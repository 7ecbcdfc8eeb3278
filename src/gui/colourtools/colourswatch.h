#pragma once

#include "core/colour/colortable.h"

#include <QWidget>
#include <optional>

class QMimeData;

// A colour as other programs drag it: application/x-color (over X, Qt sends it as GTK does,
// four 16-bit numbers) and the text "#RRGGBB".
QMimeData *colourMimeData(colour::Rgb colour);
// The colour a drag or the clipboard carries: application/x-color as a QColor, a name or GTK's
// four 16-bit numbers, or text holding any CSS colour; none when it carries none.
std::optional<colour::Rgb> colourFromMimeData(const QMimeData *data);
// Starts dragging a colour from source; returns when it is dropped or given up.
void dragColour(QWidget *source, colour::Rgb colour);

// A small square of colour, or an empty place. A click chooses it, dragging it away carries
// its colour, and a colour dropped on it is offered to its owner.
class ColourSwatch : public QWidget
{
    Q_OBJECT
public:
    explicit ColourSwatch(QWidget *parent = nullptr);

    std::optional<colour::Rgb> colour() const { return colour_; }
    void setColour(std::optional<colour::Rgb> colour);
    // Whether a colour dropped here is taken (emits dropped).
    void setTakesDrops(bool takes);

    QSize sizeHint() const override { return {26, 26}; }

signals:
    void chosen(colour::Rgb colour);
    void dropped(colour::Rgb colour);
    // Delete, or Remove from its menu.
    void removeAsked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    std::optional<colour::Rgb> colour_;
    QPoint pressedAt_;
    bool pressed_ = false;
    bool removable_ = false;

public:
    // Whether its menu offers Remove.
    void setRemovable(bool removable) { removable_ = removable; }
};
