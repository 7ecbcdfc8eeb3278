#pragma once

#include <QRect>

// Layouts are given in twips, 15 to the pixel at 96 dpi; Qt scales pixels for other densities.
namespace twips {

inline constexpr int PerPixel = 15;

constexpr int px(int t)
{
    // Half a pixel rounds away from zero.
    return t >= 0 ? (2 * t + PerPixel) / (2 * PerPixel) : -((-2 * t + PerPixel) / (2 * PerPixel));
}

constexpr QRect rect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

} // namespace twips
