#include "core/preview/previewsizing.h"

#include <QTest>

class TestPreviewSizing : public QObject
{
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
};

void TestPreviewSizing::placement_data()
{
    // The picture's size in pixels; shown at 15 twips to the pixel.
    QTest::addColumn<double>("pixelWidth");
    QTest::addColumn<double>("pixelHeight");
    QTest::addColumn<QRectF>("shown"); // left, top, width, height in twips

    QTest::newRow("100 x 50 fits") << 100.0 << 50.0 << QRectF(4356, 1503, 1500, 750);
    QTest::newRow("192 x 218, largest unscaled") << 192.0 << 218.0 << QRectF(3666, 243, 2880, 3270);
    QTest::newRow("193 x 100, just wide") << 193.0 << 100.0 << QRectF(3660, 1129, 2892, 1498);
    QTest::newRow("400 x 100") << 400.0 << 100.0 << QRectF(3660, 1516.5, 2892, 723);
    QTest::newRow("800 x 600") << 800.0 << 600.0 << QRectF(3660, 793.5, 2892, 2169);
    QTest::newRow("100 x 300, tall") << 100.0 << 300.0 << QRectF(4560, 240, 1092, 3276);
    QTest::newRow("600 x 1000, wide then tall") << 600.0 << 1000.0 << QRectF(4123.2, 240, 1965.6, 3276);
    QTest::newRow("exactly the box width is not wide") << 2892 / 15.0 << 1.0 << QRectF(3660, 1870.5, 2892, 15);
    QTest::newRow("exactly the box height is not tall") << 1.0 << 3276 / 15.0 << QRectF(5098.5, 240, 15, 3276);
    // Beyond what a 16-bit working height held: scaled like any other tall picture.
    QTest::newRow("100 x 2185, very tall") << 100.0 << 2185.0 << QRectF(3660 + (2892 - 1500 / (32775.0f / 3276.0f)) / 2, 240,
                                                                 1500 / (32775.0f / 3276.0f), 3276);
}

void TestPreviewSizing::placement()
{
    QFETCH(double, pixelWidth);
    QFETCH(double, pixelHeight);
    QFETCH(QRectF, shown);
    const QRectF rect = preview::placement(float(pixelWidth * 15), float(pixelHeight * 15));
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.001; };
    QVERIFY2(near(rect.left(), shown.left()) && near(rect.top(), shown.top()) && near(rect.width(), shown.width())
                 && near(rect.height(), shown.height()),
             qPrintable(QStringLiteral("%1, %2, %3 x %4").arg(rect.left()).arg(rect.top()).arg(rect.width()).arg(rect.height())));
}

QTEST_GUILESS_MAIN(TestPreviewSizing)
#include "tst_previewsizing.moc"
