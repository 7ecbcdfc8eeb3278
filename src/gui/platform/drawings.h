#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

// The program's pictures, drawn from their SVG drawings at the pixel density of the screen
// they are shown on, so they stay sharp at any scale.
namespace drawings {

// An icon that draws the SVG file at whatever size and scale it is asked for.
QIcon icon(const QString &svgPath);

// The SVG stretched to size layout units at scale device pixels per unit; opaque on
// background when it is valid, else on transparency. A null image when the SVG is unreadable.
QImage render(const QByteArray &svg, QSize size, qreal scale, const QColor &background = QColor());

// The SVG file rendered the same way, as a pixmap with its pixel ratio set.
QPixmap pixmap(const QString &svgPath, QSize size, qreal scale, const QColor &background = QColor());

// The about box's pictures (0 or 1): a cup of pencils, two of which swap colours between
// them. 48 × 48 layout units, opaque, 24 bits per pixel.
QImage aboutPicture(int index, qreal scale, const QColor &background);

} // namespace drawings
