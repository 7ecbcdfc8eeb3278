#include "core/colour/csscolour.h"
#include "core/colour/legacycolour.h"
#include "core/platform/ascii.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace colour {

namespace {

using Vec3 = std::array<double, 3>;

enum class Kind { Number, Percent, Angle, None };

struct Value
{
    Kind kind;
    double number; // the figure as written; an angle is already in degrees
};

enum class Separator { Comma, Slash };

struct Token
{
    bool isValue;
    Value value;
    Separator separator;
};

QString fail(CssColourResult &result, const QString &message)
{
    result.rgb.reset();
    result.error = message;
    return message;
}

bool isNameStart(char16_t u)
{
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-' || u == '_';
}

// Reads one CSS number at text[i], with its unit; false when there is none.
bool readNumber(QStringView text, qsizetype &i, Value &value, QString &error)
{
    const qsizetype start = i;
    qsizetype j = i;
    if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
        ++j;
    const qsizetype digitsStart = j;
    while (j < text.size() && text[j].isDigit() && text[j].unicode() < 0x80)
        ++j;
    bool any = j > digitsStart;
    if (j + 1 < text.size() && text[j] == u'.' && text[j + 1].unicode() >= '0' && text[j + 1].unicode() <= '9') {
        ++j;
        while (j < text.size() && text[j].unicode() >= '0' && text[j].unicode() <= '9')
            ++j;
        any = true;
    }
    if (!any)
        return false;
    if (j < text.size() && (text[j] == u'e' || text[j] == u'E')) {
        qsizetype k = j + 1;
        if (k < text.size() && (text[k] == u'+' || text[k] == u'-'))
            ++k;
        if (k < text.size() && text[k].unicode() >= '0' && text[k].unicode() <= '9') {
            while (k < text.size() && text[k].unicode() >= '0' && text[k].unicode() <= '9')
                ++k;
            j = k;
        }
    }
    bool ok = false;
    const double number = text.sliced(start, j - start).toString().toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        error = QStringLiteral("has a number out of range");
        return false;
    }
    i = j;
    if (i < text.size() && text[i] == u'%') {
        ++i;
        value = {Kind::Percent, number};
        return true;
    }
    qsizetype unitEnd = i;
    while (unitEnd < text.size() && isNameStart(text[unitEnd].unicode()))
        ++unitEnd;
    const QString unit = ascii::toLower(text.sliced(i, unitEnd - i));
    i = unitEnd;
    if (unit.isEmpty())
        value = {Kind::Number, number};
    else if (unit == QLatin1String("deg"))
        value = {Kind::Angle, number};
    else if (unit == QLatin1String("grad"))
        value = {Kind::Angle, number * 0.9};
    else if (unit == QLatin1String("rad"))
        value = {Kind::Angle, number * 180.0 / std::numbers::pi};
    else if (unit == QLatin1String("turn"))
        value = {Kind::Angle, number * 360.0};
    else {
        error = QStringLiteral("has a unit \"%1\" that a colour does not take").arg(unit);
        return false;
    }
    return true;
}

// The arguments between a function's parentheses; nothing and error set when they are not
// numbers, "none", commas and one slash.
std::optional<std::vector<Token>> tokenize(QStringView text, QString &error)
{
    std::vector<Token> tokens;
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t u = text[i].unicode();
        if (ascii::isWhitespace(u)) {
            ++i;
        } else if (u == ',') {
            tokens.push_back({false, {}, Separator::Comma});
            ++i;
        } else if (u == '/') {
            tokens.push_back({false, {}, Separator::Slash});
            ++i;
        } else if (isNameStart(u) && !(u == '-' && i + 1 < text.size() && (text[i + 1].isDigit() || text[i + 1] == u'.'))) {
            qsizetype end = i;
            while (end < text.size() && (isNameStart(text[end].unicode()) || text[end].isDigit()))
                ++end;
            const QString word = ascii::toLower(text.sliced(i, end - i));
            if (word == QLatin1String("none")) {
                tokens.push_back({true, {Kind::None, 0}, Separator::Comma});
            } else {
                error = end < text.size() && text[end] == u'('
                    ? QStringLiteral("uses %1(), which is not taken here").arg(word)
                    : QStringLiteral("has \"%1\" where a number belongs").arg(word);
                return std::nullopt;
            }
            i = end;
        } else {
            Value value;
            if (!readNumber(text, i, value, error)) {
                if (error.isEmpty())
                    error = QStringLiteral("has \"%1\" where a number belongs").arg(text.sliced(i, 1));
                return std::nullopt;
            }
            tokens.push_back({true, value, Separator::Comma});
        }
    }
    return tokens;
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

double hueDegrees(const Value &v)
{
    const double h = std::fmod(v.number, 360.0);
    return h < 0 ? h + 360.0 : h;
}

qint16 toByte(double channel)
{
    // Halves round up as browsers round them, also when the arithmetic lands a hair below.
    return qint16(std::lround(clamp01(channel) * 255.0 + 1e-9));
}

Rgb toRgb(const Vec3 &srgb)
{
    return {toByte(srgb[0]), toByte(srgb[1]), toByte(srgb[2])};
}

Vec3 hslToSrgb(double hue, double saturation, double lightness)
{
    auto f = [&](double n) {
        const double k = std::fmod(n + hue / 30.0, 12.0);
        const double a = saturation * std::min(lightness, 1.0 - lightness);
        return lightness - a * std::max(-1.0, std::min({k - 3.0, 9.0 - k, 1.0}));
    };
    return {f(0), f(8), f(4)};
}

Vec3 hwbToSrgb(double hue, double white, double black)
{
    if (white + black >= 1.0) {
        const double grey = white / (white + black);
        return {grey, grey, grey};
    }
    Vec3 rgb = hslToSrgb(hue, 1.0, 0.5);
    for (double &c : rgb)
        c = c * (1.0 - white - black) + white;
    return rgb;
}

Vec3 multiply(const double (&m)[3][3], const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

double gammaEncode(double linear)
{
    const double a = std::abs(linear);
    const double encoded = a <= 0.0031308 ? 12.92 * a : 1.055 * std::pow(a, 1.0 / 2.4) - 0.055;
    return std::copysign(encoded, linear);
}

double gammaDecode(double encoded)
{
    const double a = std::abs(encoded);
    const double linear = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    return std::copysign(linear, encoded);
}

// CIE Lab (D50) to linear sRGB through XYZ, adapted to D65 with the Bradford transform.
Vec3 labToLinearSrgb(double l, double a, double b)
{
    constexpr double Kappa = 24389.0 / 27.0;
    constexpr double Epsilon = 216.0 / 24389.0;
    const double fy = (l + 16.0) / 116.0;
    const double fx = a / 500.0 + fy;
    const double fz = fy - b / 200.0;
    const double xr = fx * fx * fx > Epsilon ? fx * fx * fx : (116.0 * fx - 16.0) / Kappa;
    const double yr = l > Kappa * Epsilon ? fy * fy * fy : l / Kappa;
    const double zr = fz * fz * fz > Epsilon ? fz * fz * fz : (116.0 * fz - 16.0) / Kappa;
    const Vec3 xyzD50{xr * 0.3457 / 0.3585, yr, zr * (1.0 - 0.3457 - 0.3585) / 0.3585};
    static constexpr double D50ToD65[3][3] = {
        {0.955473421488075, -0.02309845494876471, 0.06325924320057072},
        {-0.0283697093338637, 1.0099953980813041, 0.021041441191917323},
        {0.012314014864481998, -0.020507649298898964, 1.330365926242124},
    };
    static constexpr double XyzToLinearSrgb[3][3] = {
        {12831.0 / 3959.0, -329.0 / 214.0, -1974.0 / 3959.0},
        {-851781.0 / 878810.0, 1648619.0 / 878810.0, 36519.0 / 878810.0},
        {705.0 / 12673.0, -2585.0 / 12673.0, 705.0 / 667.0},
    };
    return multiply(XyzToLinearSrgb, multiply(D50ToD65, xyzD50));
}

Vec3 oklabToLinearSrgb(const Vec3 &lab)
{
    static constexpr double ToLms[3][3] = {
        {1.0, 0.3963377774, 0.2158037573},
        {1.0, -0.1055613458, -0.0638541728},
        {1.0, -0.0894841775, -1.2914855480},
    };
    static constexpr double LmsToSrgb[3][3] = {
        {4.0767416621, -3.3077115913, 0.2309699292},
        {-1.2684380046, 2.6097574011, -0.3413193965},
        {-0.0041960863, -0.7034186147, 1.7076147010},
    };
    Vec3 lms = multiply(ToLms, lab);
    for (double &c : lms)
        c = c * c * c;
    return multiply(LmsToSrgb, lms);
}

Vec3 linearSrgbToOklab(const Vec3 &rgb)
{
    static constexpr double ToLms[3][3] = {
        {0.4122214708, 0.5363299357, 0.0514459929},
        {0.2119034982, 0.6806995451, 0.1073969566},
        {0.0883024619, 0.2817188376, 0.6299787005},
    };
    static constexpr double LmsToOklab[3][3] = {
        {0.2104542553, 0.7936177850, -0.0040720468},
        {1.9779984951, -2.4285922050, 0.4505937099},
        {0.0259040371, 0.7827717662, -0.8086757660},
    };
    Vec3 lms = multiply(ToLms, rgb);
    for (double &c : lms)
        c = std::cbrt(c);
    return multiply(LmsToOklab, lms);
}

Vec3 encode(const Vec3 &linear)
{
    return {gammaEncode(linear[0]), gammaEncode(linear[1]), gammaEncode(linear[2])};
}

Vec3 decode(const Vec3 &srgb)
{
    return {gammaDecode(srgb[0]), gammaDecode(srgb[1]), gammaDecode(srgb[2])};
}

bool inGamut(const Vec3 &srgb)
{
    constexpr double Tolerance = 1e-6;
    return std::all_of(srgb.begin(), srgb.end(), [](double c) { return c >= -Tolerance && c <= 1.0 + Tolerance; });
}

Vec3 clip(const Vec3 &srgb)
{
    return {clamp01(srgb[0]), clamp01(srgb[1]), clamp01(srgb[2])};
}

double deltaEOK(const Vec3 &srgbA, const Vec3 &srgbB)
{
    const Vec3 a = linearSrgbToOklab(decode(srgbA));
    const Vec3 b = linearSrgbToOklab(decode(srgbB));
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

Vec3 oklchToSrgb(double l, double c, double h)
{
    const double radians = h * std::numbers::pi / 180.0;
    return encode(oklabToLinearSrgb({l, c * std::cos(radians), c * std::sin(radians)}));
}

// Brings a colour given in sRGB coordinates (any range) into sRGB the CSS way: keep its OKLCH
// lightness and hue, lower the chroma until clipping what is left is not noticeable.
Vec3 gamutMap(const Vec3 &origin, bool &mapped)
{
    mapped = false;
    if (inGamut(origin))
        return clip(origin);
    mapped = true;
    const Vec3 lab = linearSrgbToOklab(decode(origin));
    const double lightness = lab[0];
    if (lightness >= 1.0)
        return {1, 1, 1};
    if (lightness <= 0.0)
        return {0, 0, 0};
    const double hue = std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi;
    constexpr double Jnd = 0.02;
    constexpr double Epsilon = 0.0001;
    Vec3 clipped = clip(origin);
    if (deltaEOK(clipped, origin) < Jnd)
        return clipped;
    double min = 0;
    double max = std::hypot(lab[1], lab[2]);
    bool minInGamut = true;
    while (max - min > Epsilon) {
        const double chroma = (min + max) / 2;
        const Vec3 current = oklchToSrgb(lightness, chroma, hue);
        if (minInGamut && inGamut(current)) {
            min = chroma;
            continue;
        }
        clipped = clip(current);
        const double e = deltaEOK(clipped, current);
        if (e < Jnd) {
            if (Jnd - e < Epsilon)
                return clipped;
            minInGamut = false;
            min = chroma;
        } else {
            max = chroma;
        }
    }
    return clipped;
}

// A channel that may be written as a number or a percentage: the number that 100% stands for.
double numberOrPercent(const Value &v, double hundredPercent)
{
    switch (v.kind) {
    case Kind::Percent: return v.number / 100.0 * hundredPercent;
    case Kind::None: return 0;
    default: return v.number;
    }
}

int editDistance(QStringView a, const QString &b)
{
    // Optimal string alignment: a swap of two neighbouring letters counts as one edit.
    const qsizetype n = a.size(), m = b.size();
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (qsizetype i = 0; i <= n; ++i)
        d[i][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        d[0][j] = int(j);
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

class Parser
{
public:
    Parser(CssForms forms, CssColourResult &result) : forms_(forms), result_(result) {}

    void parse(QStringView text)
    {
        const QStringView input = ascii::trimmed(text);
        if (input.isEmpty()) {
            fail(result_, QStringLiteral("is empty"));
            return;
        }
        if (input[0] == u'#') {
            hex(input.sliced(1));
            return;
        }
        const qsizetype open = input.indexOf(u'(');
        if (open < 0) {
            word(input);
            return;
        }
        if (!input.endsWith(u')')) {
            fail(result_, QStringLiteral("lacks its closing parenthesis"));
            return;
        }
        function(ascii::toLower(ascii::trimmed(input.first(open))), input.sliced(open + 1, input.size() - open - 2));
    }

private:
    void hex(QStringView digits)
    {
        if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return ascii::hexValue(c.unicode()) >= 0; })) {
            fail(result_, QStringLiteral("has a character that is not a hexadecimal digit"));
            return;
        }
        auto digit = [&](qsizetype i) { return ascii::hexValue(digits[i].unicode()); };
        switch (digits.size()) {
        case 3:
            result_.rgb = Rgb{qint16(digit(0) * 17), qint16(digit(1) * 17), qint16(digit(2) * 17)};
            return;
        case 6:
            result_.rgb = Rgb{qint16(digit(0) * 16 + digit(1)), qint16(digit(2) * 16 + digit(3)),
                              qint16(digit(4) * 16 + digit(5))};
            return;
        case 4:
        case 8: fail(result_, QStringLiteral("has an alpha channel; BODY colours are opaque")); return;
        default:
            fail(result_, QStringLiteral("has %1 hexadecimal digits; give 3 or 6").arg(digits.size()));
        }
    }

    void word(QStringView text)
    {
        const QString lower = ascii::toLower(text);
        if (const std::optional<Rgb> named = namedColour(lower)) {
            result_.rgb = named;
            return;
        }
        if (lower == QLatin1String("transparent")) {
            fail(result_, QStringLiteral("is transparent; BODY colours are opaque"));
            return;
        }
        if (lower == QLatin1String("currentcolor")) {
            fail(result_, QStringLiteral("is not a colour of its own"));
            return;
        }
        fail(result_, QStringLiteral("is not a colour name"));
        result_.suggestions = nearestColourNames(lower);
    }

    void function(const QString &name, QStringView arguments)
    {
        const bool basic = name == QLatin1String("rgb") || name == QLatin1String("rgba")
            || name == QLatin1String("hsl") || name == QLatin1String("hsla");
        const bool full = name == QLatin1String("hwb") || name == QLatin1String("lab") || name == QLatin1String("lch")
            || name == QLatin1String("oklab") || name == QLatin1String("oklch");
        if (!basic && !(full && forms_ == CssForms::All)) {
            fail(result_, full ? QStringLiteral("uses %1(); give a name, #RRGGBB, rgb() or hsl()").arg(name)
                               : QStringLiteral("uses %1(), which is not a colour function here").arg(name));
            return;
        }
        QString error;
        const std::optional<std::vector<Token>> tokens = tokenize(arguments, error);
        if (!tokens) {
            fail(result_, error);
            return;
        }
        std::array<Value, 3> channels{};
        std::optional<Value> alpha;
        bool legacy = false;
        if (!split(*tokens, channels, alpha, legacy, basic))
            return;
        if (alpha) {
            const double a = alpha->kind == Kind::Percent ? alpha->number / 100.0 : alpha->number;
            if (alpha->kind == Kind::None || alpha->kind == Kind::Angle || a < 1.0) {
                fail(result_, QStringLiteral("is not fully opaque; BODY colours are opaque"));
                return;
            }
        }
        if (name.startsWith(QLatin1String("rgb")))
            rgb(channels, legacy);
        else if (name.startsWith(QLatin1String("hsl")) || name == QLatin1String("hwb"))
            hueBased(name, channels, legacy);
        else
            labBased(name, channels);
    }

    // Three channels and an optional alpha, comma-separated (the older form) or by spaces.
    bool split(const std::vector<Token> &tokens, std::array<Value, 3> &channels, std::optional<Value> &alpha,
               bool &legacy, bool commasAllowed)
    {
        legacy = std::any_of(tokens.begin(), tokens.end(),
                             [](const Token &t) { return !t.isValue && t.separator == Separator::Comma; });
        std::vector<Value> values;
        if (legacy) {
            if (!commasAllowed) {
                fail(result_, QStringLiteral("separates with commas, which this function does not take"));
                return false;
            }
            for (size_t i = 0; i < tokens.size(); ++i) {
                const bool wantValue = i % 2 == 0;
                if (tokens[i].isValue != wantValue || (!wantValue && tokens[i].separator != Separator::Comma)) {
                    fail(result_, QStringLiteral("mixes commas with spaces or slashes"));
                    return false;
                }
                if (wantValue) {
                    if (tokens[i].value.kind == Kind::None) {
                        fail(result_, QStringLiteral("uses none in the comma form"));
                        return false;
                    }
                    values.push_back(tokens[i].value);
                }
            }
            if (tokens.size() % 2 == 0) {
                fail(result_, QStringLiteral("ends with a comma"));
                return false;
            }
        } else {
            bool slash = false;
            for (size_t i = 0; i < tokens.size(); ++i) {
                if (!tokens[i].isValue) {
                    if (slash || values.size() != 3 || i + 1 >= tokens.size() || !tokens[i + 1].isValue) {
                        fail(result_, QStringLiteral("has a slash out of place"));
                        return false;
                    }
                    slash = true;
                    continue;
                }
                values.push_back(tokens[i].value);
            }
            if (values.size() == 4 && !slash) {
                fail(result_, QStringLiteral("needs a slash before the alpha value"));
                return false;
            }
        }
        if (values.size() != 3 && values.size() != 4) {
            fail(result_, QStringLiteral("has %1 values; give 3").arg(values.size()));
            return false;
        }
        std::copy_n(values.begin(), 3, channels.begin());
        if (values.size() == 4)
            alpha = values[3];
        return true;
    }

    bool refuseAngles(const std::array<Value, 3> &channels, int from)
    {
        for (int i = from; i < 3; ++i)
            if (channels[i].kind == Kind::Angle) {
                fail(result_, QStringLiteral("has an angle where a number belongs"));
                return true;
            }
        return false;
    }

    void rgb(const std::array<Value, 3> &channels, bool legacy)
    {
        if (refuseAngles(channels, 0))
            return;
        if (legacy && !(std::all_of(channels.begin(), channels.end(), [](const Value &v) { return v.kind == Kind::Number; })
                        || std::all_of(channels.begin(), channels.end(), [](const Value &v) { return v.kind == Kind::Percent; }))) {
            fail(result_, QStringLiteral("mixes numbers and percentages in the comma form"));
            return;
        }
        Vec3 srgb;
        for (int i = 0; i < 3; ++i)
            srgb[i] = numberOrPercent(channels[i], 255.0) / 255.0;
        result_.rgb = toRgb(srgb);
    }

    void hueBased(const QString &name, const std::array<Value, 3> &channels, bool legacy)
    {
        if (channels[0].kind == Kind::Percent) {
            fail(result_, QStringLiteral("gives the hue as a percentage"));
            return;
        }
        if (refuseAngles(channels, 1))
            return;
        if (legacy && (channels[1].kind != Kind::Percent || channels[2].kind != Kind::Percent)) {
            fail(result_, QStringLiteral("needs percentages for saturation and lightness in the comma form"));
            return;
        }
        const double hue = hueDegrees(channels[0]);
        const double second = numberOrPercent(channels[1], 100.0) / 100.0;
        const double third = numberOrPercent(channels[2], 100.0) / 100.0;
        if (name == QLatin1String("hwb"))
            result_.rgb = toRgb(hwbToSrgb(hue, clamp01(second), clamp01(third)));
        else
            result_.rgb = toRgb(hslToSrgb(hue, std::max(0.0, second), third));
    }

    void labBased(const QString &name, const std::array<Value, 3> &channels)
    {
        const bool ok = name.startsWith(QLatin1String("ok"));
        const bool polar = name.endsWith(QLatin1String("lch"));
        for (int i = 0; i < (polar ? 2 : 3); ++i)
            if (channels[i].kind == Kind::Angle) {
                fail(result_, QStringLiteral("has an angle where a number belongs"));
                return;
            }
        if (polar && channels[2].kind == Kind::Percent) {
            fail(result_, QStringLiteral("gives the hue as a percentage"));
            return;
        }
        const double lightnessScale = ok ? 1.0 : 100.0;
        const double lightness = std::clamp(numberOrPercent(channels[0], lightnessScale), 0.0, lightnessScale);
        Vec3 linear;
        if (polar) {
            const double chroma = std::max(0.0, numberOrPercent(channels[1], ok ? 0.4 : 150.0));
            const double hue = hueDegrees(channels[2]) * std::numbers::pi / 180.0;
            const double a = chroma * std::cos(hue), b = chroma * std::sin(hue);
            linear = ok ? oklabToLinearSrgb({lightness, a, b}) : labToLinearSrgb(lightness, a, b);
        } else {
            const double scale = ok ? 0.4 : 125.0;
            const double a = numberOrPercent(channels[1], scale), b = numberOrPercent(channels[2], scale);
            linear = ok ? oklabToLinearSrgb({lightness, a, b}) : labToLinearSrgb(lightness, a, b);
        }
        // The lightness ends decide alone, whatever the chroma: 100% is white, 0 black.
        if (lightness >= lightnessScale) {
            result_.rgb = Rgb{255, 255, 255};
            result_.gamutMapped = !inGamut(encode(linear));
            return;
        }
        result_.rgb = toRgb(gamutMap(encode(linear), result_.gamutMapped));
    }

    CssForms forms_;
    CssColourResult &result_;
};

} // namespace

CssColourResult parseCssColour(QStringView text, CssForms forms)
{
    CssColourResult result;
    Parser(forms, result).parse(text);
    return result;
}

QStringList nearestColourNames(QStringView word)
{
    const QString lower = ascii::toLower(word);
    if (lower.isEmpty() || lower.size() > 40)
        return {};
    // Short words are near almost anything: allow fewer edits for them.
    const int allowed = lower.size() <= 3 ? 1 : lower.size() <= 6 ? 2 : 3;
    std::vector<std::pair<int, QString>> near;
    for (int i = 0; i < namedColourCount(); ++i) {
        const QString name = namedColourName(i);
        int distance = editDistance(lower, name);
        // "lightgoldenrod" is a start of one name and far from every other.
        if (lower.size() >= 4 && name.startsWith(lower))
            distance = std::min(distance, 1);
        if (distance <= allowed)
            near.emplace_back(distance, name);
    }
    std::stable_sort(near.begin(), near.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList names;
    for (const auto &[distance, name] : near) {
        if (names.size() == 3 || distance > near.front().first)
            break;
        names.append(name);
    }
    return names;
}

QString didYouMean(const QStringList &names)
{
    if (names.isEmpty())
        return QString();
    QString list = names.first();
    for (qsizetype i = 1; i < names.size(); ++i)
        list += (i + 1 == names.size() ? QStringLiteral(" or ") : QStringLiteral(", ")) + names[i];
    return QStringLiteral("did you mean %1?").arg(list);
}

} // namespace colour
