// Reading and measuring a big JPEG background as the Readability window's worker and the
// command line's check do. bench/background.sh pairs it with libjpeg's own djpeg at 1/8.
// usage: bench_background make FILE [width height]   writes a photograph-like JPEG (4:2:0)
//        bench_background read FILE                  reads and measures it once, prints ms
#include "core/picture/background.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

// Written row by row: the picture never sits whole in memory.
bool makePicture(const char *path, int width, int height)
{
    FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * 3);
    quint32 noise = 7;
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = int((noise >> 16) % 40);
            row[size_t(x) * 3] = JSAMPLE((x / 47 + y / 31) % 200 + grain);
            row[size_t(x) * 3 + 1] = JSAMPLE(40 + 160 * x / width + grain / 2);
            row[size_t(x) * 3 + 2] = JSAMPLE(200 - 150 * y / height + grain / 3);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 3 && QByteArray(argv[1]) == "make") {
        const int width = argc >= 5 ? std::atoi(argv[3]) : 12000, height = argc >= 5 ? std::atoi(argv[4]) : 9000;
        return makePicture(argv[2], width, height) ? 0 : 1;
    }
    if (argc >= 3 && QByteArray(argv[1]) == "read") {
        QElapsedTimer clock;
        clock.start();
        QString error;
        const auto stats = picture::measureBackground(QFile::decodeName(argv[2]), {255, 255, 255},
                                                      {{0, 0, 0}, {255, 0, 255}, {255, 0, 0}, {0, 0, 255}}, &error);
        if (!stats) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("%.1f ms, %d x %d measured at %d x %d\n", clock.nsecsElapsed() / 1e6, stats->natural.width(),
                    stats->natural.height(), stats->sample.width(), stats->sample.height());
        return 0;
    }
    std::fprintf(stderr, "usage: bench_background make FILE [width height] | read FILE\n");
    return 2;
}
