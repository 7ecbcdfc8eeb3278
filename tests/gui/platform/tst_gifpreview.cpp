#include "gifwriter.h"
#include "files.h"
#include "gui/platform/gifpreview.h"
#include "gui/platform/pictures.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QRgb Red = qRgb(200, 40, 40);
const QRgb Blue = qRgb(30, 60, 220);
const QRgb Green = qRgb(20, 180, 40);
const QRgb White = qRgb(255, 255, 255);
const QRgb Background = qRgb(192, 192, 192);

// Left half colour 0, right half colour 1.
GifPicture halves(QSize size)
{
    GifPicture picture{size, {Red, Blue}};
    picture.row = [w = size.width()](int, int, quint8 *row) { std::fill(row + w / 2, row + w, quint8(1)); };
    return picture;
}

QByteArray quarters()
{
    GifPicture picture{QSize(2, 2), {Red, Blue, Green, White}};
    picture.row = [](int, int y, quint8 *row) {
        row[0] = quint8(2 * y);
        row[1] = quint8(2 * y + 1);
    };
    return makeGif(picture);
}

QRgb mean(QRgb a, QRgb b)
{
    return qRgb((qRed(a) + qRed(b) + 1) / 2, (qGreen(a) + qGreen(b) + 1) / 2, (qBlue(a) + qBlue(b) + 1) / 2);
}

} // namespace

using Samples = QList<std::pair<QPoint, QRgb>>;

class TestGifPreview : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void sizeFromHeader();
    void cancelStops();
    void jpegFailuresSayWhy_data();
    void jpegFailuresSayWhy();
};

void TestGifPreview::decode_data()
{
    QTest::addColumn<QByteArray>("gif");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<Samples>("samples"); // target pixels and their colours, give or take one
    QTest::addColumn<QString>("error");   // the start of the message, for pictures that fail

    QTest::newRow("1 x 1") << makeGif({QSize(1, 1), {Green}}) << QSize(1, 1) << Samples{{{0, 0}, Green}} << "";
    QTest::newRow("2 x 2 keeps each pixel") << quarters() << QSize(2, 2)
                                            << Samples{{{0, 0}, Red}, {{1, 0}, Blue}, {{0, 1}, Green}, {{1, 1}, White}} << "";
    QTest::newRow("2 x 2 enlarged") << quarters() << QSize(4, 4)
                                    << Samples{{{1, 1}, Red}, {{2, 1}, Blue}, {{1, 2}, Green}, {{3, 3}, White}} << "";
    QTest::newRow("2 x 2 averaged to 1 x 1")
        << quarters() << QSize(1, 1) << Samples{{{0, 0}, qRgb((200 + 30 + 20 + 255 + 2) / 4, (40 + 60 + 180 + 255 + 2) / 4, (40 + 220 + 40 + 255 + 2) / 4)}}
        << "";
    {
        GifPicture tall{QSize(1, 5000), {Red, Blue}};
        tall.row = [](int, int y, quint8 *row) { row[0] = y < 2500 ? 0 : 1; };
        QTest::newRow("1 x 5000") << makeGif(tall) << QSize(1, 218) << Samples{{{0, 0}, Red}, {{0, 217}, Blue}, {{0, 108}, Red}} << "";
    }
    QTest::newRow("5000 x 1") << makeGif(halves(QSize(5000, 1))) << QSize(193, 1)
                              << Samples{{{0, 0}, Red}, {{192, 0}, Blue}, {{95, 0}, Red}, {{97, 0}, Blue}} << "";
    // Column 96 of 193 covers source pixels 3979.3 to 4020.7: exactly half of each colour.
    QTest::newRow("8000 x 8000") << makeGif(halves(QSize(8000, 8000))) << QSize(193, 193)
                                 << Samples{{{0, 0}, Red}, {{192, 192}, Blue}, {{96, 100}, mean(Red, Blue)}} << "";
    QTest::newRow("65535 x 1") << makeGif(halves(QSize(65535, 1))) << QSize(193, 1) << Samples{{{0, 0}, Red}, {{192, 0}, Blue}} << "";
    {
        GifPicture stripes{QSize(3, 16), {Red, Blue, Green, White}, 1, true};
        stripes.row = [](int, int y, quint8 *row) { std::fill(row, row + 3, quint8(y % 4)); };
        Samples samples;
        for (int y = 0; y < 16; ++y)
            samples.append({QPoint(1, y), stripes.colours[y % 4]});
        QTest::newRow("interlaced, rows in place") << makeGif(stripes) << QSize(3, 16) << samples << "";
        stripes.size = QSize(40, 400);
        stripes.row = [](int, int y, quint8 *row) { std::fill(row, row + 40, quint8(y < 200 ? 1 : 2)); };
        QTest::newRow("interlaced, reduced") << makeGif(stripes) << QSize(4, 40) << Samples{{{0, 0}, Blue}, {{3, 19}, Blue}, {{0, 20}, Green}, {{2, 39}, Green}} << "";
    }
    {
        GifPicture holes = halves(QSize(4, 4));
        holes.transparent = 1;
        QTest::newRow("transparent on the background") << makeGif(holes) << QSize(4, 4)
                                                       << Samples{{{0, 0}, Red}, {{3, 3}, Background}} << "";
        QTest::newRow("transparent, averaged") << makeGif(holes) << QSize(1, 1) << Samples{{{0, 0}, mean(Red, Background)}} << "";
    }
    {
        // The first image covers the lower right quarter of the screen; the rest is background.
        GifPicture corner(QSize(4, 4), {Red});
        corner.frame = QRect(2, 2, 2, 2);
        QTest::newRow("image smaller than its screen") << makeGif(corner) << QSize(4, 4)
                                                       << Samples{{{0, 0}, Background}, {{1, 3}, Background}, {{2, 2}, Red}, {{3, 3}, Red}} << "";
        QTest::newRow("image smaller than its screen, averaged") << makeGif(corner) << QSize(2, 2)
                                                                 << Samples{{{0, 0}, Background}, {{1, 0}, Background}, {{1, 1}, Red}} << "";
    }
    {
        GifPicture animated{QSize(8, 8), {Red, Blue}, 3};
        animated.row = [](int frame, int, quint8 *row) { std::fill(row, row + 8, quint8(frame == 0 ? 0 : 1)); };
        QTest::newRow("animated: first frame") << makeGif(animated) << QSize(4, 4) << Samples{{{0, 0}, Red}, {{3, 3}, Red}} << "";
    }
    {
        GifPicture noise{QSize(64, 64), {Red, Blue, Green, White}};
        noise.row = [](int, int y, quint8 *row) {
            for (int x = 0; x < 64; ++x)
                row[x] = quint8((x * 7 + y * 13 + x * y) % 4);
        };
        const QByteArray whole = makeGif(noise);
        QTest::newRow("truncated") << whole.left(whole.size() / 2) << QSize(8, 8) << Samples{}
                                   << "The GIF picture is damaged: its data ends before the picture is complete";
        QTest::newRow("header only") << whole.left(13) << QSize(8, 8) << Samples{}
                                     << "The GIF picture is damaged";
    }
    QTest::newRow("header larger than its data") << withClaimedSize(quarters(), QSize(65535, 65535)) << QSize(193, 193)
                                                 << Samples{} << "The GIF picture is damaged";
    QTest::newRow("no size asked") << quarters() << QSize(0, 5) << Samples{} << "The picture cannot be shown at 0 x 5 pixels";
    QTest::newRow("a target too big to sum") << quarters() << QSize(65535, 65535) << Samples{}
                                             << "The picture cannot be shown at 65535 x 65535 pixels";
    QTest::newRow("text named .gif") << QByteArray("just some notes\n") << QSize(8, 8) << Samples{}
                                     << "The file is not a GIF picture";
}

void TestGifPreview::decode()
{
    QFETCH(QByteArray, gif);
    QFETCH(QSize, target);
    QFETCH(Samples, samples);
    QFETCH(QString, error);
    QVERIFY(!gif.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.gif"));
    QVERIFY(writeFile(path, gif));
    QString why;
    const QImage image = decodeGifScaled(path, target, Background, &why);
    if (!error.isEmpty()) {
        QVERIFY(image.isNull());
        QVERIFY2(why.startsWith(error), qPrintable(why));
        // The chooser's path gives the same message.
        QString chooser;
        QVERIFY(pictures::decode(path, target, Background, &chooser).isNull());
        QCOMPARE(chooser, why);
        return;
    }
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(image.size(), target);
    for (const auto &[at, colour] : samples) {
        const QRgb got = image.pixel(at);
        QVERIFY2(qAbs(qRed(got) - qRed(colour)) <= 1 && qAbs(qGreen(got) - qGreen(colour)) <= 1
                     && qAbs(qBlue(got) - qBlue(colour)) <= 1,
                 qPrintable(QStringLiteral("(%1, %2): %3 instead of %4")
                                .arg(at.x()).arg(at.y()).arg(got, 6, 16).arg(colour, 6, 16)));
    }
}

void TestGifPreview::sizeFromHeader()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("claims.gif"));
    // The header alone says the size: a picture that claims more than it holds still has one.
    QVERIFY(writeFile(path, withClaimedSize(quarters(), QSize(65535, 40000))));
    QString error;
    QCOMPARE(gifSize(path, &error), QSize(65535, 40000));
    QCOMPARE(pictures::size(path, &error), QSize(65535, 40000));
    QVERIFY(!gifSize(dir.filePath(QStringLiteral("missing.gif")), &error).isValid());
    QCOMPARE(error, QStringLiteral("No such file or directory"));
}

void TestGifPreview::cancelStops()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.gif"));
    QVERIFY(writeFile(path, makeGif(halves(QSize(400, 400)))));
    int asked = 0;
    QString error;
    const QImage image = decodeGifScaled(path, QSize(10, 10), Background, &error, [&asked] { return ++asked > 3; });
    QVERIFY(image.isNull());
    QVERIFY(error.isEmpty());
    QCOMPARE(asked, 4); // stopped at once, not at the end of the picture
}

void TestGifPreview::jpegFailuresSayWhy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("no image in the stream") << QByteArray("\xff\xd8\xff\xe0 this is not really a JPEG")
                                            << "The JPEG picture is damaged: its size cannot be read (JPEG datastream contains no image)";
    QTest::newRow("text named .jpg") << QByteArray("notes") << "The file is not a JPEG picture";
}

void TestGifPreview::jpegFailuresSayWhy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.jpg"));
    QVERIFY(writeFile(path, bytes));
    QString why;
    QVERIFY(!pictures::size(path, &why).isValid());
    QCOMPARE(why, error);
}

QTEST_GUILESS_MAIN(TestGifPreview)
#include "tst_gifpreview.moc"
