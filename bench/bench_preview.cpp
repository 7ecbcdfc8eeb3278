// Time and peak memory to preview one picture as the chooser does: its size from the header,
// then a decode scaled to the preview box.
// usage: bench_preview make FOLDER   writes big.jpg (12000 x 9000), big.gif (4000 x 4000), tiny.gif
//        bench_preview show FILE     prints milliseconds and the process's peak resident memory
#include "core/preview/previewsizing.h"
#include "gifwriter.h"
#include "gui/platform/pictures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("make")) {
        const QDir folder(args[2]);
        QImage photo(12000, 9000, QImage::Format_RGB888);
        QPainter painter(&photo);
        painter.fillRect(photo.rect(), QLinearGradient(0, 0, 12000, 9000));
        for (int i = 0; i < 200; ++i)
            painter.fillRect(QRect((i * 397) % 11000, (i * 211) % 8000, 900, 700), QColor::fromHsv(i * 7 % 360, 200, 220));
        painter.end();
        QImageWriter jpeg(folder.filePath(QStringLiteral("big.jpg")), "jpeg");
        jpeg.setQuality(85);
        QFile gif(folder.filePath(QStringLiteral("big.gif")));
        QFile tiny(folder.filePath(QStringLiteral("tiny.gif")));
        const bool ok = jpeg.write(photo) && gif.open(QIODevice::WriteOnly) && gif.write(solidGif(QSize(4000, 4000))) > 0
            && tiny.open(QIODevice::WriteOnly) && tiny.write(solidGif(QSize(8, 8))) > 0;
        return ok ? 0 : 1;
    }
    if (args.size() != 3 || args[1] != QLatin1String("show")) {
        std::fprintf(stderr, "usage: bench_preview make FOLDER | show FILE\n");
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    QString error;
    const QSize natural = pictures::size(args[2], &error);
    QImage image;
    if (natural.isValid()) {
        const QRectF shown = preview::placement(natural.width() * 15.0f, natural.height() * 15.0f);
        image = pictures::decode(args[2], QSize(qRound(shown.width() / 15), qRound(shown.height() / 15)), &error);
    }
    const qint64 ms = clock.elapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (image.isNull()) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%lld ms, shown %dx%d of %dx%d, peak RSS %ld KiB\n", static_cast<long long>(ms), image.width(),
                image.height(), natural.width(), natural.height(), usage.ru_maxrss);
    return 0;
}
