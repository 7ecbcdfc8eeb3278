// Applies a BODY tag to one file and prints the time taken and the peak resident memory.
// usage: bench_apply FILE
#include "core/html/tagreplace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_apply FILE\n");
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    const html::ApplyResult result = html::applyBodyTag(QString::fromLocal8Bit(argv[1]), "<BODY BGCOLOR=\"#FFFFFF\" >");
    const qint64 ms = clock.elapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (result.outcome != html::ApplyResult::Outcome::Replaced) {
        std::fprintf(stderr, "not replaced: %s\n", qPrintable(result.error));
        return 1;
    }
    std::printf("%lld ms, peak RSS %ld KiB\n", static_cast<long long>(ms), usage.ru_maxrss);
    return 0;
}
