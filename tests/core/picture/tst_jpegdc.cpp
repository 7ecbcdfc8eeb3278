#include "core/picture/areaaverage.h"
#include "core/picture/jpegdc.h"

#include <QRandomGenerator>
#include <QTest>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

// How a fixture is written with libjpeg.
struct Fixture
{
    int width, height;
    bool colour = false;
    int h = 1, v = 1; // the luma sampling factors; chroma is 1 x 1
    int restart = 0;  // units between restart markers
    bool optimize = false;
    bool progressive = false;
    bool arithmetic = false;
    bool cmyk = false;
    int grain = 24;
};

struct Failure
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Failure *>(info->err)->jump, 1);
}

// Smooth shading with grain, in every channel.
QByteArray content(const Fixture &f, int channels)
{
    QByteArray pixels(qsizetype(f.width) * f.height * channels, Qt::Uninitialized);
    QRandomGenerator random(quint32(f.width * 7919 + f.height));
    char *out = pixels.data();
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            for (int c = 0; c < channels; ++c)
                *out++ = char(30 + 150 * (x * (c + 1) + y * (4 - c)) / (f.width * (c + 1) + f.height * (4 - c))
                              + int(random.bounded(f.grain + 1)));
    return pixels;
}

QByteArray compress(const Fixture &f)
{
    const int channels = f.cmyk ? 4 : f.colour ? 3 : 1;
    const QByteArray pixels = content(f, channels);
    jpeg_compress_struct info;
    Failure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = fail;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return QByteArray();
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(f.width);
    info.image_height = JDIMENSION(f.height);
    info.input_components = channels;
    info.in_color_space = f.cmyk ? JCS_CMYK : f.colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    info.comp_info[0].h_samp_factor = f.h;
    info.comp_info[0].v_samp_factor = f.v;
    for (int c = 1; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.restart_interval = unsigned(f.restart);
    info.optimize_coding = f.optimize;
    info.arith_code = f.arithmetic;
    if (f.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto *row = reinterpret_cast<JSAMPLE *>(const_cast<char *>(pixels.constData()))
                    + qsizetype(info.next_scanline) * f.width * channels;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

// libjpeg's own decode at one eighth, as opaque pixels.
colour::Pixels referenceDecode(const QByteArray &file)
{
    jpeg_decompress_struct info;
    Failure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = fail;
    colour::Pixels picture{0, 0, {}};
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return {0, 0, {}};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(file.constData()), (unsigned long)file.size());
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    picture.width = int(info.output_width);
    picture.height = int(info.output_height);
    const int channels = info.output_components;
    QByteArray row(qsizetype(picture.width) * channels, Qt::Uninitialized);
    while (info.output_scanline < info.output_height) {
        auto *line = reinterpret_cast<JSAMPLE *>(row.data());
        jpeg_read_scanlines(&info, &line, 1);
        for (int x = 0; x < picture.width; ++x) {
            const auto *p = reinterpret_cast<const uchar *>(row.constData()) + x * channels;
            const quint32 r = p[0], g = p[channels > 1 ? 1 : 0], b = p[channels > 1 ? 2 : 0];
            picture.argb << (0xFF000000u | r << 16 | g << 8 | b);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

// The largest difference of one channel between the two pictures.
int largestDifference(const colour::Pixels &a, const colour::Pixels &b)
{
    int largest = 0;
    for (qsizetype i = 0; i < a.argb.size(); ++i)
        for (int shift : {0, 8, 16})
            largest = std::max(largest, std::abs(int((a.argb[i] >> shift) & 0xFF) - int((b.argb[i] >> shift) & 0xFF)));
    return largest;
}

} // namespace

Q_DECLARE_METATYPE(Fixture)
Q_DECLARE_METATYPE(colour::Pixels)

class TestJpegDc : public QObject
{
    Q_OBJECT
private slots:
    void matchesScaledDecode_data();
    void matchesScaledDecode();
    void notHandled_data();
    void notHandled();
    void twoThreadsAsOne_data();
    void twoThreadsAsOne();
    void areaAverage_data();
    void areaAverage();
};

void TestJpegDc::matchesScaledDecode_data()
{
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<int>("tolerance");
    // Grey pictures come out exactly as the reference's; colour ones differ where it uses
    // more than the DC for subsampled chroma.
    QTest::newRow("grey 1 x 1") << Fixture{1, 1} << 0;
    QTest::newRow("grey 7 x 9") << Fixture{7, 9} << 0;
    QTest::newRow("grey 17 x 33") << Fixture{17, 33} << 0;
    QTest::newRow("grey 333 x 251, optimized tables") << Fixture{333, 251, false, 1, 1, 0, true} << 0;
    QTest::newRow("grey 2 x 2 sampling") << Fixture{45, 37, false, 2, 2} << 0;
    QTest::newRow("grey, restart every unit") << Fixture{61, 29, false, 1, 1, 1} << 0;
    QTest::newRow("grey, restart every 7") << Fixture{333, 251, false, 1, 1, 7} << 0;
    QTest::newRow("grey 1001 x 999, restart every 100, optimized") << Fixture{1001, 999, false, 1, 1, 100, true} << 0;
    QTest::newRow("colour 4:4:4 1 x 1") << Fixture{1, 1, true} << 1;
    QTest::newRow("colour 4:4:4 17 x 33") << Fixture{17, 33, true} << 1;
    QTest::newRow("colour 4:2:0 7 x 9, steep") << Fixture{7, 9, true, 2, 2} << 16;
    QTest::newRow("colour 4:2:0 333 x 251, restart every 3") << Fixture{333, 251, true, 2, 2, 3} << 8;
    QTest::newRow("colour 4:2:2 101 x 77, optimized") << Fixture{101, 77, true, 2, 1, 0, true} << 8;
    QTest::newRow("colour 4:2:0 509 x 383, restart every unit, optimized")
        << Fixture{509, 383, true, 2, 2, 1, true} << 8;
}

void TestJpegDc::matchesScaledDecode()
{
    QFETCH(Fixture, fixture);
    QFETCH(int, tolerance);
    const QByteArray file = compress(fixture);
    const colour::Pixels reference = referenceDecode(file);
    QCOMPARE(reference.width, (fixture.width + 7) / 8);
    for (int threads : {1, 2}) {
        const std::optional<colour::Pixels> picture = picture::decodeJpegDc(file, {threads, 0});
        QVERIFY(picture);
        QCOMPARE(picture->width, reference.width);
        QCOMPARE(picture->height, reference.height);
        QCOMPARE(picture->argb.size(), reference.argb.size());
        QVERIFY2(largestDifference(*picture, reference) <= tolerance,
                 qPrintable(QString::number(largestDifference(*picture, reference))));
    }
}

void TestJpegDc::notHandled_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray grey = compress({333, 251});
    const QByteArray restarts = compress({333, 251, true, 2, 2, 4});
    Fixture progressive{64, 48, true};
    progressive.progressive = true;
    Fixture arithmetic{64, 48};
    arithmetic.arithmetic = true;
    Fixture cmyk{64, 48};
    cmyk.cmyk = true;
    QTest::newRow("progressive") << compress(progressive);
    QTest::newRow("arithmetic coding") << compress(arithmetic);
    QTest::newRow("four components") << compress(cmyk);
    QTest::newRow("cut in the data") << grey.left(grey.size() / 2);
    QTest::newRow("cut before the end marker") << grey.left(grey.size() - 2);
    QTest::newRow("cut in the headers") << grey.left(300);
    QTest::newRow("restart marker missing") << QByteArray(restarts).replace(QByteArray("\xFF\xD3", 2), QByteArray("\xFF\x00", 2));
    QTest::newRow("not a JPEG") << QByteArray("GIF89a not at all");
    QByteArray noHeight = grey;
    const qsizetype frame = noHeight.indexOf("\xFF\xC0");
    noHeight[frame + 5] = noHeight[frame + 6] = 0;
    QTest::newRow("height given later") << noHeight;
    QByteArray huge = grey;
    huge[frame + 5] = huge[frame + 6] = huge[frame + 7] = huge[frame + 8] = char(0xFF);
    QTest::newRow("65535 x 65535 in a few KiB") << huge;
}

void TestJpegDc::notHandled()
{
    QFETCH(QByteArray, file);
    QVERIFY(!file.isEmpty());
    for (int threads : {1, 2})
        QVERIFY(!picture::decodeJpegDc(file, {threads, 0}));
}

void TestJpegDc::twoThreadsAsOne_data()
{
    QTest::addColumn<Fixture>("fixture");
    QTest::newRow("grey, no restart markers") << Fixture{600, 400};
    QTest::newRow("colour 4:2:0, no restart markers") << Fixture{600, 400, true, 2, 2};
    QTest::newRow("colour 4:2:2, no restart markers") << Fixture{600, 400, true, 2, 1};
    QTest::newRow("colour 4:4:4, restart every 5") << Fixture{600, 400, true, 1, 1, 5};
}

void TestJpegDc::twoThreadsAsOne()
{
    QFETCH(Fixture, fixture);
    fixture.grain = 120;
    const QByteArray file = compress(fixture);
    picture::JpegDcReport one, two;
    const std::optional<colour::Pixels> alone = picture::decodeJpegDc(file, {1, 0}, &one);
    const std::optional<colour::Pixels> split = picture::decodeJpegDc(file, {2, 0}, &two);
    QVERIFY(alone && split);
    QCOMPARE(one.parts, 1);
    QCOMPARE(two.parts, 2);
    QCOMPARE(split->argb, alone->argb);
    if (!fixture.colour)
        QCOMPARE(largestDifference(*alone, referenceDecode(file)), 0);
}

void TestJpegDc::areaAverage_data()
{
    QTest::addColumn<colour::Pixels>("source");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QList<quint32>>("expected");
    const colour::Pixels row{5, 1, {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF102030}};
    QTest::newRow("same size") << row << 5 << 1 << row.argb;
    // 5 columns into 2: the first takes columns 0-1, the second 2-4; halves round up.
    QTest::newRow("uneven areas") << row << 2 << 1 << QList<quint32>{0xFF000080, 0xFF5A6010};
    const colour::Pixels column{1, 4, {0xFF000000, 0xFF000002, 0xFF0A0000, 0xFF0C0000}};
    QTest::newRow("rows") << column << 1 << 2 << QList<quint32>{0xFF000001, 0xFF0B0000};
}

void TestJpegDc::areaAverage()
{
    QFETCH(colour::Pixels, source);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QList<quint32>, expected);
    const colour::Pixels out = picture::areaAverage(source, width, height);
    QCOMPARE(out.width, width);
    QCOMPARE(out.height, height);
    QCOMPARE(out.argb, expected);
}

QTEST_GUILESS_MAIN(TestJpegDc)
#include "tst_jpegdc.moc"
