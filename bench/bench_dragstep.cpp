// Cost of one drag step of a colour bar (value -> box -> table -> swatch -> tag), beside the
// tag build alone; and how the event loop fares while a bar's arrow is held down.
// usage: build/bench/bench_dragstep   (runs on the offscreen platform unless told otherwise)
#include "core/colour/bodytag.h"
#include "gui/mainwindow/colorpanel.h"
#include "fakeservices.h"
#include "gui/mainwindow/frmhtml.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FakeServices services;
    Module1 module;
    frmHtml window(module, services);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.panel->ColorProperty[1]->setChecked(true);
    QScrollBar *bar = window.panel->ScrollColor[0];

    constexpr int Steps = 10000;
    bar->setSliderDown(true);
    QElapsedTimer clock;
    clock.start();
    int v = bar->value();
    int direction = 1;
    for (int i = 0; i < Steps; ++i) {
        if (v + direction > 255 || v + direction < 0)
            direction = -direction;
        bar->setSliderPosition(v += direction);
    }
    const qint64 dragNs = clock.nsecsElapsed();
    bar->setSliderDown(false);

    clock.restart();
    qsizetype sink = 0;
    for (int i = 0; i < Steps; ++i) {
        module.ColorTable.at(1, 0) = qint16(i & 0xFF);
        sink += colour::buildBodyTag(module.ColorTable, QString()).size();
    }
    const qint64 tagNs = clock.nsecsElapsed();

    std::printf("drag step (bar to swatch and tag): %.1f us per step over %d steps\n", dragNs / 1000.0 / Steps, Steps);
    std::printf("baseline, tag build alone:         %.1f us per call over %d calls (%lld)\n", tagNs / 1000.0 / Steps, Steps,
                static_cast<long long>(sink % 10));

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
