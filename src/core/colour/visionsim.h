#pragma once

#include "core/colour/colortable.h"

#include <QString>
#include <array>

// How a colour looks to a reader with a colour-vision deficiency at full severity.
namespace colour {

enum class Vision { Normal, Protanopia, Deuteranopia, Tritanopia, Achromatopsia };
inline constexpr std::array<Vision, 5> AllVisions{Vision::Normal, Vision::Protanopia, Vision::Deuteranopia,
                                                  Vision::Tritanopia, Vision::Achromatopsia};

// Row-major 3 x 3 matrix on linear sRGB.
using VisionMatrix = std::array<double, 9>;

// Machado, Oliveira and Fernandes (2009) at severity 1.0 for the three dichromacies;
// luminance weights in every row for achromatopsia; identity for normal vision.
const VisionMatrix &visionMatrix(Vision vision);

// The colour as the reader sees it: through the matrix in linear light, clipped to sRGB and
// rounded to the nearest 8-bit value.
Rgb simulateVision(Rgb colour, Vision vision);

// "None", "Protanopia", ...
QString visionName(Vision vision);

} // namespace colour
