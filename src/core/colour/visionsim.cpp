#include "core/colour/visionsim.h"

#include <algorithm>
#include <cmath>

namespace colour {

namespace {

// Machado, Oliveira, Fernandes: "A Physiologically-based Model for Simulation of Color Vision
// Deficiency", IEEE TVCG 15(6), 2009; the severity 1.0 rows of the table on the authors' page
// (inf.ufrgs.br/~oliveira/pubs_files/CVD_Simulation), as colorspacious carries them too.
constexpr VisionMatrix Protan{0.152286, 1.052583, -0.204868, 0.114503, 0.786281, 0.099216, -0.003882, -0.048116, 1.051998};
constexpr VisionMatrix Deutan{0.367322, 0.860646, -0.227968, 0.280085, 0.672501, 0.047413, -0.011820, 0.042940, 0.968881};
constexpr VisionMatrix Tritan{1.255528, -0.076749, -0.178779, -0.078411, 0.930809, 0.147602, 0.004733, 0.691367, 0.303900};
// Rec. 709 luminance, the weights WCAG's relative luminance uses.
constexpr VisionMatrix Achroma{0.2126, 0.7152, 0.0722, 0.2126, 0.7152, 0.0722, 0.2126, 0.7152, 0.0722};
constexpr VisionMatrix Identity{1, 0, 0, 0, 1, 0, 0, 0, 1};

double toLinear(int value)
{
    const double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

qint16 fromLinear(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<qint16>(std::lround(s * 255));
}

} // namespace

const VisionMatrix &visionMatrix(Vision vision)
{
    switch (vision) {
    case Vision::Protanopia: return Protan;
    case Vision::Deuteranopia: return Deutan;
    case Vision::Tritanopia: return Tritan;
    case Vision::Achromatopsia: return Achroma;
    case Vision::Normal: break;
    }
    return Identity;
}

Rgb simulateVision(Rgb colour, Vision vision)
{
    if (vision == Vision::Normal)
        return colour;
    const VisionMatrix &m = visionMatrix(vision);
    const double r = toLinear(colour.red), g = toLinear(colour.green), b = toLinear(colour.blue);
    return {fromLinear(m[0] * r + m[1] * g + m[2] * b), fromLinear(m[3] * r + m[4] * g + m[5] * b),
            fromLinear(m[6] * r + m[7] * g + m[8] * b)};
}

QString visionName(Vision vision)
{
    switch (vision) {
    case Vision::Protanopia: return QStringLiteral("Protanopia");
    case Vision::Deuteranopia: return QStringLiteral("Deuteranopia");
    case Vision::Tritanopia: return QStringLiteral("Tritanopia");
    case Vision::Achromatopsia: return QStringLiteral("Achromatopsia");
    case Vision::Normal: break;
    }
    return QStringLiteral("None");
}

} // namespace colour
