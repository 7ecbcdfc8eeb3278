#include "gui/batch/pagecommands.h"
#include "core/batch/batch.h"
#include "core/batch/pagefinder.h"
#include "core/batch/undostore.h"
#include "core/html/pagecolours.h"
#include "gui/batch/frmreview.h"
#include "gui/batch/worker.h"
#include "gui/platform/services.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <atomic>

PageCommands::PageCommands(QWidget *owner, Services &services)
    : pageWriter(&batch::standardWriter), owner_(owner), services_(services), undo_(std::make_unique<batch::UndoStore>())
{
}

PageCommands::~PageCommands() = default;

html::ApplyResult PageCommands::applyOne(const QString &path, const QString &tag, bool preview,
                                         const QString &currentFile, bool *cancelled)
{
    // The page is written off the window's thread; this waits for it, so the order of effects
    // stays that of a plain call. Only a real Apply can be undone, never a preview.
    const QByteArray tagLine = html::asciiWithReferences(tag);
    html::ApplyResult result{html::ApplyResult::Outcome::Failed, QString()};
    WorkProgress progress;
    progress.totalPages = 1;
    const qint64 size = QFileInfo(path).size();
    progress.totalBytes = size;
    // Cancel abandons the new page while it is being written; the page stays as it was.
    std::atomic<bool> cancelRequested = false;
    *cancelled = false;
    if (!preview)
        progress.cancel = [&cancelRequested] { cancelRequested = true; };
    // Copying and hashing a big page takes as long as writing it: all of it off the thread.
    runOffThread(owner_, QStringLiteral("Apply BODY Settings"), progress, [&] {
        if (preview) {
            // A preview page is written straight from the user's page, which is only read.
            result = html::applyBodyTagToCopy(currentFile, path, tagLine);
            return;
        }
        undo_->begin();
        if (!undo_->keep(path).isEmpty())
            undo_->clear(); // no copy, so the last level would restore the wrong pages
        html::PageRewrite page = html::PageRewrite::prepare(path, tagLine, [&](qint64 done) {
            progress.bytes = std::min(done, size);
            return !cancelRequested.load();
        });
        *cancelled = page.cancelled();
        result = page.outcome() == html::ApplyResult::Outcome::Replaced ? page.commit()
                                                                        : html::ApplyResult{page.outcome(), page.error()};
        if (result.outcome == html::ApplyResult::Outcome::Replaced)
            undo_->written(path);
        else
            undo_->forget(path);
        undo_->finish();
    }, progressDelayMs);
    return result;
}

void PageCommands::applyToPages(const QStringList &paths, const QString &tag)
{
    const QString caption = QStringLiteral("Apply BODY Settings");

    // Finding and reading the pages may take a while too.
    std::vector<batch::PagePlan> pages;
    {
        std::atomic<bool> stop = false;
        WorkProgress progress;
        progress.cancel = [&stop] { stop = true; };
        runOffThread(owner_, QStringLiteral("Reading Pages"), progress, [&] {
            batch::findPages(paths, [&](const batch::FoundPage &page) {
                if (stop)
                    return;
                pages.push_back(batch::surveyPage(page.path, page.problem, page.followLink));
                progress.totalPages = ++progress.pages + 1;
                progress.bytes += pages.back().size;
                progress.totalBytes = progress.bytes.load();
            });
        }, progressDelayMs);
        if (stop)
            return;
    }
    if (pages.empty()) {
        services_.messageBox(owner_, QStringLiteral("No pages (.htm or .html files) were found in %1.").arg(paths.join(QStringLiteral(", "))),
                             caption, Services::Icon::Exclamation);
        return;
    }

    frmReview review(std::move(pages), tag, owner_);
    if (!services_.runDialog(review))
        return;

    QStringList notChanged;
    qint64 changed = 0;
    WorkProgress progress;
    for (const batch::PagePlan &page : review.model().pages()) {
        ++progress.totalPages;
        progress.totalBytes += page.size;
    }
    batch::Options options;
    options.tagLine = html::asciiWithReferences(tag);
    options.undo = undo_.get();
    options.groupSize = 128; // pages are counted as they go in place: small groups keep the bar moving
    const std::unique_ptr<batch::PageWriter> writer = pageWriter();
    batch::Batch run(*writer, options);
    progress.cancel = [&run] { run.cancel(); };
    run.onResult = [&](const batch::PageResult &result) {
        if (result.status == batch::PageResult::Status::Changed)
            ++changed;
        else
            notChanged.append(QStringLiteral("%1: %2").arg(result.path, result.reason));
    };
    run.onProgress = [&progress](qint64 pages, qint64 bytes) {
        progress.pages = pages;
        progress.bytes = bytes;
    };
    runOffThread(owner_, caption, progress, [&] {
        for (const batch::PagePlan &page : review.model().pages())
            run.add(page);
        run.finish();
    }, progressDelayMs);

    const QLocale locale;
    QString text = QStringLiteral("%1 of %2 pages changed.").arg(locale.toString(changed), locale.toString(progress.totalPages));
    if (!notChanged.isEmpty())
        text += QStringLiteral("\n%1 not changed:\n%2").arg(locale.toString(notChanged.size()), notChanged.mid(0, 10).join(u'\n'));
    if (notChanged.size() > 10)
        text += QStringLiteral("\n... (all of them under Show Details)");
    services_.report(owner_, text, notChanged.join(u'\n'), caption,
                     notChanged.isEmpty() ? Services::Icon::None : Services::Icon::Exclamation);
}

bool PageCommands::canUndo() const
{
    return undo_->canUndo();
}

void PageCommands::undo()
{
    if (!undo_->canUndo())
        return;
    batch::UndoStore::Result result;
    WorkProgress progress;
    progress.totalPages = undo_->pages().size();
    runOffThread(owner_, QStringLiteral("Undo Apply"), progress, [&] { result = undo_->undo(); }, progressDelayMs);
    if (result.notRestored.isEmpty())
        return;
    QStringList lines;
    for (const auto &[page, reason] : std::as_const(result.notRestored))
        lines.append(QStringLiteral("%1: %2").arg(page, reason));
    services_.report(owner_,
                     QStringLiteral("%1 pages restored. Not restored:\n%2")
                         .arg(QLocale().toString(result.restored.size()), lines.mid(0, 10).join(u'\n')),
                     lines.join(u'\n'), QStringLiteral("Undo Apply"), Services::Icon::Exclamation);
}

void PageCommands::clear()
{
    undo_->clear();
}
