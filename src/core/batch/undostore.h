#pragma once

#include "core/batch/filestamp.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace batch {

// Whose undo record this is: the window keeps one level for as long as it is open; the
// command line keeps one record per run, so that `tintwright undo` can restore the last one.
enum class UndoOwner { Window, CommandLine };

// Copies of the pages that an Apply changed, kept under the user's cache folder (mode 0700,
// never the temporary folder) with short names of their own that the record maps to the
// pages, so that any page that can be applied can be undone. Every copy is on the disk before
// its page changes. Undo writes back the way Apply writes, a group of pages to one flush, and
// removes a copy only once its page is restored and flushed; a copy that is the page's old file
// itself goes back as it is, with its times and attributes.
class UndoStore
{
public:
    explicit UndoStore(UndoOwner owner = UndoOwner::Window);
    ~UndoStore();
    UndoStore(const UndoStore &) = delete;
    UndoStore &operator=(const UndoStore &) = delete;

    // Command line: takes up the newest record that an earlier run finished, to undo it.
    // False with error when there is none.
    bool loadLast(QString *error);

    // Starts gathering the copies of a new Apply; the last one stays undoable until finish().
    // Gives what went wrong (no cache folder): then nothing can be kept.
    QString begin();
    // Keeps a copy of the page as it is now, before it is written. Gives what went wrong.
    // replaced: the page will get a new file in its place, so the old file itself, which
    // nothing changes any more, can serve as the copy (a second name for it, where the cache
    // folder is on the same file system).
    QString keep(const QString &page, bool replaced = false);
    // Keeps only the bytes that an update of the same length replaces at offset: enough to undo
    // it without a copy of the whole page.
    QString keepBytes(const QString &page, qint64 offset, const QByteArray &oldBytes, const QByteArray &newBytes);
    // The page is about to take its new content, which newContent (when not empty) reads already.
    void aboutToWrite(const QString &page, const QString &newContent);
    // The page now holds what the Apply wrote; undo restores it only while it still does.
    void written(const QString &page);
    // The page was not changed after all: its copy goes.
    void forget(const QString &page);
    // Puts the page's copy on the disk (the batch does, before the page changes, for few pages;
    // for many it flushes folder()'s file system). Empty, or what went wrong.
    QString flush(const QString &page);
    // The page's copy is on the disk: the batch flushed its file system.
    void flushed(const QString &page);
    // Where this record's copies are; empty before begin().
    QString folder() const { return folder_; }
    // The pages written become the level to undo, when there are any.
    void finish();

    // Drops the level and its copies: nothing to undo.
    void clear();

    bool canUndo() const { return !level_.isEmpty(); }
    QStringList pages() const;

    struct Result
    {
        QStringList restored;
        QList<std::pair<QString, QString>> notRestored; // page and why ("changed since the Apply", ...)
        bool cancelled = false; // stopped between pages: those not yet restored stay undoable
    };
    // Called after each page made ready to go back with the pages done and the pages of the level.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    // Puts every page of the level back, except those changed since, which are listed and left
    // alone. cancel is read between pages. The level is gone after, but for the pages that a
    // cancel or a failure left: Undo can be asked again for them.
    Result undo(const Progress &progress = {}, const std::atomic<bool> *cancel = nullptr);

    // True when the record loaded is that of a command-line run that was killed: it holds the
    // pages that run had changed.
    bool interrupted() const { return interrupted_; }

    // Pages put back before one flush for all of them; fewer than SyncFsFrom are flushed file
    // by file, more with one flush of each file system, as a batch Apply does.
    static constexpr int GroupSize = 2048;
    static constexpr int SyncFsFrom = 64;

    // The undo records of command-line runs that were killed: kept, with the pages they had
    // changed, as the newest record, so that `tintwright undo` can put those back; a record that
    // holds no page is removed. Gives a line to say for each. recover() calls it.
    static QStringList keepInterrupted();

    // Removes the command line's records beyond the newest maxCount and those older than
    // maxDays (the window's are removed when it closes, or by recover() after a crash).
    static void prune(int maxCount = 10, int maxDays = 30);

private:
    struct Entry
    {
        QString page;
        QString copy;          // the short name in the record's folder; empty for a patch
        qint64 offset = -1;    // a patch: where oldBytes go back
        QByteArray oldBytes;
        QByteArray newBytes;
        std::optional<FileStamp> after;
        bool dropped = false;
        bool flushed = false;  // the copy is on the disk
        bool listed = false;   // its line is in the record already
        bool written = false;  // the page has its new content
        bool stamped = false;  // after was taken from the new content before it took the page's place
    };
    void add(Entry entry);
    Entry *waiting(const QString &page); // kept, neither written nor forgotten
    bool save(const QList<Entry> &entries) const;
    void retire();
    static bool holdsApplied(const Entry &entry);
    static QByteArray recordLine(const Entry &entry);
    void list(Entry &entry);
    static bool untouched(const Entry &entry); // the page holds what it held before the Apply
    void removeCopies(const QList<Entry> &entries) const;
    struct Restore;
    struct Checked
    {
        bool applied = false; // the page holds what the Apply wrote
        dev_t device = 0;     // the page's file when it was checked: it must still be that one
        ino_t inode = 0;
        qint64 size = -1;
        qint64 changedNs = 0;
    };
    // For each entry of level_ in [from, to) that has a copy.
    std::vector<Checked> checkApplied(qsizetype from, qsizetype to) const;
    void prepareRestore(Restore &page, const Checked &checked);
    static bool linkCopy(const Entry &entry, Restore &page);
    static void dropAside(Restore &page);
    void restoreGroup(std::vector<Restore> &group);

    UndoOwner owner_;
    QString folder_;           // this record's folder under the cache folder
    QList<Entry> level_;
    QList<Entry> pending_;
    QHash<QString, qsizetype> waiting_; // page -> its entry in pending_
    quint64 counter_ = 0;
    bool interrupted_ = false;
};

} // namespace batch
