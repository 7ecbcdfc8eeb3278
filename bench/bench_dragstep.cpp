// Cost of one drag step of a colour bar (value -> box -> table -> swatch -> tag, and the
// Readability window following), painting included, beside a floor measured the same way in
// the same run: a bare scroll bar's setValue, a line edit's setText and a swatch's update().
// The sides alternate round by round; the figures are the ratios of each round.
// Then: reading and measuring a 12000 x 9000 background picture, beside Qt's scaled decode,
// and the event loop while a bar's arrow is held down.
// usage: build/bench/bench_dragstep [rounds] [drag | raw | profile floor|alone|window]
// (offscreen unless told otherwise). "drag": the drag step only; "raw": the drag step only, one
// line of figures per round, for bench/dragstep.sh to pool over processes; "profile": one side
// alone, rounds of it and nothing else, for callgrind or perf.
#include "fakeservices.h"
#include "gui/mainwindow/colorpanel.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/readability/frmreadability.h"
#include "gui/readability/picturesource.h"
#include "gui/platform/pictures.h"
#include "gui/platform/widgets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr int StepsPerRound = 400;

// This thread's processor time in microseconds: on a shared machine it varies far less than
// the clock on the wall.
double cpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

struct Cost
{
    double wall, cpu; // microseconds per step
};

// One round: each step moves the bar one value and lets every window paint.
Cost timeRound(const std::function<void(int)> &step, int &value, int &direction)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = cpuMicroseconds();
    for (int i = 0; i < StepsPerRound; ++i) {
        if (value + direction > 255 || value + direction < 0)
            direction = -direction;
        value += direction;
        step(value);
        QCoreApplication::processEvents();
    }
    return {clock.nsecsElapsed() / 1000.0 / StepsPerRound, (cpuMicroseconds() - cpu) / StepsPerRound};
}

struct Figures
{
    double median, min, max;
};

Figures figures(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// The floor: what any program must do for one step of a bar that shows its value and a colour.
struct Floor
{
    QWidget window;
    QScrollBar *bar = new QScrollBar(Qt::Horizontal, &window);
    QLineEdit *box = new QLineEdit(&window);
    Shape *swatch = new Shape(&window);

    Floor()
    {
        placeAt(bar, 2760, 960, 2772, 252);
        placeAt(box, 5640, 948, 492, 288);
        placeAt(swatch, 2160, 2640, 3972, 1212);
        bar->setRange(0, 255);
        window.resize(twips::px(6270), twips::px(5760));
    }

    void step(int v)
    {
        bar->setValue(v);
        box->setText(QString::number(v));
        swatch->update();
    }
};

// A 12000 x 9000 photograph-like JPEG: smooth shading with fine grain.
QString writeLargePicture(const QString &path)
{
    QImage image(12000, 9000, QImage::Format_Grayscale8);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            line[x] = uchar(((x / 47 + y / 31) % 200) + random.bounded(40));
    }
    return image.save(path, "JPEG", 85) ? path : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(2, atoi(argv[1])) : 12;

    FakeServices services;
    Module1 module;
    frmHtml window(module, services);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.panel->ColorProperty[1]->setChecked(true);
    QScrollBar *bar = window.panel->ScrollColor[0];
    bar->setSliderDown(true);

    Floor floor;
    floor.window.show();
    if (!QTest::qWaitForWindowExposed(&floor.window))
        return 1;

    int value = 0, direction = 1, floorValue = 0, floorDirection = 1;
    auto drag = [&](int v) { bar->setSliderPosition(v); };
    auto bare = [&](int v) { floor.step(v); };
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray();

    if (mode == "profile") {
        const QByteArray side = argc > 3 ? QByteArray(argv[3]) : QByteArrayLiteral("window");
        if (side == "window") {
            window.mnuEditReadability_Click();
            if (!QTest::qWaitForWindowExposed(window.readabilityWindow()))
                return 1;
        }
        for (int r = 0; r < rounds; ++r) {
            const Cost c = side == "floor" ? timeRound(bare, floorValue, floorDirection) : timeRound(drag, value, direction);
            std::printf("%s: %.1f us wall, %.1f us processor\n", side.constData(), c.wall, c.cpu);
        }
        return 0;
    }

    // Warm up both sides, then alternate: the main window alone, the floor, the main window
    // with the Readability window, the floor again.
    for (int i = 0; i < 2; ++i) {
        timeRound(drag, value, direction);
        timeRound(bare, floorValue, floorDirection);
    }
    // Per round: wall and processor time of each side, and the ratios to the floor beside it.
    std::array<QList<double>, 2> floors, alone, withWindow, ratioAlone, ratioWindow;
    for (int r = 0; r < rounds; ++r) {
        if (window.readabilityWindow())
            window.readabilityWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const Cost a = timeRound(drag, value, direction);
        const Cost f1 = timeRound(bare, floorValue, floorDirection);
        window.mnuEditReadability_Click();
        if (!QTest::qWaitForWindowExposed(window.readabilityWindow()))
            return 1;
        const Cost w = timeRound(drag, value, direction);
        const Cost f2 = timeRound(bare, floorValue, floorDirection);
        if (mode == "raw")
            std::printf("round %d wall %.2f %.2f %.2f %.2f processor %.2f %.2f %.2f %.2f\n", r, f1.wall, a.wall, f2.wall,
                        w.wall, f1.cpu, a.cpu, f2.cpu, w.cpu);
        for (int k = 0; k < 2; ++k) {
            auto pick = [k](const Cost &c) { return k == 0 ? c.wall : c.cpu; };
            floors[k] << (pick(f1) + pick(f2)) / 2;
            alone[k] << pick(a);
            withWindow[k] << pick(w);
            ratioAlone[k] << pick(a) / pick(f1);
            ratioWindow[k] << pick(w) / pick(f2);
        }
    }
    bar->setSliderDown(false);

    std::printf("drag step, painting included, %d rounds of %d steps; median (min-max)\n", rounds, StepsPerRound);
    for (int k = 0; k < 2; ++k) {
        const Figures fl = figures(floors[k]), al = figures(alone[k]), wi = figures(withWindow[k]);
        const Figures ra = figures(ratioAlone[k]), rw = figures(ratioWindow[k]);
        std::printf("%s time:\n", k == 0 ? "wall" : "processor");
        std::printf("  floor (bar setValue + box setText + swatch update): %6.1f us (%.1f-%.1f)\n", fl.median, fl.min, fl.max);
        std::printf("  main window:                        %6.1f us (%.1f-%.1f)  ratio %.2f (%.2f-%.2f)\n", al.median, al.min,
                    al.max, ra.median, ra.min, ra.max);
        std::printf("  main window + Readability window:   %6.1f us (%.1f-%.1f)  ratio %.2f (%.2f-%.2f)\n", wi.median, wi.min,
                    wi.max, rw.median, rw.min, rw.max);
    }

    if (mode == "drag" || mode == "raw")
        return 0;

    // Reading and measuring a big background picture, as the Readability window's thread does.
    QTemporaryDir dir;
    const QString big = writeLargePicture(dir.filePath(QStringLiteral("big.jpg")));
    if (big.isEmpty()) {
        std::printf("could not write the large picture\n");
        return 1;
    }
    QList<double> readMs, measureMs;
    colour::Pixels pixels;
    for (int r = 0; r < 5; ++r) {
        QElapsedTimer clock;
        clock.start();
        QString error;
        pixels = readability::readPicture(big, &error);
        readMs << clock.nsecsElapsed() / 1e6;
        clock.restart();
        const QList<colour::PictureContrast> stats =
            colour::pictureContrast(pixels, {255, 255, 255}, {{0, 0, 0}, {255, 0, 255}, {255, 0, 0}, {0, 0, 255}});
        measureMs << clock.nsecsElapsed() / 1e6;
        if (stats.size() != 4)
            return 1;
    }
    const Figures rd = figures(readMs), ms = figures(measureMs);
    std::printf("12000 x 9000 JPEG (%lld KiB) read at %d x %d: %.1f ms (%.1f-%.1f); measured for four colours: %.2f ms (%.2f-%.2f)\n",
                static_cast<long long>(QFileInfo(big).size() / 1024), pixels.width, pixels.height, rd.median, rd.min,
                rd.max, ms.median, ms.min, ms.max);

    // The same, paired with Qt's scaled decode at the same size.
    auto measure = [](const colour::Pixels &p) {
        return colour::pictureContrast(p, {255, 255, 255}, {{0, 0, 0}, {255, 0, 255}, {255, 0, 0}, {0, 0, 255}}).size();
    };
    QList<double> newMs, oldMs, fullRatio;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer clock;
        clock.start();
        QString error;
        if (measure(readability::readPicture(big, &error)) != 4)
            return 1;
        newMs << clock.nsecsElapsed() / 1e6;
        clock.restart();
        QImage image = pictures::decode(big, QSize(pixels.width, pixels.height), qRgb(0, 0, 0), &error);
        image.convertTo(QImage::Format_RGB32);
        colour::Pixels full{image.width(), image.height(), {}};
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                full.argb << (0xFF000000u | image.pixel(x, y));
        if (measure(full) != 4)
            return 1;
        oldMs << clock.nsecsElapsed() / 1e6;
        fullRatio << newMs.back() / oldMs.back();
    }
    const Figures nw = figures(newMs), od = figures(oldMs), fr = figures(fullRatio);
    std::printf("%d rounds, median (min-max)\n", rounds);
    std::printf("  read + measured, as the window does: %6.1f ms (%.1f-%.1f)\n", nw.median, nw.min, nw.max);
    std::printf("  read + measured, Qt's scaled decode: %6.1f ms (%.1f-%.1f)  ratio %.2f (%.2f-%.2f)\n", od.median, od.min,
                od.max, fr.median, fr.min, fr.max);

    // Hold the left arrow of the red bar for one second; a 5 ms timer measures the event loop.
    bar->setValue(255);
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    const QRect arrow = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, bar);
    QElapsedTimer gap;
    qint64 worst = 0;
    int ticks = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        worst = qMax(worst, gap.restart());
        ++ticks;
    });
    gap.start();
    probe.start();
    QTest::mousePress(bar, Qt::LeftButton, {}, arrow.center());
    QTest::qWait(1000);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, arrow.center());
    probe.stop();
    std::printf("arrow held 1 s: bar moved %d steps, event loop ticked %d times, longest gap %lld ms\n",
                255 - bar->value(), ticks, static_cast<long long>(worst));
    return 0;
}
