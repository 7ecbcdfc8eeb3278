#pragma once

// The font the fixed layouts were measured with: Arial-sized, 8.25 points.
void applyAppearance();

class QColor;

// A colour the program chooses for itself, moved in lightness (its hue kept) until it reads
// at 4.5:1 on background: light and dark colour schemes alike.
QColor readableOn(const QColor &wanted, const QColor &background);
