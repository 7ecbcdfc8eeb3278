#pragma once

#include "core/batch/backup.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace batch {

class UndoStore;

// What a page holds before anything is written: the tag that would be replaced, or why the
// page will be skipped.
struct PagePlan
{
    QString path;        // names as bytes (fsname.h)
    qint64 size = 0;
    QString oldTag;      // shortened for showing
    QString newTag;      // the tag the page will get, when a tag was given
    QString skipReason;  // empty when the page can be changed
    bool followLink = false; // named by the user: a symbolic link is followed; found in a folder: never

    bool ready() const { return skipReason.isEmpty(); }
};

// Reads the page as far as its BODY tag. problem is a reason already known (from findPages).
// With tagLine, newTag tells what the page's tag will be (it keeps the old tag's other attributes).
PagePlan surveyPage(const QString &path, const QString &problem = QString(), bool followLink = false,
                    const QByteArray &tagLine = {});

// A page written beside the old one and not yet in its place.
class PendingPage
{
public:
    virtual ~PendingPage() = default;
    // True when the page is already in place (writers without a second phase).
    virtual bool inPlace() const { return false; }
    // Steps before the flush, for pages changed where they stand: record() the change in the
    // journal (the batch then flushes the journal once for the group), write() it.
    virtual QString record() { return QString(); }
    // True when record() put a change into the journal, which must then reach the disk.
    virtual bool recorded() const { return false; }
    virtual QString write() { return QString(); }
    // Puts what the page needs on the disk by itself (few pages: cheaper than flushing the
    // whole file system, and it never waits for other programs' data).
    virtual QString flush() { return QString(); }
    // The batch has flushed the file systems since the page was prepared.
    virtual void flushed() {}
    // Before commit(): a path that reads the page's new content, when it is in a file of its own.
    virtual QString newContent() const { return QString(); }
    // A page written where it stands calls hook during commit(), once its new content is on the
    // disk and before its change is marked done.
    virtual void whenWritten(std::function<void()> hook) { Q_UNUSED(hook); }
    // Puts the new page in place of the old; gives what went wrong.
    virtual QString commit() = 0;
    // Drops the new page; the old one stays as it was.
    virtual void abandon() = 0;
};

// Writes one page: the seam between the batch and the tag replacement.
class PageWriter
{
public:
    enum class Outcome { Ready, NotFound, Failed };
    struct Prepared
    {
        Outcome outcome = Outcome::Failed;
        QString error;
        std::unique_ptr<PendingPage> pending;
    };

    virtual ~PageWriter() = default;
    virtual Prepared prepare(const QString &path, const QByteArray &tagLine) = 0;
    // followLink false: a page that is a symbolic link is not opened ("symbolic link: not
    // followed"). The batch calls this one; writers that never meet links need not override it.
    virtual Prepared prepare(const QString &path, const QByteArray &tagLine, bool followLink)
    {
        Q_UNUSED(followLink);
        return prepare(path, tagLine);
    }
    // True when prepared pages reach the disk only through the batch's grouped flush.
    virtual bool groupsFlushes() const { return false; }
};

// The program's writer, with every guarantee of the single-page Apply.
std::unique_ptr<PageWriter> standardWriter();

struct PageResult
{
    enum class Status { Changed, WouldChange, Skipped, Failed, Cancelled };
    QString path;
    Status status = Status::Skipped;
    QString reason;   // why a page was skipped or failed
    QString oldTag;   // for a dry run
};

struct Options
{
    QByteArray tagLine;
    bool dryRun = false;
    QString backupSuffix;       // kept for old callers: not empty means simple backups with it
    UndoStore *undo = nullptr;  // keeps copies to undo the whole batch
    int groupSize = 2048;       // pages written before one flush for all of them
    Backup backup;              // GNU-style backups of the pages changed (wins over backupSuffix)
    // Groups of fewer pages are flushed file by file (fdatasync, then their folders), so that a
    // small Apply never waits for other programs' data; larger ones with one syncfs per file system.
    int syncfsFrom = 64;
};

// Rewrites pages in groups: each page's new file is written, the group is flushed at once,
// then each new file takes its page's place. Every page is wholly old or wholly new, whatever
// fails and whenever it is cancelled.
class Batch
{
public:
    Batch(PageWriter &writer, Options options);
    ~Batch();

    // From any thread: stops before the next page; pages prepared but not in place are dropped.
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }

    // Takes the next page (problem: a reason already known to skip it). A symbolic link is
    // followed only with followLink (a page the user named, not one found in a folder).
    void add(const QString &path, const QString &problem = QString(), bool followLink = false);
    void add(const PagePlan &page) { add(page.path, page.skipReason, page.followLink); }
    // Writes what is left; call once at the end.
    void finish();

    // Called for every page as it is settled, in order.
    std::function<void(const PageResult &)> onResult;
    // Called after every page with the pages and bytes done so far.
    std::function<void(qint64 pages, qint64 bytes)> onProgress;

    struct Counts
    {
        qint64 changed = 0;
        qint64 notChanged = 0; // skipped, failed or cancelled
    };
    Counts counts() const { return counts_; }

private:
    struct Queued;
    void writeGroup();
    void settle(const PageResult &result, qint64 bytes);
    QString makeBackup(Queued &page);
    void dropBackup(Queued &page);
    void fail(Queued &page, PageResult::Status status, QString reason);

    PageWriter &writer_;
    Options options_;
    std::atomic<bool> cancelled_ = false;
    bool writing_ = false;
    std::vector<Queued> group_;
    QStringList unsynced_; // pages put in place since the last flush
    QString undoError_;    // why no undo record could be begun
    qint64 pagesDone_ = 0;
    qint64 bytesDone_ = 0;
    Counts counts_;
};

} // namespace batch
