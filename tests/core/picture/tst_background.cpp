#include "core/colour/contrast.h"
#include "core/picture/areaaverage.h"
#include "core/picture/background.h"
#include "gifwriter.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// libjpeg's own cjpeg makes the pictures and djpeg says what they hold.
bool haveTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("cjpeg")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty();
}

bool run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

// A photograph-like picture: smooth shading, fine noise and hard edges, the same every run.
bool makeJpeg(const QString &path, QSize size, const QStringList &options)
{
    QByteArray ppm = QStringLiteral("P6\n%1 %2\n255\n").arg(size.width()).arg(size.height()).toLatin1();
    quint32 noise = 12345;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = int((noise >> 16) % 24) - 12;
            const bool block = ((x / 37) + (y / 23)) % 5 == 0;
            const int r = 30 + 190 * x / std::max(1, size.width()) + grain;
            const int g = block ? 240 : 200 - 150 * y / std::max(1, size.height()) + grain;
            const int b = 60 + 100 * (x + y) / std::max(1, size.width() + size.height()) - grain;
            ppm.append(char(std::clamp(r, 0, 255))).append(char(std::clamp(g, 0, 255))).append(char(std::clamp(b, 0, 255)));
        }
    }
    const QString source = path + QStringLiteral(".ppm");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(ppm) != ppm.size())
        return false;
    file.close();
    return run(QStringLiteral("cjpeg"), QStringList{QStringLiteral("-quality"), QStringLiteral("88")} + options
                                            + QStringList{QStringLiteral("-outfile"), path, source});
}

// djpeg's decode at 1/denom, as opaque pixels.
colour::Pixels djpeg(const QString &path, int denom)
{
    QByteArray out;
    if (!run(QStringLiteral("djpeg"), {QStringLiteral("-scale"), QStringLiteral("1/%1").arg(denom), path}, &out))
        return {};
    // P6 (colour) or P5 (grey): magic, width, height, maximum, one whitespace, samples.
    const bool grey = out.startsWith("P5");
    qsizetype at = 2;
    int fields[3];
    for (int &field : fields) {
        while (at < out.size() && std::isspace(uchar(out[at])))
            ++at;
        qsizetype end = at;
        while (end < out.size() && std::isdigit(uchar(out[end])))
            ++end;
        field = out.mid(at, end - at).toInt();
        at = end;
    }
    ++at;
    colour::Pixels pixels{fields[0], fields[1], {}};
    const auto *sample = reinterpret_cast<const uchar *>(out.constData() + at);
    for (qsizetype i = 0; i < qsizetype(pixels.width) * pixels.height; ++i) {
        const uchar *p = sample + i * (grey ? 1 : 3);
        pixels.argb << (0xFF000000u | quint32(p[0]) << 16 | quint32(p[grey ? 0 : 1]) << 8 | p[grey ? 0 : 2]);
    }
    return pixels;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The picture with the size in its frame header changed: data for a small picture claiming a huge one.
QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        if (uchar(jpeg[i]) == 0xFF && (uchar(jpeg[i + 1]) == 0xC0 || uchar(jpeg[i + 1]) == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width);
            break;
        }
    }
    return jpeg;
}

} // namespace

class TestBackground : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void jpegAsLibjpegDecodes_data();
    void jpegAsLibjpegDecodes();
    void bigJpegSample();
    void failures_data();
    void failures();
    void gifTransparency();
    void gifReducedWithAlpha_data();
    void gifReducedWithAlpha();
    void statistics_data();
    void statistics();

private:
    QTemporaryDir dir_;
};

void TestBackground::init()
{
    QVERIFY(dir_.isValid());
}

void TestBackground::jpegAsLibjpegDecodes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("options");
    const QString sampling = QStringLiteral("-sample");
    QTest::newRow("4:2:0") << QSize(640, 480) << QStringList{sampling, QStringLiteral("2x2")};
    QTest::newRow("4:2:0, odd size") << QSize(1001, 333) << QStringList{sampling, QStringLiteral("2x2")};
    QTest::newRow("4:2:2") << QSize(517, 260) << QStringList{sampling, QStringLiteral("2x1")};
    QTest::newRow("4:4:4") << QSize(300, 301) << QStringList{sampling, QStringLiteral("1x1")};
    QTest::newRow("grey") << QSize(410, 90) << QStringList{QStringLiteral("-grayscale")};
    QTest::newRow("progressive") << QSize(700, 500) << QStringList{QStringLiteral("-progressive")};
    QTest::newRow("restart markers") << QSize(333, 222) << QStringList{QStringLiteral("-restart"), QStringLiteral("2")};
    QTest::newRow("one pixel") << QSize(1, 1) << QStringList{};
}

// Every scale gives exactly libjpeg's own pixels.
void TestBackground::jpegAsLibjpegDecodes()
{
    QFETCH(QSize, size);
    QFETCH(QStringList, options);
    if (!haveTools())
        QSKIP("cjpeg and djpeg (libjpeg-turbo-progs) are needed");
    const QString path = dir_.filePath(QStringLiteral("p.jpg"));
    QVERIFY(makeJpeg(path, size, options));
    QString error;
    QCOMPARE(picture::pictureSize(path, &error), size);
    for (int denom : {1, 2, 4, 8}) {
        const colour::Pixels ours = picture::decodeJpeg(path, denom, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const colour::Pixels theirs = djpeg(path, denom);
        QCOMPARE(ours.width, theirs.width);
        QCOMPARE(ours.height, theirs.height);
        QVERIFY2(ours.argb == theirs.argb, qPrintable(QStringLiteral("1/%1").arg(denom)));
    }
}

// A big picture is read at 1/8 and the sample is the plain mean of libjpeg's pixels.
void TestBackground::bigJpegSample()
{
    if (!haveTools())
        QSKIP("cjpeg and djpeg (libjpeg-turbo-progs) are needed");
    const QString path = dir_.filePath(QStringLiteral("big.jpeg"));
    QVERIFY(makeJpeg(path, QSize(2400, 1601), {QStringLiteral("-sample"), QStringLiteral("2x2")}));
    QString error;
    const colour::Pixels sample = picture::readBackground(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(QSize(sample.width, sample.height), QSize(256, 170));
    QCOMPARE(picture::sampleSize(QSize(2400, 1601)), QSize(256, 170));
    const colour::Pixels eighth = djpeg(path, 8);
    QCOMPARE(QSize(eighth.width, eighth.height), QSize(300, 201));
    QVERIFY(sample.argb == picture::areaAverage(eighth, 256, 170).argb);

    // A picture too small for 1/8 to fill the sample is read at the scale that does.
    QVERIFY(makeJpeg(path, QSize(900, 500), {}));
    const colour::Pixels middle = picture::readBackground(path, &error);
    QVERIFY(middle.argb == picture::areaAverage(djpeg(path, 2), 256, 142).argb);
}

void TestBackground::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("make"); // how the file is made
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("sizeReadable");
    QTest::newRow("missing") << "none.jpg" << "" << "No such file or directory" << false;
    QTest::newRow("folder") << "folder.gif" << "folder" << "Is a directory" << false;
    QTest::newRow("FIFO") << "pipe.jpg" << "fifo" << "Not a regular file" << false;
    QTest::newRow("empty") << "empty.jpg" << "empty" << "The file is empty" << false;
    QTest::newRow("other kind") << "p.png" << "jpeg" << "Not a JPEG or GIF picture" << false;
    QTest::newRow("GIF named .jpg") << "p.jpg" << "gif" << "The file is not a JPEG picture" << false;
    QTest::newRow("JPEG named .gif") << "p.gif" << "jpeg" << "The file is not a GIF picture" << false;
    QTest::newRow("JPEG cut short") << "cut.jpg" << "cut"
                                    << "The JPEG picture is damaged: its image data cannot be decoded (Premature end of JPEG file)"
                                    << true;
    QTest::newRow("JPEG header cut") << "head.jpg" << "header"
                                     << "The JPEG picture is damaged: its header cannot be read (Premature end of JPEG file)"
                                     << false;
    // A few KiB claiming 60000 x 60000: the decode ends where the data does.
    QTest::newRow("small file, huge claim") << "claim.jpg" << "claim"
                                            << "The JPEG picture is damaged: its image data cannot be decoded (Corrupt JPEG data: premature end of data segment)"
                                            << true;
    // A progressive one would need its coefficients for all of that at once.
    QTest::newRow("progressive, huge claim") << "claim.jpg" << "progressive claim"
                                             << "The JPEG picture is damaged: its image data cannot be decoded (it needs more memory than a background picture may take)"
                                             << true;
    QTest::newRow("GIF cut short") << "cut.gif" << "gif cut"
                                   << "The GIF picture is damaged: its data ends before the picture is complete" << true;
}

void TestBackground::failures()
{
    QFETCH(QString, name);
    QFETCH(QString, make);
    QFETCH(QString, error);
    QFETCH(bool, sizeReadable);
    const QString path = dir_.filePath(name);
    const QString jpeg = dir_.filePath(QStringLiteral("source.jpg"));
    const bool needsJpeg = make.contains(QLatin1String("jpeg")) || make.contains(QLatin1String("cut")) || make.contains(QLatin1String("claim")) || make == QLatin1String("header");
    if (needsJpeg && !make.startsWith(QLatin1String("gif"))) {
        if (!haveTools())
            QSKIP("cjpeg (libjpeg-turbo-progs) is needed");
        QStringList options;
        if (make.startsWith(QLatin1String("progressive")))
            options << QStringLiteral("-progressive");
        QVERIFY(makeJpeg(jpeg, QSize(400, 300), options));
    }
    const QByteArray bytes = readAll(jpeg);
    if (make == QLatin1String("folder"))
        QVERIFY(QDir(dir_.path()).mkdir(name));
    else if (make == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (make == QLatin1String("empty"))
        QVERIFY(writeAll(path, {}));
    else if (make == QLatin1String("jpeg"))
        QVERIFY(writeAll(path, bytes));
    else if (make == QLatin1String("gif"))
        QVERIFY(writeAll(path, makeGif(GifPicture(QSize(20, 20)))));
    else if (make == QLatin1String("cut"))
        QVERIFY(writeAll(path, bytes.left(bytes.size() / 2)));
    else if (make == QLatin1String("header"))
        QVERIFY(writeAll(path, bytes.left(40)));
    else if (make.endsWith(QLatin1String("claim")))
        QVERIFY(writeAll(path, withFrameSize(bytes, 60000, 60000)));
    else if (make == QLatin1String("gif cut")) {
        const QByteArray gif = makeGif(GifPicture(QSize(300, 300), {qRgb(1, 2, 3), qRgb(200, 100, 0)}));
        QVERIFY(writeAll(path, gif.left(gif.size() - 40)));
    }

    QString why;
    const colour::Pixels pixels = picture::readBackground(path, &why);
    QCOMPARE(why, error);
    QCOMPARE(pixels.argb.size(), 0);
    QVERIFY(!picture::measureBackground(path, {}, {colour::Rgb{}}, &why));
    QCOMPARE(why, error);
    QCOMPARE(picture::pictureSize(path, &why).isValid(), sizeReadable);
}

// Transparent colour and an image smaller than its screen: both show the page beneath.
void TestBackground::gifTransparency()
{
    GifPicture gif(QSize(4, 2), {qRgb(10, 20, 30), qRgb(255, 255, 255)});
    gif.transparent = 1;
    gif.frame = QRect(2, 0, 2, 2);
    gif.row = [](int, int y, quint8 *row) {
        row[0] = quint8(y);
        row[1] = 0;
    };
    const QString path = dir_.filePath(QStringLiteral("t.GIF"));
    QVERIFY(writeAll(path, makeGif(gif)));
    QString error;
    const colour::Pixels pixels = picture::readBackground(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(QSize(pixels.width, pixels.height), QSize(4, 2));
    const QList<quint32> expected{0, 0, 0xFF0A141E, 0xFF0A141E, 0, 0, 0, 0xFF0A141E};
    QCOMPARE(pixels.argb, expected);
}

void TestBackground::gifReducedWithAlpha_data()
{
    QTest::addColumn<bool>("interlaced");
    QTest::newRow("plain") << false;
    QTest::newRow("interlaced") << true;
}

// Every other column transparent: each sample pixel is half seen, in the picture's own colour.
void TestBackground::gifReducedWithAlpha()
{
    QFETCH(bool, interlaced);
    GifPicture gif(QSize(1024, 512), {qRgb(200, 40, 60), qRgb(0, 0, 0)}, 1, interlaced);
    gif.transparent = 1;
    gif.row = [](int, int, quint8 *row) {
        for (int x = 0; x < 1024; ++x)
            row[x] = quint8(x % 2);
    };
    const QString path = dir_.filePath(QStringLiteral("stripes.gif"));
    QVERIFY(writeAll(path, makeGif(gif)));
    QString error;
    QCOMPARE(picture::pictureSize(path, &error), QSize(1024, 512));
    const colour::Pixels pixels = picture::readBackground(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(QSize(pixels.width, pixels.height), QSize(256, 128));
    QCOMPARE(pixels.argb, QList<quint32>(256 * 128, 0x80C8283C));
}

void TestBackground::statistics_data()
{
    QTest::addColumn<QList<QRgb>>("colours");
    QTest::addColumn<int>("transparent");
    QTest::addColumn<QRgb>("seen"); // what a browser shows of the picture on a white page
    QTest::newRow("grey picture") << QList<QRgb>{qRgb(0x77, 0x77, 0x77)} << -1 << qRgb(0x77, 0x77, 0x77);
    QTest::newRow("all transparent") << QList<QRgb>{qRgb(0, 0, 0)} << 0 << qRgb(255, 255, 255);
}

// The window and the command line's check give these figures: worst and 95 % per text colour.
void TestBackground::statistics()
{
    QFETCH(QList<QRgb>, colours);
    QFETCH(int, transparent);
    QFETCH(QRgb, seen);
    GifPicture gif(QSize(300, 200), colours);
    gif.transparent = transparent;
    const QString path = dir_.filePath(QStringLiteral("s.gif"));
    QVERIFY(writeAll(path, makeGif(gif)));
    const colour::Rgb white{255, 255, 255}, black{0, 0, 0}, blue{0, 0, 255};
    QString error;
    const std::optional<picture::BackgroundStatistics> stats = picture::measureBackground(path, white, {black, blue}, &error);
    QVERIFY2(stats, qPrintable(error));
    QCOMPARE(stats->natural, QSize(300, 200));
    QCOMPARE(stats->sample, QSize(256, 170));
    QCOMPARE(stats->contrast.size(), 2);
    const colour::Rgb shown{qint16(qRed(seen)), qint16(qGreen(seen)), qint16(qBlue(seen))};
    for (int i = 0; i < 2; ++i) {
        const double expected = colour::contrastRatio(i ? blue : black, shown);
        QCOMPARE(stats->contrast[i].worst, expected);
        QCOMPARE(stats->contrast[i].typical, expected);
    }
}

QTEST_GUILESS_MAIN(TestBackground)
#include "tst_background.moc"
