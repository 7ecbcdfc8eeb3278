// Previewing big pictures as the chooser does, beside Qt's reader decoding them whole.
// usage: bench_preview make FOLDER    writes big.jpg (12000 x 9000), big.gif (8000 x 8000), tiny.gif,
//                                     and arrow/ with twenty 8000 x 8000 GIFs
//        bench_preview show FILE      the chooser's way: size from the header, decode scaled to the box
//        bench_preview full FILE      the baseline: QImageReader, whole picture, allocation limit lifted
//        bench_preview arrow FOLDER   the chooser on FOLDER, arrowing through its files (one key every
//                                     33 ms, a held key), then stepping one file at a time waiting for
//                                     each preview; the longest stall of the window's event loop
// show and full print milliseconds and the process's peak resident memory.
#include "core/preview/previewsizing.h"
#include "fakeservices.h"
#include "gifwriter.h"
#include "gui/dialogs/frmbrowse.h"
#include "gui/platform/pictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <ctime>
#include <sys/resource.h>

namespace {

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A 256-colour picture with gradients, blocks and a dithering-like noise: it compresses about
// as a scanned or dithered GIF does, not as a flat drawing.
QByteArray busyGif(QSize size)
{
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours << QColor::fromHsv(i * 360 / 256, 160 + i % 96, 100 + i % 156).rgb();
    GifPicture picture(size, colours);
    picture.row = [w = size.width()](int, int y, quint8 *row) {
        quint32 noise = quint32(y) * 2654435761u;
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            row[x] = quint8((x / 40 + y / 40 + ((x / 500) ^ (y / 300)) * 16 + ((noise >> 16) & 3)) & 0xFF);
        }
    };
    return makeGif(picture);
}

int make(const QDir &folder)
{
    QImage photo(12000, 9000, QImage::Format_RGB888);
    {
        QPainter painter(&photo);
        painter.fillRect(photo.rect(), QLinearGradient(0, 0, 12000, 9000));
        for (int i = 0; i < 200; ++i)
            painter.fillRect(QRect((i * 397) % 11000, (i * 211) % 8000, 900, 700), QColor::fromHsv(i * 7 % 360, 200, 220));
    }
    QImageWriter jpeg(folder.filePath(QStringLiteral("big.jpg")), "jpeg");
    jpeg.setQuality(85);
    if (!jpeg.write(photo))
        return 1;
    photo = QImage();
    const QByteArray gif = busyGif(QSize(8000, 8000));
    QFile big(folder.filePath(QStringLiteral("big.gif")));
    QFile tiny(folder.filePath(QStringLiteral("tiny.gif")));
    if (gif.isEmpty() || !big.open(QIODevice::WriteOnly) || big.write(gif) != gif.size() || !big.flush() || !tiny.open(QIODevice::WriteOnly)
        || tiny.write(solidGif(QSize(8, 8))) <= 0 || !folder.mkpath(QStringLiteral("arrow")))
        return 1;
    // Hard links where the file system has them: twenty names, one picture's worth of disk.
    for (int i = 0; i < 20; ++i) {
        const QString name = folder.filePath(QStringLiteral("arrow/big%1.gif").arg(i, 2, 10, QLatin1Char('0')));
        std::error_code linked;
        std::filesystem::create_hard_link(big.fileName().toStdString(), name.toStdString(), linked);
        QFile copy(name);
        if (linked && (!copy.open(QIODevice::WriteOnly) || copy.write(gif) != gif.size()))
            return 1;
    }
    return 0;
}

int show(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    QString error;
    const QSize natural = pictures::size(path, &error);
    QImage image;
    if (natural.isValid()) {
        const QRectF shown = preview::placement(natural.width() * 15.0f, natural.height() * 15.0f);
        image = pictures::decode(path, QSize(qRound(shown.width() / 15), qRound(shown.height() / 15)), qRgb(192, 192, 192), &error);
    }
    const qint64 ms = clock.elapsed();
    if (image.isNull()) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%lld ms, shown %dx%d of %dx%d, peak RSS %ld KiB\n", static_cast<long long>(ms), image.width(),
                image.height(), natural.width(), natural.height(), peakKiB());
    return 0;
}

int full(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    QImageReader::setAllocationLimit(0);
    QImageReader reader(path);
    const QImage image = reader.read();
    const qint64 ms = clock.elapsed();
    if (image.isNull()) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(reader.errorString()));
        return 1;
    }
    std::printf("%lld ms, whole %dx%d, peak RSS %ld KiB\n", static_cast<long long>(ms), image.width(), image.height(), peakKiB());
    return 0;
}

int arrow(const QString &folder)
{
    FakeServices services;
    QLineEdit imageName;
    QDir::setCurrent(folder);
    frmBrowse chooser(&imageName, services, nullptr);
    chooser.show();
    if (!QTest::qWaitForWindowExposed(&chooser))
        return 1;
    chooser.File1->setFocus();
    const int files = chooser.File1->count();
    QSignalSpy shown(&chooser, &frmBrowse::previewShown);

    // Two figures between ticks of a 5 ms timer: the wall-clock gap, which a busy machine
    // lengthens too, and the processor time the window's thread spent, which is the program's own.
    QElapsedTimer gap;
    qint64 longest = 0;
    double longestBusy = 0;
    double busyAt = 0;
    const auto threadMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    };
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        longest = qMax(longest, gap.restart());
        const double now = threadMs();
        longestBusy = qMax(longestBusy, now - busyAt);
        busyAt = now;
    });
    const auto measure = [&] {
        longest = 0;
        longestBusy = 0;
        busyAt = threadMs();
        gap.start();
        probe.start();
    };
    QElapsedTimer clock;

    // Baseline: the event loop with nothing to do for three seconds, which shows what the
    // machine's own load does to it.
    measure();
    QTest::qWait(3000);
    probe.stop();
    std::printf("idle for 3 s: longest event-loop stall %lld ms (window thread busy %.1f ms at most between ticks)\n",
                static_cast<long long>(longest), longestBusy);

    // A held arrow key: one step every 33 ms, up and down the list; with the preview off first.
    for (const bool previewOn : {false, true}) {
        chooser.chkPreview->setChecked(previewOn);
        shown.clear();
        const bool downwards = chooser.File1->currentRow() <= 0;
        chooser.File1->setCurrentRow(downwards ? 0 : files - 1);
        measure();
        clock.start();
        for (int i = 1; i < files; ++i) {
            QTest::qWait(33);
            QTest::keyClick(chooser.File1, downwards ? Qt::Key_Down : Qt::Key_Up);
        }
        const QString last = chooser.fullName();
        while (previewOn && !(shown.size() > 0 && shown.last().at(0).toString() == last) && clock.elapsed() < 120000)
            QTest::qWait(5);
        probe.stop();
        std::printf("held arrow through %d files, preview %s: %lld ms, %lld previews shown, longest event-loop stall %lld ms"
                    " (window thread busy %.1f ms at most between ticks)\n",
                    files, previewOn ? "on" : "off", static_cast<long long>(clock.elapsed()),
                    static_cast<long long>(shown.size()), static_cast<long long>(longest), longestBusy);
    }

    // One step at a time, each preview waited for.
    shown.clear();
    measure();
    clock.restart();
    const bool downwards = chooser.File1->currentRow() <= 0;
    for (int i = 1; i < files; ++i) {
        QTest::keyClick(chooser.File1, downwards ? Qt::Key_Down : Qt::Key_Up);
        const qsizetype before = shown.size();
        while (shown.size() == before && clock.elapsed() < 300000)
            QTest::qWait(5);
    }
    probe.stop();
    std::printf("stepping through %d files, each preview waited for: %lld ms per preview, longest event-loop stall %lld ms"
                " (window thread busy %.1f ms at most between ticks)\n",
                files - 1, static_cast<long long>(clock.elapsed() / qMax(1, files - 1)), static_cast<long long>(longest), longestBusy);
    return services.messages.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("make"))
        return make(QDir(args[2]));
    if (args.size() == 3 && args[1] == QLatin1String("show"))
        return show(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("full"))
        return full(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("arrow"))
        return arrow(args[2]);
    std::fprintf(stderr, "usage: bench_preview make FOLDER | show FILE | full FILE | arrow FOLDER\n");
    return 2;
}
