// Puts a BODY tag into one page as Apply To does (new file beside it, flushed, renamed into
// place), or writes the preview page from it as Preview does. Prints the milliseconds the call
// took (the program is running already when the user asks) and the peak resident memory in KiB.
// usage: bench_apply apply FILE
//        bench_apply preview FILE TARGET
#include "core/html/tagreplace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool apply = argc == 3 && std::strcmp(argv[1], "apply") == 0;
    const bool preview = argc == 4 && std::strcmp(argv[1], "preview") == 0;
    if (!apply && !preview) {
        std::fprintf(stderr, "usage: bench_apply apply FILE | preview FILE TARGET\n");
        return 2;
    }
    const QByteArray tag("<BODY BGCOLOR=\"#FFFFFF\" >");
    const QString page = QString::fromLocal8Bit(argv[2]);
    QElapsedTimer clock;
    clock.start();
    const html::ApplyResult result = apply ? html::applyBodyTag(page, tag)
                                           : html::applyBodyTagToCopy(page, QString::fromLocal8Bit(argv[3]), tag);
    const qint64 ms = clock.elapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (result.outcome != html::ApplyResult::Outcome::Replaced) {
        std::fprintf(stderr, "not replaced: %s\n", qPrintable(result.error));
        return 1;
    }
    std::printf("%lld %ld\n", static_cast<long long>(ms), usage.ru_maxrss);
    return 0;
}
