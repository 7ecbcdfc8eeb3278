// The window's Apply To Folder and Undo Apply over a folder, as the user runs them: the real
// page commands (finding and reading the pages, the review, the batch on the worker with its
// progress window, the summary), the fake services answering for the user, Qt offscreen.
// A 10 ms timer on the window's thread measures how long the event loop waits at most.
// Prints one line per command: "apply MS stall MS" and "undo MS stall MS" (bench/window.sh
// pairs them with the command line and with cp).
// usage: build/bench/bench_window FOLDER COLOUR [apply|both]
#include "fakeservices.h"
#include "core/colour/bodytag.h"
#include "core/colour/colortable.h"
#include "gui/batch/pagecommands.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

// Largest gap between two ticks of a 10 ms timer since the last reset.
class StallMeter
{
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
        timer_.start(10);
        clock_.start();
    }
    void reset()
    {
        largest_ = 0;
        last_ = clock_.elapsed();
    }
    qint64 largest()
    {
        tick(); // the gap up to now counts too
        return largest_;
    }

private:
    void tick()
    {
        const qint64 now = clock_.elapsed();
        largest_ = std::max(largest_, now - last_);
        last_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 largest_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: bench_window FOLDER COLOUR [apply|both]\n");
        return 2;
    }
    const QString folder = arguments[1];
    const QColor background(arguments[2]);
    const bool undoToo = arguments.value(3, QStringLiteral("both")) == QStringLiteral("both");

    colour::ColorTable table = colour::defaultTable();
    table.at(colour::Background, colour::Red) = qint16(background.red());
    table.at(colour::Background, colour::Green) = qint16(background.green());
    table.at(colour::Background, colour::Blue) = qint16(background.blue());
    const QString tag = colour::buildBodyTag(table, QString());

    QWidget window;
    window.show();
    FakeServices services;
    PageCommands commands(&window, services);
    StallMeter meter;
    // Let the window settle before the clock starts.
    QTimer::singleShot(50, &app, [&] {
        services.dialogAnswers.enqueue(true); // the review: Apply
        QElapsedTimer clock;
        qint64 reviewAt = 0;
        services.onDialog = [&](QDialog &) { reviewAt = clock.elapsed(); };
        meter.reset();
        clock.start();
        commands.applyToPages({folder}, tag);
        const qint64 applied = clock.elapsed();
        std::printf("apply %lld stall %lld review-at %lld\n", applied, meter.largest(), reviewAt);
        if (services.messages.isEmpty() || !services.messages.last().text.contains(QStringLiteral(" pages changed")))
            std::fprintf(stderr, "no summary after the Apply\n");
        else
            std::fprintf(stderr, "%s\n", qPrintable(services.messages.last().text.section(u'\n', 0, 0)));
        if (undoToo) {
            services.questionAnswers.enqueue(0); // Restore
            const qsizetype before = services.messages.size();
            meter.reset();
            clock.restart();
            commands.undo();
            const qint64 undone = clock.elapsed();
            std::printf("undo %lld stall %lld\n", undone, meter.largest());
            if (services.messages.size() > before)
                std::fprintf(stderr, "%s\n", qPrintable(services.messages.last().text.section(u'\n', 0, 1)));
        }
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}
