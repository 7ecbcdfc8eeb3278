#pragma once

#include <QRectF>

// Where a picture of a given natural size (in twips) is shown in the chooser's preview box of
// 2892 x 3276 twips at (3660, 240): at its own size when it fits, else scaled down with its
// proportions kept, first to the box width, then to the box height; always centred.
namespace preview {

inline constexpr int BoxLeft = 3660;
inline constexpr int BoxTop = 240;
inline constexpr int BoxWidth = 2892;
inline constexpr int BoxHeight = 3276;

// Left, top, width and height in twips; fractions of a twip are kept.
QRectF placement(float naturalWidth, float naturalHeight);

} // namespace preview
