#include "core/colour/csscolour.h"
#include "core/colour/legacycolour.h"
#include "browser.h"
#include "files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace colour;

namespace {

QString hex(const std::optional<Rgb> &rgb)
{
    if (!rgb)
        return QStringLiteral("none");
    return QStringLiteral("#%1%2%3")
        .arg(rgb->red, 2, 16, QLatin1Char('0'))
        .arg(rgb->green, 2, 16, QLatin1Char('0'))
        .arg(rgb->blue, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Values whose reading Chromium's own CSS parser decides: accepted or not, and the colour.
const QStringList SyntaxCases{
    QStringLiteral("#abc"), QStringLiteral("#A0B1C2"), QStringLiteral("  #fff  "), QStringLiteral("#ff"),
    QStringLiteral("#fffff"), QStringLiteral("#ffff"), QStringLiteral("#ff000080"), QStringLiteral("#ff0000ff"),
    QStringLiteral("#ggg"), QStringLiteral("RED"), QStringLiteral("rEbEcCaPuRpLe"), QStringLiteral("whtie"),
    QStringLiteral("transparent"), QStringLiteral("currentcolor"),
    QStringLiteral("rgb(0,0,0)"), QStringLiteral("rgb( 255 , 128 , 0 )"), QStringLiteral("rgb(10% 50% 100%)"),
    QStringLiteral("rgb(10%, 20%, 30%)"), QStringLiteral("rgb(10%, 20, 30%)"), QStringLiteral("rgb(10% 20 30%)"),
    QStringLiteral("rgb(300 -5 127.5)"), QStringLiteral("rgb(1e2 2.5e1 .5)"), QStringLiteral("rgb(none 20 30)"),
    QStringLiteral("rgb(none, 20, 30)"), QStringLiteral("rgb(1 2 3 / 1)"), QStringLiteral("rgb(1 2 3 / 100%)"),
    QStringLiteral("rgb(1 2 3 / 0.5)"), QStringLiteral("rgb(1 2 3 / none)"), QStringLiteral("rgba(1, 2, 3, 1)"),
    QStringLiteral("rgba(1, 2, 3, 0)"), QStringLiteral("rgba(1 2 3)"), QStringLiteral("rgb(1 2 3 4)"),
    QStringLiteral("rgb(1, 2 3)"), QStringLiteral("rgb(1, 2, 3,)"), QStringLiteral("rgb(1 2)"),
    QStringLiteral("rgb(1deg 2 3)"), QStringLiteral("rgb(1 2 3"), QStringLiteral("RGB(1 2 3)"),
    QStringLiteral("rgb(1 2 3 / 2)"), QStringLiteral("rgb(1 2 3 / 1 / 1)"),
    QStringLiteral("hsl(120, 100%, 25%)"), QStringLiteral("hsl(120 100% 25%)"), QStringLiteral("hsl(120deg 100 25)"),
    QStringLiteral("hsl(0.5turn 50% 50%)"), QStringLiteral("hsl(200grad 50% 50%)"), QStringLiteral("hsl(3.14159rad 50% 50%)"),
    QStringLiteral("hsl(-60 50% 50%)"), QStringLiteral("hsl(400 50% 50%)"), QStringLiteral("hsl(30 -20% 50%)"),
    QStringLiteral("hsl(30 50% 150%)"), QStringLiteral("hsl(120, 100, 25)"), QStringLiteral("hsl(none 100% 50%)"),
    QStringLiteral("hsl(20% 50% 50%)"), QStringLiteral("hsla(120, 100%, 25%, 1)"), QStringLiteral("hsla(120 100% 25% / 0.25)"),
    QStringLiteral("hwb(120 20% 30%)"), QStringLiteral("hwb(0 60% 60%)"), QStringLiteral("hwb(200 10 10)"),
    QStringLiteral("hwb(120, 20%, 30%)"),
    QStringLiteral("lab(50% 40 -20)"), QStringLiteral("lab(70 -20 30)"), QStringLiteral("lab(20% 10% 10%)"),
    QStringLiteral("lab(100 0 0)"), QStringLiteral("lab(0 0 0)"), QStringLiteral("lab(50, 10, 10)"),
    QStringLiteral("lch(50% 30 200)"), QStringLiteral("lch(60 20% 90deg)"), QStringLiteral("lch(40 10 none)"),
    QStringLiteral("oklab(0.6 0.05 -0.05)"), QStringLiteral("oklab(60% 10% -10%)"), QStringLiteral("oklab(0.3 0 0)"),
    QStringLiteral("oklch(0.7 0.1 150)"), QStringLiteral("oklch(50% 20% 0.25turn)"), QStringLiteral("oklch(0.8 0.05 none)"),
    QStringLiteral("color(srgb 1 0 0)"), QStringLiteral("calc(1)"), QStringLiteral("rgb(calc(1) 2 3)"),
    QStringLiteral(""), QStringLiteral("red blue"), QStringLiteral("rgb(1 2 3)x"),
};

// One line per value: "invalid", or the red, green, blue and alpha Chromium paints with it.
constexpr char Probe[] = R"(<canvas id="c" width="1" height="1"></canvas><pre id="result"></pre>
<script>
const values = VALUES;
const ctx = document.getElementById('c').getContext('2d', {willReadFrequently: true});
const lines = values.map(v => {
  if (!CSS.supports('color', v)) return 'invalid';
  ctx.clearRect(0, 0, 1, 1);
  ctx.fillStyle = '#000';
  ctx.fillStyle = v;
  ctx.fillRect(0, 0, 1, 1);
  return Array.from(ctx.getImageData(0, 0, 1, 1).data).join(' ');
});
document.getElementById('result').textContent = lines.join('\n');
</script>
)";

// Lightness, chroma and hue in OKLCH of an sRGB colour, from Björn Ottosson's published matrices.
std::array<double, 3> oklch(const Rgb &rgb)
{
    auto linear = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = linear(rgb.red), g = linear(rgb.green), b = linear(rgb.blue);
    const double l = std::cbrt(0.4122214708 * r + 0.5363299357 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    const double L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    const double A = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    const double B = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
    double hue = std::atan2(B, A) * 180.0 / M_PI;
    if (hue < 0)
        hue += 360.0;
    return {L, std::hypot(A, B), hue};
}

} // namespace

class TestCssColour : public QObject
{
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void agreesWithChromium();
    void gamutMapping_data();
    void gamutMapping();
    void suggestions_data();
    void suggestions();
};

void TestCssColour::accepted_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name, any case") << "NaVy" << "#000080";
    QTest::newRow("#RGB") << "#0af" << "#00AAFF";
    QTest::newRow("#RRGGBB, spaces around") << " #12aBcD\t" << "#12ABCD";
    QTest::newRow("rgb, commas") << "rgb(0,0,0)" << "#000000";
    QTest::newRow("rgb, spaces and percentages") << "rgb(100% 50% 0%)" << "#FF8000";
    QTest::newRow("rgb, out of range clamped") << "rgb(300 -5 127.5)" << "#FF0080";
    QTest::newRow("rgb, none is zero") << "rgb(none 255 none)" << "#00FF00";
    QTest::newRow("rgba, fully opaque") << "rgba(1, 2, 3, 1)" << "#010203";
    QTest::newRow("rgb, alpha 100%") << "rgb(1 2 3 / 100%)" << "#010203";
    QTest::newRow("hsl, commas") << "hsl(120, 100%, 25%)" << "#008000";
    QTest::newRow("hsl, turn") << "hsl(0.5turn 100% 50%)" << "#00FFFF";
    QTest::newRow("hsl, negative hue") << "hsl(-120 100% 50%)" << "#0000FF";
}

void TestCssColour::accepted()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const CssColourResult result = parseCssColour(value);
    QVERIFY2(result, qPrintable(result.error));
    QCOMPARE(hex(result.rgb), expected);
    QVERIFY(!result.gamutMapped);
}

void TestCssColour::refused_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("forms");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("suggestions");
    const int basic = int(CssForms::Basic), all = int(CssForms::All);
    QTest::newRow("five digits") << "#FFFFF" << basic << "has 5 hexadecimal digits; give 3 or 6" << QStringList();
    QTest::newRow("alpha digits") << "#ff000080" << basic << "has an alpha channel; BODY colours are opaque"
                                  << QStringList();
    QTest::newRow("typo") << "whtie" << basic << "is not a colour name" << QStringList{"white"};
    QTest::newRow("nothing near") << "nosuchcolour" << basic << "is not a colour name" << QStringList();
    QTest::newRow("transparent") << "transparent" << all << "is transparent; BODY colours are opaque" << QStringList();
    QTest::newRow("half alpha") << "rgb(0 0 0 / 0.5)" << all << "is not fully opaque; BODY colours are opaque"
                                << QStringList();
    QTest::newRow("alpha none") << "hsl(0 0% 0% / none)" << all << "is not fully opaque; BODY colours are opaque"
                                << QStringList();
    QTest::newRow("oklch on the command line") << "oklch(0.5 0.1 30)" << basic
                                               << "uses oklch(); give a name, #RRGGBB, rgb() or hsl()" << QStringList();
    QTest::newRow("mixed legacy rgb") << "rgb(10%, 20, 30%)" << basic
                                      << "mixes numbers and percentages in the comma form" << QStringList();
    QTest::newRow("hwb with commas") << "hwb(120, 20%, 30%)" << all
                                     << "separates with commas, which this function does not take" << QStringList();
    QTest::newRow("unclosed") << "rgb(1 2 3" << basic << "lacks its closing parenthesis" << QStringList();
    QTest::newRow("empty") << "   " << basic << "is empty" << QStringList();
    QTest::newRow("two values") << "rgb(1 2)" << basic << "has 2 values; give 3" << QStringList();
    QTest::newRow("a word inside") << "rgb(red 2 3)" << basic << "has \"red\" where a number belongs" << QStringList();
    QTest::newRow("not ASCII") << QString::fromUtf8("whit\u00e9") << basic << "is not a colour name"
                               << QStringList{"white"};
}

void TestCssColour::refused()
{
    QFETCH(QString, value);
    QFETCH(int, forms);
    QFETCH(QString, error);
    QFETCH(QStringList, suggestions);
    const CssColourResult result = parseCssColour(value, CssForms(forms));
    QVERIFY2(!result, qPrintable(hex(result.rgb)));
    QCOMPARE(result.error, error);
    QCOMPARE(result.suggestions, suggestions);
}

// Chromium decides for every value whether CSS takes it and what colour it paints. We take
// exactly the opaque values it takes (in the full set of forms), and the same colour; the Lab
// forms may differ by one step in a channel, from rounding in another order.
void TestCssColour::agreesWithChromium()
{
    TW_REQUIRE_TOOL(chromium, "chromium");
    QStringList values = SyntaxCases;
    for (int i = 0; i < namedColourCount(); ++i)
        values.append(namedColourName(i));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray page(Probe);
    page.replace("VALUES", QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
    const QString pagePath = dir.filePath(QStringLiteral("probe.html"));
    QVERIFY(writeFile(pagePath, page));
    QString error;
    const QByteArray dom = chromiumDumpDom(chromium, pagePath, dir.filePath(QStringLiteral("profile")), &error);
    QVERIFY2(!dom.isEmpty(), qPrintable(error));
    const QStringList lines = resultText(dom).split(u'\n');
    QCOMPARE(lines.size(), values.size());

    QStringList disagreements;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString &value = values[i];
        const CssColourResult ours = parseCssColour(value, CssForms::All);
        const QStringList painted = lines[i].split(u' ');
        // Hex digits for alpha are refused even when they say opaque: the form itself is the slip.
        const bool alphaDigits = QRegularExpression(QStringLiteral("^\\s*#([0-9a-f]{4}|[0-9a-f]{8})\\s*$"),
                                                    QRegularExpression::CaseInsensitiveOption)
                                     .match(value)
                                     .hasMatch();
        // Refused on purpose: what CSS resolves only in a page (currentcolor, calc(), color()),
        // and a parenthesis left open, which CSS forgives at the end of a style sheet.
        const bool contextual = value.contains(QLatin1String("currentcolor")) || value.contains(QLatin1String("calc("))
            || value.startsWith(QLatin1String("color(")) || value == QLatin1String("rgb(1 2 3");
        const bool opaque = !alphaDigits && !contextual && painted.size() == 4 && painted[3] == QLatin1String("255");
        const QString context = value + QStringLiteral(": Chromium ") + lines[i] + QStringLiteral(", ours ")
            + (ours ? hex(ours.rgb) : ours.error);
        if (bool(ours) != opaque) {
            disagreements.append(context);
            continue;
        }
        if (!ours || ours.gamutMapped)
            continue;
        const int channels[3] = {ours.rgb->red, ours.rgb->green, ours.rgb->blue};
        const bool labForm = value.contains(QLatin1String("lab")) || value.contains(QLatin1String("lch"));
        for (int c = 0; c < 3; ++c)
            if (std::abs(painted[c].toInt() - channels[c]) > (labForm ? 1 : 0)) {
                disagreements.append(context);
                break;
            }
    }
    QVERIFY2(disagreements.isEmpty(), qPrintable(disagreements.join(u'\n')));
}

// Out of sRGB, OKLCH chroma is lowered at constant lightness and hue until clipping the rest is
// below one just-noticeable difference (0.02 in OKLab); lightness 100% and over is white, 0 and
// under black, whatever the chroma.
void TestCssColour::gamutMapping_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // "" when only the properties of the mapping are known
    QTest::newRow("lightness 100%: white") << "oklch(100% 0.4 30)" << "#FFFFFF";
    QTest::newRow("lightness over 100%: white") << "oklch(1.2 0.3 140)" << "#FFFFFF";
    QTest::newRow("lightness 0: black") << "oklch(0 0.3 260)" << "#000000";
    QTest::newRow("vivid orange") << "oklch(0.7 0.4 40)" << "";
    QTest::newRow("deep blue") << "oklch(0.45 0.35 265)" << "";
    QTest::newRow("lab far out") << "lab(50% 125 125)" << "";
    QTest::newRow("oklab green") << "oklab(0.8 -0.3 0.2)" << "";
}

void TestCssColour::gamutMapping()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const CssColourResult result = parseCssColour(value, CssForms::All);
    QVERIFY2(result, qPrintable(result.error));
    QVERIFY(result.gamutMapped);
    QVERIFY(!parseCssColour(value, CssForms::Basic));
    if (!expected.isEmpty()) {
        QCOMPARE(hex(result.rgb), expected);
        return;
    }
    // The origin in OKLCH, from its own form.
    const QString inside = value.section(u'(', 1).chopped(1);
    const QStringList parts = inside.split(u' ');
    std::array<double, 3> origin{};
    if (value.startsWith(QLatin1String("oklch"))) {
        origin = {parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble()};
    } else if (value.startsWith(QLatin1String("oklab"))) {
        const double a = parts[1].toDouble(), b = parts[2].toDouble();
        origin = {parts[0].toDouble(), std::hypot(a, b), std::fmod(std::atan2(b, a) * 180.0 / M_PI + 360.0, 360.0)};
    } else {
        origin = {-1, -1, -1}; // Lab: the lightness and hue in OKLCH are not written down
    }
    const std::array<double, 3> mapped = oklch(*result.rgb);
    // A clip of 8-bit channels moves lightness and hue a little; far less than the chroma.
    if (origin[0] >= 0) {
        QVERIFY2(std::abs(mapped[0] - origin[0]) < 0.02, qPrintable(QString::number(mapped[0])));
        QVERIFY2(std::abs(mapped[2] - origin[2]) < 3.0, qPrintable(QString::number(mapped[2])));
        QVERIFY(mapped[1] < origin[1]);
    }
    // The chroma kept is near the most sRGB holds at that lightness and hue: a colour with 10%
    // more chroma is out of sRGB itself.
    if (origin[0] >= 0) {
        const QString more = QStringLiteral("oklch(%1 %2 %3)").arg(mapped[0]).arg(mapped[1] * 1.1).arg(mapped[2]);
        QVERIFY2(parseCssColour(more, CssForms::All).gamutMapped, qPrintable(more));
    }
}

void TestCssColour::suggestions_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("swapped letters") << "whtie" << QStringList{"white"};
    QTest::newRow("gray and grey") << "greyy" << QStringList{"grey"};
    QTest::newRow("missing letter") << "tea" << QStringList{"teal"};
    QTest::newRow("start of a long name") << "lightgoldenrod" << QStringList{"lightgoldenrodyellow"};
    QTest::newRow("British spelling") << "darkslategrye" << QStringList{"darkslategrey"};
    QTest::newRow("far from everything") << "nosuchcolour" << QStringList();
    QTest::newRow("upper case") << "NAVVY" << QStringList{"navy"};
}

void TestCssColour::suggestions()
{
    QFETCH(QString, word);
    QFETCH(QStringList, names);
    QCOMPARE(nearestColourNames(word), names);
    QCOMPARE(didYouMean(QStringList{"gray", "grey"}), QStringLiteral("did you mean gray or grey?"));
}

QTEST_GUILESS_MAIN(TestCssColour)
#include "tst_csscolour.moc"
