#include "core/colour/contrast.h"
#include "core/colour/readability.h"

#include <QTest>

using namespace colour;

namespace {

Rgb rgb(quint32 hex)
{
    return {qint16((hex >> 16) & 0xFF), qint16((hex >> 8) & 0xFF), qint16(hex & 0xFF)};
}

quint32 hexOf(Rgb c)
{
    return quint32(c.red) << 16 | quint32(c.green) << 8 | quint32(c.blue);
}

constexpr quint32 White = 0xFFFFFF;
constexpr quint32 Black = 0x000000;

// A picture of one colour with the given pixels painted in another.
Pixels makePicture(int width, int height, quint32 fill, const QList<int> &others = {}, quint32 other = 0)
{
    Pixels p{width, height, QList<quint32>(qsizetype(width) * height, 0xFF000000 | fill)};
    for (int i : others)
        p.argb[i] = other;
    return p;
}

} // namespace

Q_DECLARE_METATYPE(colour::Level)
Q_DECLARE_METATYPE(colour::Pixels)

class TestContrast : public QObject
{
    Q_OBJECT
private slots:
    void ratio_data();
    void ratio();
    void apca_data();
    void apca();
    void okLch_data();
    void okLch();
    void fix_data();
    void fix();
    void fixImpossible();
    void picture_data();
    void picture();
};

void TestContrast::ratio_data()
{
    QTest::addColumn<quint32>("foreground");
    QTest::addColumn<quint32>("background");
    QTest::addColumn<double>("ratio"); // published or worked by hand
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("aa");
    // Published figures are rounded to two places; the window cuts.
    QTest::newRow("777777 on white, published") << 0x777777u << White << 4.48 << 0.005 << "4.47" << false;
    QTest::newRow("767676 on white, published") << 0x767676u << White << 4.54 << 0.005 << "4.54" << true;
    QTest::newRow("black on white") << Black << White << 21.0 << 1e-9 << "21.00" << true;
    QTest::newRow("order does not matter") << White << Black << 21.0 << 1e-9 << "21.00" << true;
    QTest::newRow("same colour") << 0x336699u << 0x336699u << 1.0 << 1e-12 << "1.00" << false;
    // Red: luminance 0.2126, (1.05) / (0.2626) = 3.9985: shown 3.99, not 4.00.
    QTest::newRow("red on white, cut not rounded") << 0xFF0000u << White << 1.05 / 0.2626 << 1e-9 << "3.99" << false;
    // Magenta: 0.2126 + 0.0722 = 0.2848, 1.05 / 0.3348 = 3.1362.
    QTest::newRow("magenta on white") << 0xFF00FFu << White << 1.05 / 0.3348 << 1e-9 << "3.13" << false;
    // Blue: 0.0722; on black (0.1222) / 0.05 = 2.444.
    QTest::newRow("blue on black") << 0x0000FFu << Black << 2.444 << 1e-9 << "2.44" << false;
    // 595959: (89/255 + 0.055) / 1.055 raised to 2.4 is 0.09989; 1.05 / 0.14989 = 7.005.
    QTest::newRow("595959 on white") << 0x595959u << White << 7.005 << 0.001 << "7.00" << true;
}

void TestContrast::ratio()
{
    QFETCH(quint32, foreground);
    QFETCH(quint32, background);
    QFETCH(double, ratio);
    QFETCH(double, tolerance);
    QFETCH(QString, shown);
    QFETCH(bool, aa);
    const double actual = contrastRatio(rgb(foreground), rgb(background));
    QVERIFY2(std::abs(actual - ratio) <= tolerance, qPrintable(QString::number(actual, 'f', 6)));
    QCOMPARE(ratioText(actual), shown);
    QCOMPARE(meetsRatio(actual, 4.5), aa);
}

void TestContrast::apca_data()
{
    QTest::addColumn<quint32>("text");
    QTest::addColumn<quint32>("background");
    QTest::addColumn<double>("lc");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("reading");
    // Published reference values.
    QTest::newRow("888888 on white") << 0x888888u << White << 63.06 << "63.0" << "large text";
    QTest::newRow("white on 888888") << White << 0x888888u << -68.54 << "-68.5" << "large text";
    QTest::newRow("black on AAAAAA") << Black << 0xAAAAAAu << 58.15 << "58.1" << "headings only";
    QTest::newRow("AAAAAA on black") << 0xAAAAAAu << Black << -56.24 << "-56.2" << "headings only";
    // By hand: black is lifted by the soft clamp to 0.022^1.414 = 0.004548;
    // (1 - 0.004548^0.57) * 1.14 - 0.027 = 1.0604.
    QTest::newRow("black on white") << Black << White << 106.04 << "106.0" << "body text";
    // (0.004548^0.65 - 1) * 1.14 + 0.027 = -1.0788.
    QTest::newRow("white on black") << White << Black << -107.88 << "-107.8" << "body text";
    // Y of magenta 0.2126729 + 0.072175 = 0.284848; (1 - 0.284848^0.57) * 1.14 - 0.027 = 0.5558.
    QTest::newRow("magenta on white") << 0xFF00FFu << White << 55.58 << "55.5" << "headings only";
    QTest::newRow("below the noise floor") << 0x808080u << 0x818181u << 0.0 << "0.0" << "fails";
}

void TestContrast::apca()
{
    QFETCH(quint32, text);
    QFETCH(quint32, background);
    QFETCH(double, lc);
    QFETCH(QString, shown);
    QFETCH(QString, reading);
    const double actual = apcaContrast(rgb(text), rgb(background));
    QVERIFY2(std::abs(actual - lc) <= 0.005, qPrintable(QString::number(actual, 'f', 4)));
    QCOMPARE(apcaText(actual), shown);
    QCOMPARE(apcaReading(actual), reading);
}

void TestContrast::okLch_data()
{
    QTest::addColumn<quint32>("colour");
    QTest::addColumn<double>("L");
    QTest::addColumn<double>("C");
    QTest::addColumn<double>("h");
    // Reference values of the OKLab definition.
    QTest::newRow("white") << White << 1.0 << 0.0 << -1.0;
    QTest::newRow("black") << Black << 0.0 << 0.0 << -1.0;
    QTest::newRow("red") << 0xFF0000u << 0.62796 << 0.25768 << 29.234;
    QTest::newRow("blue") << 0x0000FFu << 0.45201 << 0.31321 << 264.052;
    QTest::newRow("magenta") << 0xFF00FFu << 0.70167 << 0.32249 << 328.363;
}

void TestContrast::okLch()
{
    QFETCH(quint32, colour);
    QFETCH(double, L);
    QFETCH(double, C);
    QFETCH(double, h);
    const OkLch lch = toOkLch(rgb(colour));
    QVERIFY2(std::abs(lch.L - L) < 1e-4, qPrintable(QString::number(lch.L, 'f', 6)));
    QVERIFY2(std::abs(lch.C - C) < 1e-4, qPrintable(QString::number(lch.C, 'f', 6)));
    if (h >= 0)
        QVERIFY2(hueDifference(lch.h, h) < 0.01, qPrintable(QString::number(lch.h, 'f', 4)));
}

void TestContrast::fix_data()
{
    QTest::addColumn<quint32>("start");
    QTest::addColumn<Level>("level");
    QTest::addColumn<quint32>("background");
    QTest::addColumn<int>("text"); // -1: no row against the text
    QTest::addColumn<bool>("greyOnly");
    QTest::addColumn<quint32>("expected");
    QTest::addColumn<bool>("chromaKept");

    QTest::newRow("grey text, AA") << 0x777777u << Level::AA << White << -1 << false << 0x767676u << true;
    QTest::newRow("grey text, AAA") << 0x777777u << Level::AAA << White << -1 << false << 0x595959u << true;
    QTest::newRow("passing colour stays") << 0x0000FFu << Level::AA << White << -1 << false << 0x0000FFu << true;
    // Blue passes on white but is 2.44:1 against black text: lightened just enough.
    QTest::newRow("visited link, the text row") << 0x0000FFu << Level::AA << White << int(Black) << false << 0x0139FDu << false;
    QTest::newRow("default link, both rows") << 0xFF00FFu << Level::AA << White << int(Black) << false << 0xD103D1u << false;
    QTest::newRow("default active link") << 0xFF0000u << Level::AA << White << -1 << false << 0xEE0603u << false;
    QTest::newRow("dark scheme text lightens") << 0x405060u << Level::AA << 0x202020u << -1 << false << 0x7A8C9Eu << true;
    QTest::newRow("dark scheme link, both rows") << 0x2040A0u << Level::AA << 0x101010u << 0xFFFFFF << false << 0x4F77DBu << false;
    QTest::newRow("grey only") << 0xFF0000u << Level::AA << White << -1 << true << 0x767676u << false;
}

void TestContrast::fix()
{
    QFETCH(quint32, start);
    QFETCH(Level, level);
    QFETCH(quint32, background);
    QFETCH(int, text);
    QFETCH(bool, greyOnly);
    QFETCH(quint32, expected);
    QFETCH(bool, chromaKept);

    QList<ContrastGoal> goals{{rgb(background), normalTextMinimum(level)}};
    if (text >= 0)
        goals.append({rgb(quint32(text)), LinkFromTextMinimum});
    const std::optional<Rgb> fixed = nearestPassing(rgb(start), goals, greyOnly);
    QVERIFY(fixed);
    QCOMPARE(hexOf(*fixed), expected);
    for (const ContrastGoal &goal : goals)
        QVERIFY(meetsRatio(contrastRatio(*fixed, goal.other), goal.minimum));

    const OkLch before = toOkLch(rgb(start));
    const OkLch after = toOkLch(*fixed);
    if (!greyOnly && before.C > 0.02)
        QVERIFY2(hueDifference(before.h, after.h) <= 1.0, qPrintable(QString::number(after.h - before.h)));
    if (chromaKept && before.C > 0.02)
        QVERIFY2(std::abs(after.C - before.C) < 0.01, qPrintable(QString::number(after.C - before.C)));
}

void TestContrast::fixImpossible()
{
    // AAA on white wants luminance at most 0.1, 3:1 against black at least 0.1: no 8-bit colour.
    const QList<ContrastGoal> goals{{rgb(White), 7.0}, {rgb(Black), 3.0}};
    QVERIFY(!nearestPassing(rgb(0xFF00FF), goals));
    QVERIFY(!nearestPassing(rgb(0x808080), goals, true));
    // Either goal alone can be met.
    QVERIFY(nearestPassing(rgb(0xFF00FF), {goals[0]}));
    QVERIFY(nearestPassing(rgb(0xFF00FF), {goals[1]}));
}

void TestContrast::picture_data()
{
    QTest::addColumn<Pixels>("pixels");
    QTest::addColumn<quint32>("background");
    QTest::addColumn<quint32>("foreground");
    QTest::addColumn<QString>("worst");
    QTest::addColumn<QString>("typical");

    QList<int> leftHalf;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x)
            leftHalf << y * 10 + x;
    QList<int> column;
    for (int y = 0; y < 100; ++y)
        column << y * 100 + 37;
    QList<int> fivePercent; // exactly 5 of 100 pixels
    for (int i = 0; i < 5; ++i)
        fivePercent << i * 17;

    QTest::newRow("half black, half white; black text")
        << makePicture(10, 10, White, leftHalf, 0xFF000000) << White << Black << "1.00" << "1.00";
    QTest::newRow("half black, half white; white text")
        << makePicture(10, 10, White, leftHalf, 0xFF000000) << White << White << "1.00" << "1.00";
    QTest::newRow("one-pixel line in white; black text")
        << makePicture(100, 100, White, column, 0xFF000000) << White << Black << "1.00" << "21.00";
    QTest::newRow("5 % dark: still reached by 95 %")
        << makePicture(10, 10, White, fivePercent, 0xFF000000) << White << Black << "1.00" << "21.00";
    QTest::newRow("6 % dark: no longer")
        << makePicture(10, 10, White, fivePercent + QList<int>{99}, 0xFF000000) << White << Black << "1.00" << "1.00";
    QTest::newRow("transparent pixels show the background")
        << makePicture(2, 2, White, {0, 1, 2, 3}, 0x00FFFFFF) << Black << White << "21.00" << "21.00";
    // White at alpha 128 over black blends in sRGB to 128/255, linear 0.2159: 1.05 / 0.2659 = 3.949.
    QTest::newRow("half transparent white over black")
        << makePicture(2, 1, White, {0, 1}, 0x80FFFFFF) << Black << White << "3.94" << "3.94";
    QTest::newRow("grey picture, blue link")
        << makePicture(3, 3, 0x777777) << White << 0x0000FFu << ratioText(contrastRatio(rgb(0x777777), rgb(0x0000FF)))
        << ratioText(contrastRatio(rgb(0x777777), rgb(0x0000FF)));
}

void TestContrast::picture()
{
    QFETCH(Pixels, pixels);
    QFETCH(quint32, background);
    QFETCH(quint32, foreground);
    QFETCH(QString, worst);
    QFETCH(QString, typical);
    const QList<PictureContrast> stats = pictureContrast(pixels, rgb(background), {rgb(foreground), rgb(foreground)});
    QCOMPARE(stats.size(), 2);
    QCOMPARE(ratioText(stats[0].worst), worst);
    QCOMPARE(ratioText(stats[0].typical), typical);
    QCOMPARE(ratioText(stats[1].typical), typical);
}

QTEST_GUILESS_MAIN(TestContrast)
#include "tst_contrast.moc"
