// The window's Apply To Folder and Undo Apply over a folder, as the user runs them: the main
// window's page commands (finding and reading the pages, the review, the batch on the worker
// with its progress window, the summary), the fake services answering for the user, offscreen.
// A 10 ms timer on the window's thread measures how long the event loop waits at most.
// Prints one line per command, "apply MS stall MS busy MS review-at MS" and "undo MS stall MS
// busy MS", which bench/window.sh pairs with the command line and with cp.
// usage: build/bench/bench_window FOLDER COLOUR [apply|both|idle MS]
#include "fakeservices.h"
#include "core/colour/bodytag.h"
#include "core/colour/colortable.h"
#include "gui/batch/pagecommands.h"
#include "gui/mainwindow/frmhtml.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <ctime>

namespace {

// This thread's processor time in ms.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// How long this thread has waited for a processor while ready to run, in ms (the scheduler's
// own count); 0 where the kernel keeps none.
double waitedMs()
{
    static const QByteArray name = "/proc/thread-self/schedstat";
    FILE *file = std::fopen(name.constData(), "r");
    if (!file)
        return 0;
    unsigned long long running = 0, waiting = 0;
    const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
    std::fclose(file);
    return read == 2 ? waiting / 1e6 : 0;
}

// Largest gap between two ticks of a 10 ms timer since the last reset, and the most processor
// time the window's thread spent between two ticks: on a busy machine a gap may be time spent
// waiting for a processor, not work of ours.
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
        busiest_ = 0;
        lastCpu_ = cpuMs();
        lastWaited_ = waitedMs();
        waitedInLargest_ = 0;
        last_ = start_ = largestAt_ = clock_.elapsed();
    }
    qint64 largest()
    {
        tick(); // the gap up to now counts too
        return largest_;
    }
    qint64 busiest() const { return qint64(busiest_ + 0.5); }
    // Of the largest gap, the time spent waiting for a processor.
    qint64 waitedInLargest() const { return qint64(waitedInLargest_ + 0.5); }
    // When the largest gap ended, in ms since the reset.
    qint64 largestAt() const { return largestAt_ - start_; }

private:
    void tick()
    {
        const qint64 now = clock_.elapsed();
        const double cpu = cpuMs();
        busiest_ = std::max(busiest_, cpu - lastCpu_);
        lastCpu_ = cpu;
        const double waited = waitedMs();
        const double waitedHere = waited - lastWaited_;
        lastWaited_ = waited;
        if (now - last_ > largest_) {
            largest_ = now - last_;
            largestAt_ = now;
            waitedInLargest_ = waitedHere;
        }
        last_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 largest_ = 0;
    qint64 start_ = 0;
    qint64 largestAt_ = 0;
    double lastCpu_ = 0;
    double busiest_ = 0;
    double lastWaited_ = 0;
    double waitedInLargest_ = 0;
};

// Watches the window's thread from beside it: when the thread has not ticked for 60 ms, notes
// where it is (its state and kernel stack), to tell work of ours from waiting on the system.
class Watchdog
{
public:
    explicit Watchdog(pid_t thread) : thread_(thread), watcher_([this] { watch(); }) {}
    ~Watchdog()
    {
        stop_ = true;
        watcher_.join();
    }
    void tick() { lastTick_ = now(); }
    QStringList notes() const
    {
        std::lock_guard lock(mutex_);
        return notes_;
    }

private:
    static qint64 now()
    {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return t.tv_sec * 1000 + t.tv_nsec / 1000000;
    }
    static QString read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).simplified() : QString();
    }
    void watch()
    {
        qint64 noted = 0;
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const qint64 last = lastTick_;
            if (last == 0 || now() - last < 60 || noted == last)
                continue;
            noted = last;
            const QString task = QStringLiteral("/proc/self/task/%1/").arg(thread_);
            const QStringList stat = read(task + QStringLiteral("stat")).section(u')', 1).split(u' ', Qt::SkipEmptyParts);
            std::lock_guard lock(mutex_);
            notes_.append(QStringLiteral("%1 ms without a tick: state %2, %3").arg(now() - last).arg(stat.value(0),
                                                                                                      read(task + QStringLiteral("stack"))));
        }
    }

    const pid_t thread_;
    std::atomic<qint64> lastTick_ = 0;
    std::atomic<bool> stop_ = false;
    mutable std::mutex mutex_;
    QStringList notes_;
    std::thread watcher_;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: bench_window FOLDER COLOUR [apply|both|idle MS]\n");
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

    // The real main window, shown and painted, as the user has it before any Apply.
    FakeServices services;
    Module1 module;
    // On the heap, as the program has it: the window deletes itself when it closes.
    QPointer<frmHtml> window = new frmHtml(module, services);
    window->show();
    PageCommands &commands = *window->pages;
    StallMeter meter;
    // WATCH=1: where the window's thread is whenever it misses its ticks.
    std::unique_ptr<Watchdog> watchdog;
    QTimer watchTicks;
    if (qEnvironmentVariableIsSet("WATCH")) {
        watchdog = std::make_unique<Watchdog>(gettid());
        QObject::connect(&watchTicks, &QTimer::timeout, &app, [&watchdog] { watchdog->tick(); });
        watchTicks.start(10);
    }
    // idle MS: only the timer, for MS ms, while the script copies pages beside it: the waits
    // that the machine alone causes.
    if (arguments.value(3) == QStringLiteral("idle")) {
        QTimer::singleShot(50, &app, [&] {
            meter.reset();
            QTimer::singleShot(arguments.value(4, QStringLiteral("3000")).toInt(), &app, [&] {
                std::printf("idle stall %lld busy %lld\n", meter.largest(), meter.busiest());
                std::fflush(stdout);
                app.quit();
            });
        });
        const int status = app.exec();
        delete window;
        return status;
    }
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
        const qint64 applyStall = meter.largest();
        std::printf("apply %lld stall %lld busy %lld review-at %lld\n", applied, applyStall, meter.busiest(), reviewAt);
        std::fprintf(stderr, "apply: longest wait ended at %lld ms, %lld ms of it waiting for a processor\n",
                     meter.largestAt(), meter.waitedInLargest());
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
            const qint64 undoStall = meter.largest();
            std::printf("undo %lld stall %lld busy %lld\n", undone, undoStall, meter.busiest());
            std::fprintf(stderr, "undo: longest wait ended at %lld ms, %lld ms of it waiting for a processor\n",
                         meter.largestAt(), meter.waitedInLargest());
            if (services.messages.size() > before)
                std::fprintf(stderr, "%s\n", qPrintable(services.messages.last().text.section(u'\n', 0, 1)));
        }
        if (watchdog)
            for (const QString &note : watchdog->notes())
                std::fprintf(stderr, "%s\n", qPrintable(note));
        std::fflush(stdout);
        app.quit();
    });
    const int status = app.exec();
    delete window;
    return status;
}
