#include "gui/batch/pagecommands.h"
#include "core/batch/batch.h"
#include "core/batch/pagefinder.h"
#include "core/batch/undostore.h"
#include "core/platform/fsname.h"
#include "core/html/pagecolours.h"
#include "gui/batch/frmreview.h"
#include "gui/batch/worker.h"
#include "gui/platform/services.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <atomic>

namespace {

// Counts a page as done once it is written beside its page, ahead of its group taking its
// place, so that the bar moves while a big group is written. Its writes and the batch's results
// come on the same thread, the batch's.
class CountingWriter final : public batch::PageWriter
{
public:
    CountingWriter(batch::PageWriter &inner, WorkProgress &progress) : inner_(inner), progress_(progress) {}

    Prepared prepare(const QString &path, const QByteArray &tagLine) override { return prepare(path, tagLine, false); }
    Prepared prepare(const QString &path, const QByteArray &tagLine, bool followLink) override
    {
        Prepared prepared = inner_.prepare(path, tagLine, followLink);
        const qint64 size = sizes.value(path);
        ahead_.insert(path, size);
        aheadPages_ += 1;
        aheadBytes_ += size;
        show();
        return prepared;
    }
    bool groupsFlushes() const override { return inner_.groupsFlushes(); }

    // The batch settled the page: it counts among the settled ones now.
    void settled(const QString &path)
    {
        if (const auto page = ahead_.constFind(path); page != ahead_.cend()) {
            aheadPages_ -= 1;
            aheadBytes_ -= *page;
            ahead_.erase(page);
        }
    }
    // The pages and bytes the batch has settled so far.
    void done(qint64 pages, qint64 bytes)
    {
        settledPages_ = pages;
        settledBytes_ = bytes;
        show();
    }

    QHash<QString, qint64> sizes; // of the pages to write

private:
    void show()
    {
        progress_.pages = settledPages_ + aheadPages_;
        progress_.bytes = settledBytes_ + aheadBytes_;
    }

    batch::PageWriter &inner_;
    WorkProgress &progress_;
    QHash<QString, qint64> ahead_;
    qint64 aheadPages_ = 0, aheadBytes_ = 0, settledPages_ = 0, settledBytes_ = 0;
};

} // namespace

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
        html::PageRewrite page = html::PageRewrite::prepare(path, tagLine, [&](qint64 done) {
            progress.bytes = std::min(done, size);
            return !cancelRequested.load();
        });
        *cancelled = page.cancelled();
        // As the command line keeps them: the old bytes of a patch, the old file itself where it is replaced.
        const auto &patch = page.patch();
        if (page.outcome() == html::ApplyResult::Outcome::Replaced
            && !(patch ? undo_->keepBytes(path, patch->offset, patch->oldBytes, patch->newBytes)
                       : undo_->keep(path, page.replacesFile()))
                    .isEmpty())
            undo_->clear(); // no copy, so the last level would restore the wrong pages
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

    const QByteArray tagLine = html::asciiWithReferences(tag);

    // Finding and reading the pages may take a while too.
    std::vector<batch::PagePlan> pages;
    std::vector<batch::PassedOver> passedOver;
    {
        std::atomic<bool> stop = false;
        WorkProgress progress;
        progress.cancel = [&stop] { stop = true; };
        runOffThread(owner_, QStringLiteral("Reading Pages"), progress, [&] {
            batch::findPages(paths, [&](const batch::FoundPage &page) {
                if (stop)
                    return;
                pages.push_back(batch::surveyPage(page.path, page.problem, page.followLink, tagLine));
                progress.totalPages = ++progress.pages + 1;
                progress.bytes += pages.back().size;
                progress.totalBytes = progress.bytes.load();
            }, {}, [&passedOver](const batch::PassedOver &folder) { passedOver.push_back(folder); });
        }, progressDelayMs);
        if (stop)
            return;
    }
    if (pages.empty()) {
        QString text = QStringLiteral("No pages (.htm or .html files) were found in %1.").arg(paths.join(QStringLiteral(", ")));
        if (!passedOver.empty()) {
            const QLocale locale;
            QStringList names;
            for (size_t i = 0; i < std::min<size_t>(passedOver.size(), 10); ++i)
                names.append(QStringLiteral("%1: %2").arg(fsname::display(passedOver[i].path), passedOver[i].reason));
            if (passedOver.size() > 10)
                names.append(QStringLiteral("... and %1 more").arg(locale.toString(qsizetype(passedOver.size() - 10))));
            text += QStringLiteral("\n\nPassed over:\n%1").arg(names.join(u'\n'));
        }
        services_.messageBox(owner_, text, caption, Services::Icon::Exclamation);
        return;
    }

    frmReview review(std::move(pages), tag, owner_);
    review.showPassedOver(passedOver);
    if (!services_.runDialog(review))
        return;

    QStringList notChanged;
    qint64 changed = 0;
    WorkProgress progress;
    // The pages the user left out are not part of the run.
    std::vector<const batch::PagePlan *> chosen;
    for (size_t i = 0; i < review.model().pages().size(); ++i)
        if (review.model().chosen(i) || !review.model().pages()[i].ready())
            chosen.push_back(&review.model().pages()[i]);
    for (const batch::PagePlan *page : chosen) {
        ++progress.totalPages;
        progress.totalBytes += page->size;
    }
    batch::Options options;
    options.tagLine = tagLine;
    options.undo = undo_.get();
    // Groups as big as the command line's: as few flushes of the file system as it makes.
    const std::unique_ptr<batch::PageWriter> standard = pageWriter();
    CountingWriter writer(*standard, progress);
    for (const batch::PagePlan *page : chosen)
        writer.sizes.insert(page->path, page->size);
    batch::Batch run(writer, options);
    progress.cancel = [&run] { run.cancel(); };
    run.onResult = [&](const batch::PageResult &result) {
        writer.settled(result.path);
        if (result.status == batch::PageResult::Status::Changed)
            ++changed;
        else
            notChanged.append(QStringLiteral("%1: %2").arg(fsname::display(result.path), result.reason));
    };
    run.onProgress = [&writer](qint64 pages, qint64 bytes) { writer.done(pages, bytes); };
    runOffThread(owner_, caption, progress, [&] {
        for (const batch::PagePlan *page : chosen)
            run.add(*page);
        run.finish();
    }, progressDelayMs);

    const QLocale locale;
    QString text = QStringLiteral("%1 of %2 pages changed.").arg(locale.toString(changed), locale.toString(progress.totalPages));
    if (!notChanged.isEmpty())
        text += QStringLiteral("\n%1 not changed:\n%2").arg(locale.toString(notChanged.size()), notChanged.mid(0, 10).join(u'\n'));
    if (notChanged.size() > 10)
        text += QStringLiteral("\n... (all of them under Show Details)");
    if (changed > 0)
        text += QStringLiteral("\n\nEdit > Undo Apply.. puts the changed pages back as they were.");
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
    const QString caption = QStringLiteral("Undo Apply");
    const QLocale locale;
    // Putting pages back is never a single key: say which and ask.
    const QStringList pages = undo_->pages();
    QString text = QStringLiteral("Put back %1 as it was before the last Apply?\n\n%2")
                       .arg(pages.size() == 1 ? QStringLiteral("this page")
                                              : QStringLiteral("these %1 pages").arg(locale.toString(pages.size())),
                            pages.mid(0, 10).join(u'\n'));
    if (pages.size() > 10)
        text += QStringLiteral("\n... and %1 more").arg(locale.toString(pages.size() - 10));
    text += QStringLiteral("\n\nA page changed since the Apply is left as it is.");
    enum { Restore, Cancel };
    if (services_.question(owner_, text, caption, {QStringLiteral("&Restore"), QStringLiteral("Cancel")}, Cancel, Cancel)
        != Restore)
        return;

    batch::UndoStore::Result result;
    std::atomic<bool> stop = false;
    WorkProgress progress;
    progress.totalPages = pages.size();
    progress.cancel = [&stop] { stop = true; };
    runOffThread(owner_, caption, progress, [&] {
        result = undo_->undo([&progress](qint64 done, qint64 total) {
            progress.totalPages = total;
            progress.pages = done;
        }, &stop);
    }, progressDelayMs);

    QStringList lines;
    for (const auto &[page, reason] : std::as_const(result.notRestored))
        lines.append(QStringLiteral("%1: %2").arg(page, reason));
    if (lines.isEmpty() && !result.cancelled)
        return;
    QString summary = QStringLiteral("%1 of %2 pages restored.").arg(locale.toString(result.restored.size()),
                                                                     locale.toString(pages.size()));
    if (result.cancelled)
        summary += QStringLiteral(" Stopped: Undo Apply can put back the rest.");
    if (!lines.isEmpty())
        summary += QStringLiteral("\nNot restored:\n%1").arg(lines.mid(0, 10).join(u'\n'));
    services_.report(owner_, summary, lines.join(u'\n'), caption, Services::Icon::Exclamation);
}

void PageCommands::clear()
{
    undo_->clear();
}
