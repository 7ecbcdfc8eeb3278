#include "core/colour/contrast.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace colour {

namespace {

// Guards the cut figures against a value such as 4.5 arriving as 4.4999999999.
constexpr double CutSlack = 1e-9;

double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double v)
{
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// Every channel value's linear light, worked out once.
const std::array<double, 256> &linearTable()
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = srgbToLinear(i / 255.0);
        return t;
    }();
    return table;
}

double luminanceOfLinear(double r, double g, double b)
{
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

double ratioOfLuminances(double y1, double y2)
{
    const double hi = std::max(y1, y2);
    const double lo = std::min(y1, y2);
    return (hi + 0.05) / (lo + 0.05);
}

// APCA 0.0.98G-4g constants.
namespace apca {
constexpr double mainTrc = 2.4;
constexpr double sRco = 0.2126729, sGco = 0.7151522, sBco = 0.0721750;
constexpr double normBg = 0.56, normTxt = 0.57, revTxt = 0.62, revBg = 0.65;
constexpr double blkThrs = 0.022, blkClmp = 1.414;
constexpr double scaleBoW = 1.14, scaleWoB = 1.14;
constexpr double loBoWoffset = 0.027, loWoBoffset = 0.027;
constexpr double deltaYmin = 0.0005, loClip = 0.1;

double screenLuminance(Rgb c)
{
    auto channel = [](qint16 v) { return std::pow(v / 255.0, mainTrc); };
    return sRco * channel(c.red) + sGco * channel(c.green) + sBco * channel(c.blue);
}

double softClamp(double y)
{
    return y > blkThrs ? y : y + std::pow(blkThrs - y, blkClmp);
}
} // namespace apca

OkLab linearToOkLab(double r, double g, double b)
{
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

struct Linear
{
    double r, g, b;
};

Linear okLabToLinear(const OkLab &lab)
{
    const double l = std::pow(lab.L + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
    const double m = std::pow(lab.L - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
    const double s = std::pow(lab.L - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

// The 8-bit colour of an OKLab point, or none when the point lies outside sRGB.
std::optional<Rgb> okLabToRgb(const OkLab &lab)
{
    constexpr double Slack = 1e-6;
    const Linear lin = okLabToLinear(lab);
    std::array<qint16, 3> out{};
    const std::array<double, 3> channels{lin.r, lin.g, lin.b};
    for (int i = 0; i < 3; ++i) {
        if (channels[i] < -Slack || channels[i] > 1 + Slack)
            return std::nullopt;
        const double v = linearToSrgb(std::clamp(channels[i], 0.0, 1.0));
        out[i] = static_cast<qint16>(std::lround(v * 255));
    }
    return Rgb{out[0], out[1], out[2]};
}

bool meetsAll(Rgb colour, const QList<ContrastGoal> &goals)
{
    return std::all_of(goals.begin(), goals.end(),
                       [&](const ContrastGoal &goal) { return meetsRatio(contrastRatio(colour, goal.other), goal.minimum); });
}

bool isGrey(Rgb c)
{
    return c.red == c.green && c.green == c.blue;
}

// Best candidate so far of the fix search.
struct Nearest
{
    OkLab start;
    double hue;
    std::optional<Rgb> best;
    double distance = 1e9;

    void offer(Rgb candidate, const QList<ContrastGoal> &goals)
    {
        // Rounding to 8 bits can turn a faint colour's hue; keep only those that stay on it.
        if (!isGrey(candidate) && hueDifference(toOkLch(candidate).h, hue) > 1.0)
            return;
        if (!meetsAll(candidate, goals))
            return;
        const double d = okLabDistance(start, toOkLab(candidate));
        if (d < distance) {
            distance = d;
            best = candidate;
        }
    }
};

constexpr int LightnessSteps = 1024;

// Every lightness at one chroma, offered to the search.
void scanLightness(Nearest &nearest, double chroma, const QList<ContrastGoal> &goals)
{
    const double radians = nearest.hue * std::numbers::pi / 180.0;
    const double a = chroma * std::cos(radians);
    const double b = chroma * std::sin(radians);
    for (int i = 0; i <= LightnessSteps; ++i)
        if (const std::optional<Rgb> rgb = okLabToRgb({double(i) / LightnessSteps, a, b}))
            nearest.offer(*rgb, goals);
}

} // namespace

double relativeLuminance(Rgb c)
{
    const auto &lin = linearTable();
    return luminanceOfLinear(lin[c.red & 0xFF], lin[c.green & 0xFF], lin[c.blue & 0xFF]);
}

double contrastRatio(Rgb a, Rgb b)
{
    return ratioOfLuminances(relativeLuminance(a), relativeLuminance(b));
}

int ratioHundredths(double ratio)
{
    return static_cast<int>(std::floor(ratio * 100 + CutSlack));
}

bool meetsRatio(double ratio, double minimum)
{
    return ratioHundredths(ratio) >= std::lround(minimum * 100);
}

double apcaContrast(Rgb text, Rgb background)
{
    using namespace apca;
    const double yText = softClamp(screenLuminance(text));
    const double yBack = softClamp(screenLuminance(background));
    if (std::abs(yBack - yText) < deltaYmin)
        return 0;
    double output;
    if (yBack > yText) {
        const double sapc = (std::pow(yBack, normBg) - std::pow(yText, normTxt)) * scaleBoW;
        output = sapc < loClip ? 0 : sapc - loBoWoffset;
    } else {
        const double sapc = (std::pow(yBack, revBg) - std::pow(yText, revTxt)) * scaleWoB;
        output = sapc > -loClip ? 0 : sapc + loWoBoffset;
    }
    return output * 100;
}

int apcaTenths(double lc)
{
    return static_cast<int>(lc < 0 ? std::ceil(lc * 10 - CutSlack) : std::floor(lc * 10 + CutSlack));
}

OkLab toOkLab(Rgb c)
{
    const auto &lin = linearTable();
    return linearToOkLab(lin[c.red & 0xFF], lin[c.green & 0xFF], lin[c.blue & 0xFF]);
}

OkLch toOkLch(Rgb c)
{
    const OkLab lab = toOkLab(c);
    double h = std::atan2(lab.b, lab.a) * 180.0 / std::numbers::pi;
    if (h < 0)
        h += 360;
    return {lab.L, std::hypot(lab.a, lab.b), h};
}

double okLabDistance(const OkLab &x, const OkLab &y)
{
    return std::sqrt((x.L - y.L) * (x.L - y.L) + (x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b));
}

double hueDifference(double h1, double h2)
{
    const double d = std::fmod(std::abs(h1 - h2), 360.0);
    return d > 180 ? 360 - d : d;
}

double normalTextMinimum(Level level)
{
    return level == Level::AAA ? 7.0 : 4.5;
}

std::optional<Rgb> nearestPassing(Rgb start, const QList<ContrastGoal> &goals, bool greyOnly)
{
    if (meetsAll(start, goals) && (!greyOnly || isGrey(start)))
        return start;
    const OkLch lch = toOkLch(start);
    Nearest nearest{toOkLab(start), lch.h, std::nullopt};
    if (greyOnly) {
        for (qint16 v = 0; v < 256; ++v)
            nearest.offer({v, v, v}, goals);
        return nearest.best;
    }
    scanLightness(nearest, lch.C, goals);
    if (nearest.best)
        return nearest.best;
    // No lightness at this chroma passes: give up chroma, by the least that reaches.
    constexpr int ChromaSteps = 128;
    for (int i = ChromaSteps - 1; i >= 0; --i)
        scanLightness(nearest, lch.C * i / ChromaSteps, goals);
    return nearest.best;
}

QList<PictureContrast> pictureContrast(const Pixels &picture, Rgb background, const QList<Rgb> &foregrounds)
{
    const qsizetype count = std::min<qsizetype>(picture.argb.size(), qsizetype(picture.width) * picture.height);
    if (count <= 0 || picture.width <= 0 || picture.height <= 0)
        return {};

    // Each pixel's luminance as a browser shows it: blended over the background colour in sRGB.
    const auto &lin = linearTable();
    const std::array<int, 3> back{background.red & 0xFF, background.green & 0xFF, background.blue & 0xFF};
    std::vector<double> luminance(count);
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 p = picture.argb[i];
        const int alpha = int(p >> 24);
        const std::array<int, 3> own{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
        std::array<double, 3> channel{};
        for (int c = 0; c < 3; ++c) {
            if (alpha == 255)
                channel[c] = lin[own[c]];
            else if (alpha == 0)
                channel[c] = lin[back[c]];
            else
                channel[c] = srgbToLinear((own[c] * alpha + back[c] * (255 - alpha)) / (255.0 * 255.0));
        }
        luminance[i] = luminanceOfLinear(channel[0], channel[1], channel[2]);
    }

    // The value reached by at least 95 % of the pixels is the one at this place, counted
    // from the worst.
    const qsizetype needed = (95 * count + 99) / 100;
    const qsizetype place = count - needed;
    QList<PictureContrast> result;
    result.reserve(foregrounds.size());
    std::vector<double> ratios(count);
    for (const Rgb &fore : foregrounds) {
        const double y = relativeLuminance(fore);
        for (qsizetype i = 0; i < count; ++i)
            ratios[i] = ratioOfLuminances(y, luminance[i]);
        PictureContrast stats;
        stats.worst = *std::min_element(ratios.begin(), ratios.end());
        std::nth_element(ratios.begin(), ratios.begin() + place, ratios.end());
        stats.typical = ratios[place];
        result.append(stats);
    }
    return result;
}

} // namespace colour
