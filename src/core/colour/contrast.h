#pragma once

#include "core/colour/colortable.h"

#include <QList>
#include <optional>

// Contrast arithmetic: WCAG 2 luminance and ratio, the APCA lightness contrast, OKLab and
// OKLCH, the search for the nearest readable colour and contrast over a picture's pixels.
namespace colour {

// WCAG 2 relative luminance of an sRGB colour, 0..1.
double relativeLuminance(Rgb colour);

// WCAG 2 contrast ratio, 1..21; the order of the two colours does not matter.
double contrastRatio(Rgb a, Rgb b);

// The ratio in whole hundredths, cut (never rounded up): 4.499 gives 449. Passing a level is
// decided on this figure, so what is shown and what passes always agree.
int ratioHundredths(double ratio);
bool meetsRatio(double ratio, double minimum);

// APCA lightness contrast Lc (0.0.98G-4g) of text on a background: positive for dark text on
// a light background, negative for light on dark, 0 below the noise floor.
double apcaContrast(Rgb text, Rgb background);

// Lc in whole tenths, cut toward zero: 63.06 gives 630, -68.54 gives -685.
int apcaTenths(double lc);

struct OkLab
{
    double L, a, b;
};

struct OkLch
{
    double L, C, h; // h in degrees, 0..360
};

OkLab toOkLab(Rgb colour);
OkLch toOkLch(Rgb colour);
double okLabDistance(const OkLab &x, const OkLab &y);
// Smallest angle between two hues, in degrees.
double hueDifference(double h1, double h2);

enum class Level { AA, AAA };

// The least ratio normal text needs at a level (4.5 or 7).
double normalTextMinimum(Level level);

// A colour the moved colour must stand against, with the ratio it needs there.
struct ContrastGoal
{
    Rgb other;
    double minimum;
};

// The colour nearest to start in OKLab that meets every goal, keeping start's OKLCH hue:
// lightness moves first; chroma is given up only where no lightness reaches. With greyOnly
// the answer is the nearest grey. Start itself when it already passes; none when no colour of
// that hue (down to grey) can meet all goals at once.
std::optional<Rgb> nearestPassing(Rgb start, const QList<ContrastGoal> &goals, bool greyOnly = false);

// A picture as plain pixels: width * height values 0xAARRGGBB, not premultiplied, row by row.
struct Pixels
{
    int width = 0;
    int height = 0;
    QList<quint32> argb;
};

// Contrast of a colour over every pixel of a picture: the worst pixel, and the value that
// 95 % of the picture's area reaches or exceeds.
struct PictureContrast
{
    double worst = 0;
    double typical = 0;
};

// For each foreground, its contrast over the picture drawn on the background colour (which
// shows through transparent pixels, as in a browser). Empty for an empty picture.
QList<PictureContrast> pictureContrast(const Pixels &picture, Rgb background, const QList<Rgb> &foregrounds);

} // namespace colour
