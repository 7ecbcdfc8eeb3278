#include "core/picture/background.h"
#include "gui/platform/pictures.h"
#include "gui/readability/picturesource.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A big photograph-like picture: smooth colour shading.
QImage shading(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(40 + 160 * x / width, 200 - 150 * y / height, 60 + 100 * (x + y) / (width + height));
    }
    return image;
}

// What Qt's own JPEG reader gives at the same size: a second opinion on the pixels.
colour::Pixels fullDecode(const QString &path, const QSize &size, QString *error)
{
    QImage image = pictures::decode(path, size, qRgb(0, 0, 0), error);
    if (image.isNull())
        return {};
    image.convertTo(QImage::Format_RGB32);
    colour::Pixels pixels{image.width(), image.height(), {}};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            pixels.argb << (0xFF000000u | image.pixel(x, y));
    return pixels;
}

} // namespace

class TestPictureSource : public QObject
{
    Q_OBJECT
private slots:
    void bigJpeg_data();
    void bigJpeg();
};

void TestPictureSource::bigJpeg_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("tolerance");
    // The window reads what the command line's check reads; Qt's reader, which scales its own
    // way, lands close by. A damaged file gives the core's sentence.
    QTest::newRow("baseline") << false << 0 << 3;
    QTest::newRow("progressive") << true << 0 << 3;
    QTest::newRow("baseline, cut short") << false << 2 << -1;
}

void TestPictureSource::bigJpeg()
{
    QFETCH(bool, progressive);
    QFETCH(int, cut);
    QFETCH(int, tolerance);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.jpg"));
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    QVERIFY(writer.write(shading(2400, 1600)));
    if (cut) {
        QFile file(path);
        QVERIFY(file.resize(file.size() / cut));
    }

    QString error, coreError;
    const colour::Pixels pixels = readability::readPicture(path, &error);
    const colour::Pixels core = picture::readBackground(path, &coreError);
    QCOMPARE(error, coreError);
    QVERIFY(pixels.argb == core.argb);
    if (tolerance < 0) {
        QVERIFY(error.startsWith(QLatin1String("The JPEG picture is damaged: ")));
        QCOMPARE(pixels.argb.size(), 0);
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QString fullError;
    const colour::Pixels full = fullDecode(path, QSize(2400, 1600).scaled(256, 256, Qt::KeepAspectRatio), &fullError);
    QCOMPARE(pixels.width, full.width);
    QCOMPARE(pixels.height, full.height);
    QCOMPARE(pixels.argb.size(), full.argb.size());
    int largest = 0;
    for (qsizetype i = 0; i < pixels.argb.size(); ++i)
        for (int shift : {0, 8, 16, 24})
            largest = std::max(largest, std::abs(int((pixels.argb[i] >> shift) & 0xFF) - int((full.argb[i] >> shift) & 0xFF)));
    QVERIFY2(largest <= tolerance, qPrintable(QString::number(largest)));
}

QTEST_MAIN(TestPictureSource)
#include "tst_picturesource.moc"
