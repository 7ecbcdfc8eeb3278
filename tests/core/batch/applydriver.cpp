// A small program over the batch core, run by the tests as a child process so that it can be
// killed, limited or given failing flushes:
//   applydriver recover
//   applydriver apply TAG PATH...      (recovers first, keeps a command-line undo record)
//   applydriver undo
// Prints one line per page or fact; exit 0 when every page was changed or restored.
#include "core/batch/batch.h"
#include "core/batch/journal.h"
#include "core/batch/pagefinder.h"
#include "core/batch/undostore.h"
#include "core/platform/fsname.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(fsname::decode(argv[i]));
    const QString command = arguments.value(0);
    for (const QString &line : journal::recover().lines())
        say(QStringLiteral("recovery: ") + line);
    if (command == u"recover")
        return 0;
    if (command == u"undo") {
        batch::UndoStore store(batch::UndoOwner::CommandLine);
        QString error;
        if (!store.loadLast(&error)) {
            say(QStringLiteral("error: ") + error);
            return 2;
        }
        const batch::UndoStore::Result result = store.undo();
        for (const QString &page : result.restored)
            say(QStringLiteral("restored: ") + fsname::display(page));
        for (const auto &[page, why] : result.notRestored)
            say(QStringLiteral("left: %1: %2").arg(fsname::display(page), why));
        return result.notRestored.isEmpty() ? 0 : 1;
    }
    if (command != u"apply" || arguments.size() < 3)
        return 2;
    batch::UndoStore undo(batch::UndoOwner::CommandLine);
    batch::Options options;
    options.tagLine = fsname::encode(arguments[1]);
    options.undo = &undo;
    const std::unique_ptr<batch::PageWriter> writer = batch::standardWriter();
    batch::Batch run(*writer, options);
    run.onResult = [](const batch::PageResult &result) {
        using Status = batch::PageResult::Status;
        const QString page = fsname::display(result.path);
        switch (result.status) {
        case Status::Changed: say(QStringLiteral("changed: ") + page); break;
        case Status::WouldChange: break;
        case Status::Skipped: say(QStringLiteral("skipped: %1: %2").arg(page, result.reason)); break;
        case Status::Failed: say(QStringLiteral("failed: %1: %2").arg(page, result.reason)); break;
        case Status::Cancelled: say(QStringLiteral("cancelled: ") + page); break;
        }
    };
    batch::findPages(arguments.mid(2), [&run](const batch::FoundPage &page) { run.add(page.path, page.problem, page.followLink); },
                     [](const QString &file) { say(QStringLiteral("removed: ") + fsname::display(file)); });
    run.finish();
    return run.counts().notChanged == 0 ? 0 : 1;
}
