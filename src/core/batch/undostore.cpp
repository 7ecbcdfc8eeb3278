#include "core/batch/undostore.h"
#include "core/batch/filecopy.h"
#include "core/batch/journal.h"
#include "core/batch/journalfile.h"
#include "core/platform/fsname.h"
#include "core/platform/safewrite.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <future>
#include <thread>
#include <vector>

namespace batch {

namespace {

constexpr char RecordName[] = "record";
constexpr char InterruptedName[] = "interrupted";
constexpr qsizetype ManyCopies = 64;

QByteArray undoRoot(QString *error)
{
    const QString cache = journal::cacheFolder(error);
    if (cache.isEmpty())
        return QByteArray();
    const QByteArray root = fsname::encode(cache) + "/undo";
    if (::mkdir(root.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = safewrite::systemError(errno);
        return QByteArray();
    }
    return root;
}

QByteArray letters()
{
    return QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

void removeTree(const QByteArray &path)
{
    if (DIR *dir = ::opendir(path.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArrayView name(entry->d_name);
            if (name != "." && name != "..")
                ::unlink((path + '/' + name.toByteArray()).constData());
        }
        ::closedir(dir);
    }
    ::rmdir(path.constData());
}

QByteArrayList entriesStarting(const QByteArray &folder, QByteArrayView prefix)
{
    QByteArrayList names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir))
            if (QByteArrayView(entry->d_name).startsWith(prefix))
                names.append(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool syncPath(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool synced = ::fdatasync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

UndoStore::UndoStore(UndoOwner owner) : owner_(owner) {}

UndoStore::~UndoStore()
{
    // The window's copies live as long as the window; a command line's record outlives the run.
    if (owner_ == UndoOwner::Window) {
        clear();
        if (!folder_.isEmpty())
            removeTree(fsname::encode(folder_));
    } else {
        removeCopies(pending_);
    }
}

QString UndoStore::begin()
{
    removeCopies(pending_);
    pending_.clear();
    waiting_.clear();
    if (!folder_.isEmpty() && owner_ == UndoOwner::Window)
        return QString();
    QString error;
    const QByteArray root = undoRoot(&error);
    if (root.isEmpty())
        return error;
    // The command line's record is "partial-" until the run ends, so a killed run's goes.
    const QByteArray stem = owner_ == UndoOwner::Window ? QByteArray("window-") : QByteArray("partial-");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray folder = root + '/' + stem + QByteArray::number(::getpid()) + '-' + letters();
        if (::mkdir(folder.constData(), 0700) == 0) {
            folder_ = fsname::decode(folder);
            return QString();
        }
        if (errno != EEXIST)
            return safewrite::systemError(errno);
    }
    return safewrite::systemError(EEXIST);
}

QString UndoStore::keep(const QString &page, bool replaced)
{
    if (folder_.isEmpty()) {
        const QString error = begin();
        if (!error.isEmpty())
            return error;
    }
    // A short name of its own, whatever the page's length.
    const QString copy = folder_ + u'/' + QString::number(++counter_);
    if (replaced
        && ::linkat(AT_FDCWD, fsname::encode(page).constData(), AT_FDCWD, fsname::encode(copy).constData(), AT_SYMLINK_FOLLOW)
            == 0) {
        add({page, copy, -1, {}, {}, std::nullopt});
        return QString();
    }
    const QString error = copyWithAttributes(page, copy, false);
    if (error.isEmpty())
        add({page, copy, -1, {}, {}, std::nullopt});
    return error;
}

QString UndoStore::keepBytes(const QString &page, qint64 offset, const QByteArray &oldBytes, const QByteArray &newBytes)
{
    if (folder_.isEmpty()) {
        const QString error = begin();
        if (!error.isEmpty())
            return error;
    }
    add({page, QString(), offset, oldBytes, newBytes, FileStamp{}});
    // Written before the flush and the commit: listed now.
    if (Entry *entry = waiting(page))
        list(*entry);
    return QString();
}

void UndoStore::add(Entry entry)
{
    // A page named twice in one run: the first copy is the one that holds the page as it was.
    if (waiting_.contains(entry.page)) {
        removeCopies({entry});
        return;
    }
    waiting_.insert(entry.page, pending_.size());
    pending_.append(std::move(entry));
}

UndoStore::Entry *UndoStore::waiting(const QString &page)
{
    const auto found = waiting_.constFind(page);
    return found == waiting_.cend() ? nullptr : &pending_[*found];
}

// A command-line record grows a line for each page just before the page changes, so that the
// pages of a killed run can still be undone (the next start keeps its record). The page cache
// outlives a kill: no flush. A page that did not change after all is told apart by undo().
void UndoStore::list(Entry &entry)
{
    if (owner_ != UndoOwner::CommandLine || entry.listed || !entry.after)
        return;
    entry.listed = true;
    const QByteArray name = fsname::encode(folder_) + '/' + RecordName;
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        safewrite::writeAll(fd, recordLine(entry));
        ::close(fd);
    }
}

void UndoStore::aboutToWrite(const QString &page, const QString &newContent)
{
    Entry *entry = waiting(page);
    if (!entry || entry->copy.isEmpty() || newContent.isEmpty())
        return;
    // What the page will hold: the new file keeps its time and content when it takes the page's place.
    entry->after = FileStamp::of(newContent);
    entry->stamped = entry->after.has_value();
    list(*entry);
}

void UndoStore::written(const QString &page)
{
    if (Entry *entry = waiting(page)) {
        // A patch is checked by its bytes: no need to read the whole page.
        if (entry->copy.isEmpty())
            entry->after = FileStamp{};
        else if (!entry->stamped)
            entry->after = FileStamp::of(page);
        entry->written = true;
        waiting_.remove(page);
        list(*entry);
    }
}

QString UndoStore::flush(const QString &page)
{
    Entry *entry = waiting(page);
    if (!entry || entry->copy.isEmpty())
        return QString();
    if (!syncPath(fsname::encode(entry->copy)))
        return safewrite::systemError(errno);
    entry->flushed = true;
    return QString();
}

void UndoStore::flushed(const QString &page)
{
    if (Entry *entry = waiting(page))
        entry->flushed = true;
}

void UndoStore::forget(const QString &page)
{
    if (Entry *entry = waiting(page)) {
        removeCopies({*entry});
        entry->copy.clear();
        entry->dropped = true;
        waiting_.remove(page);
    }
}

void UndoStore::finish()
{
    QList<Entry> written;
    QList<Entry> unused;
    // The record grown line by line holds exactly the pages written: it need not be written again.
    bool listedExactly = true;
    for (const Entry &entry : std::as_const(pending_)) {
        listedExactly = listedExactly && entry.listed == (entry.written && !entry.dropped);
        if (!entry.dropped)
            (entry.written ? written : unused).append(entry);
    }
    removeCopies(unused);
    pending_.clear();
    waiting_.clear();
    if (written.isEmpty()) {
        if (owner_ == UndoOwner::CommandLine && !folder_.isEmpty()) {
            removeTree(fsname::encode(folder_));
            folder_.clear();
        }
        return;
    }
    if (owner_ == UndoOwner::Window)
        removeCopies(level_);
    level_ = written;
    if (owner_ == UndoOwner::CommandLine) {
        // The copies reach the disk before the record that names them: one by one when they
        // are few, else the cache folder's file system at once (a flush per file would cost
        // a journal commit of the file system each).
        // Those the batch flushed before their pages changed need no second flush.
        qsizetype unflushed = 0;
        for (const Entry &entry : std::as_const(level_))
            unflushed += !entry.copy.isEmpty() && !entry.flushed ? 1 : 0;
        if (unflushed < ManyCopies) {
            for (const Entry &entry : std::as_const(level_))
                if (!entry.copy.isEmpty() && !entry.flushed)
                    syncPath(fsname::encode(entry.copy));
        } else {
            syncFileSystems({folder_});
        }
        if (listedExactly)
            syncPath(fsname::encode(folder_) + '/' + RecordName);
        else
            save(level_);
        // The folder's new name is not flushed: should a power cut lose it, the next start takes
        // the record for an interrupted run's and keeps it all the same.
        const QByteArray from = fsname::encode(folder_);
        const QByteArray stamp = QByteArray::number(QDateTime::currentMSecsSinceEpoch()).rightJustified(15, '0');
        const QByteArray to = from.left(from.lastIndexOf('/') + 1) + "run-" + stamp + '-' + QByteArray::number(::getpid())
            + '-' + letters();
        if (::rename(from.constData(), to.constData()) == 0)
            folder_ = fsname::decode(to);
        folder_.clear(); // a later Apply of this process makes a record of its own
        counter_ = 0;
    }
}

void UndoStore::clear()
{
    removeCopies(level_);
    level_.clear();
    if (owner_ == UndoOwner::CommandLine && !folder_.isEmpty() && pending_.isEmpty()) {
        removeTree(fsname::encode(folder_));
        folder_.clear();
    }
}

QStringList UndoStore::pages() const
{
    QStringList pages;
    for (const Entry &entry : level_)
        pages.append(entry.page);
    return pages;
}

QByteArray UndoStore::recordLine(const Entry &entry)
{
    const FileStamp stamp = entry.after.value_or(FileStamp{});
    return "P " + fsname::encode(entry.page).toHex() + ' '
        + (entry.copy.isEmpty() ? QByteArray("-") : fsname::encode(entry.copy.mid(entry.copy.lastIndexOf(u'/') + 1)))
        + ' ' + QByteArray::number(entry.offset) + ' ' + (entry.oldBytes.isEmpty() ? "-" : entry.oldBytes.toHex()) + ' '
        + (entry.newBytes.isEmpty() ? "-" : entry.newBytes.toHex()) + ' ' + QByteArray::number(stamp.size) + ' '
        + QByteArray::number(stamp.modifiedNs) + ' ' + (stamp.hash.isEmpty() ? "-" : stamp.hash.toHex()) + '\n';
}

// The record is done with: renamed first, so that a kill while its files go leaves no record
// that names copies already gone (the next start removes what is left).
void UndoStore::retire()
{
    const QByteArray from = fsname::encode(folder_);
    const QByteArray to = from.left(from.lastIndexOf('/') + 1) + "done-" + QByteArray::number(::getpid()) + '-' + letters();
    removeTree(::rename(from.constData(), to.constData()) == 0 ? to : from);
    folder_.clear();
}

bool UndoStore::save(const QList<Entry> &entries) const
{
    QByteArray text;
    for (const Entry &entry : entries)
        text += recordLine(entry);
    const QByteArray folder = fsname::encode(folder_);
    const QByteArray name = folder + '/' + RecordName;
    const int fd = ::open((name + ".new").constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = safewrite::writeAll(fd, text).isEmpty() && ::fdatasync(fd) == 0;
    ::close(fd);
    return written && ::rename((name + ".new").constData(), name.constData()) == 0;
}

bool UndoStore::loadLast(QString *error)
{
    QString problem;
    const QByteArray root = undoRoot(&problem);
    if (root.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    const QByteArrayList runs = entriesStarting(root, "run-");
    if (runs.isEmpty()) {
        if (error)
            *error = QStringLiteral("There is no command-line Apply to undo");
        return false;
    }
    const QByteArray folder = root + '/' + runs.last();
    QFile file(fsname::decode(folder + '/' + RecordName));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    level_.clear();
    folder_ = fsname::decode(folder);
    interrupted_ = ::access((folder + '/' + InterruptedName).constData(), F_OK) == 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArrayList f = line.split(' ');
        if (f.size() != 9 || f[0] != "P")
            continue;
        Entry entry;
        entry.page = fsname::decode(QByteArray::fromHex(f[1]));
        if (f[2] != "-")
            entry.copy = folder_ + u'/' + fsname::decode(f[2]);
        entry.offset = f[3].toLongLong();
        entry.oldBytes = f[4] == "-" ? QByteArray() : QByteArray::fromHex(f[4]);
        entry.newBytes = f[5] == "-" ? QByteArray() : QByteArray::fromHex(f[5]);
        FileStamp stamp;
        stamp.size = f[6].toLongLong();
        stamp.modifiedNs = f[7].toLongLong();
        stamp.hash = f[8] == "-" ? QByteArray() : QByteArray::fromHex(f[8]);
        entry.after = stamp;
        level_.append(entry);
    }
    return true;
}

// One page of a group being put back.
struct UndoStore::Restore
{
    qsizetype index = 0;        // its entry in level_
    safewrite::SafeFile file;   // a copy: written beside the page (or in place, for a hard link)
    int patchFd = -1;           // a patch: the page, open for writing
    quint64 record = 0;         // a patch: its journal record
    bool patched = false;       // a patch: the old bytes are written
    QString folder;             // where the page's name is, to flush once renamed
    QString error;
    bool changedSince = false;
    QString linked;             // the copy's second name beside the page, when the copy itself goes back
    ino_t pageInode = 0;        // linked: the file the page was when checked
    bool renamed = false;       // beside: the new file has the page's name
    bool restored = false;

    bool waiting() const { return error.isEmpty() && !restored; }
    bool aside() const { return !linked.isEmpty() || file.method() == safewrite::SafeFile::Method::Replace; }
};

namespace {

const QString ChangedSince = QStringLiteral("changed since the Apply");
const QString FolderNotFlushed = QStringLiteral("put back, but its folder could not be flushed: ");

int openFilesLeft()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UndoStore::GroupSize;
    // A page waiting in a group holds up to three files open.
    return int(qBound<rlim_t>(1, (limit.rlim_cur - 64) / 4, rlim_t(UndoStore::GroupSize)));
}

QString folderOf(const QString &path)
{
    const QByteArray bytes = fsname::encode(path);
    const qsizetype slash = bytes.lastIndexOf('/');
    return fsname::decode(slash < 0 ? QByteArray(".") : bytes.left(qMax<qsizetype>(slash, 1)));
}

// Opens a kept copy to write it back; on failure gives -1 and says why, naming the copy.
int openCopy(const QString &copy, struct stat &status, QString &error)
{
    const int source = ::open(fsname::encode(copy).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (source >= 0 && ::fstat(source, &status) == 0)
        return source;
    error = QStringLiteral("%1: %2").arg(fsname::display(copy), safewrite::fileError(errno));
    if (source >= 0)
        ::close(source);
    return -1;
}

QString syncFolder(const QString &folder)
{
    const int fd = ::open(fsname::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return safewrite::systemError(errno);
    const QString error = ::fsync(fd) == 0 ? QString() : safewrite::systemError(errno);
    ::close(fd);
    return error;
}

} // namespace

// Pages go back the way a batch Apply writes them: a group at a time, each page written beside
// it (or its bytes patched, journal first), one flush for the group, the renames, one flush per
// folder; only then do the copies of the pages put back go.
UndoStore::Result UndoStore::undo(const Progress &progress, const std::atomic<bool> *cancel)
{
    Result result;
    QList<Entry> left;
    QList<Entry> restoredEntries;
    qint64 done = 0;
    const qint64 total = level_.size();
    const qsizetype groupSize = openFilesLeft();
    qsizetype next = 0;
    std::future<std::vector<Checked>> ahead;
    while (next < level_.size()) {
        if (cancel && cancel->load()) {
            result.cancelled = true;
            left.append(level_.mid(next));
            break;
        }
        const qsizetype first = next;
        const std::vector<Checked> applied = ahead.valid() ? ahead.get() : checkApplied(first, qMin(level_.size(), first + groupSize));
        std::vector<Restore> group;
        while (next < level_.size() && qsizetype(group.size()) < groupSize) {
            if (cancel && cancel->load())
                break;
            group.emplace_back();
            group.back().index = next;
            prepareRestore(group.back(), applied[size_t(next - first)]);
            ++next;
            if (progress)
                progress(++done, total);
        }
        // The next group's pages are read while this one's wait for the disk.
        if (next < level_.size() && !(cancel && cancel->load()))
            ahead = std::async(std::launch::async, [this, next, groupSize] {
                return checkApplied(next, qMin(level_.size(), next + groupSize));
            });
        restoreGroup(group);
        QList<Entry> gone; // their copies go once the record no longer names them
        for (Restore &page : group) {
            const Entry &entry = level_[page.index];
            if (page.restored) {
                result.restored.append(entry.page);
                gone.append(entry);
            } else if (page.changedSince && untouched(entry)) {
                // It holds what it held before the Apply: put back by an Undo that was killed
                // before its copy went, or a killed run listed it but stopped before changing it.
                if (!interrupted_)
                    result.restored.append(entry.page);
                gone.append(entry);
            } else {
                result.notRestored.append({entry.page, page.error});
                // A page changed since stays as it is; one that failed to restore can be tried again.
                if (page.changedSince) {
                    gone.append(entry);
                } else {
                    Entry again = entry;
                    // A failed write in place was undone from a copy of the page, and a page
                    // put back whose folder could not be flushed holds the old bytes: either
                    // way its copy puts it right when Undo is asked again.
                    if (again.after && !again.copy.isEmpty()) {
                        const std::optional<FileStamp> now = FileStamp::of(again.page);
                        if (now
                            && ((now->size == again.after->size && now->hash == again.after->hash)
                                || page.error.startsWith(FolderNotFlushed)))
                            again.after = now;
                    }
                    left.append(again);
                }
            }
        }
        // A command-line record stops naming these pages before their copies go, so that an
        // Undo killed here leaves no page that a later one cannot tell apart.
        bool retired = false;
        if (owner_ == UndoOwner::CommandLine && !folder_.isEmpty() && !gone.isEmpty()) {
            const QList<Entry> rest = left + level_.mid(next);
            retired = rest.isEmpty();
            if (retired)
                retire(); // the copies go with the record's folder
            else
                save(rest);
        }
        if (!retired)
            removeCopies(gone);
    }
    level_ = left;
    if (owner_ == UndoOwner::CommandLine && !folder_.isEmpty()) {
        if (level_.isEmpty())
            retire();
        else
            save(level_);
    }
    return result;
}

// The page holds what the Apply wrote: by its stamp, or by its bytes where only its time is
// new (a write in place that the next start undid from a copy of the same bytes).
bool UndoStore::holdsApplied(const Entry &entry)
{
    if (!entry.after)
        return false;
    if (entry.after->matches(entry.page))
        return true;
    const std::optional<FileStamp> now = FileStamp::of(entry.page);
    return now && !entry.after->hash.isEmpty() && now->size == entry.after->size && now->hash == entry.after->hash;
}

// The copy is most often the page's old file itself: it goes back under a second name beside the
// page, no byte copied, when it can be the page in every respect (the same file system, owner,
// group and mode as the page now has, and no other name for either).
bool UndoStore::linkCopy(const Entry &entry, Restore &page)
{
    const QByteArray pageName = fsname::encode(entry.page);
    struct stat now {};
    struct stat copy {};
    if (::lstat(pageName.constData(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_nlink != 1
        || ::lstat(fsname::encode(entry.copy).constData(), &copy) != 0 || !S_ISREG(copy.st_mode) || copy.st_nlink != 1
        || copy.st_dev != now.st_dev || copy.st_uid != now.st_uid || copy.st_gid != now.st_gid || copy.st_mode != now.st_mode)
        return false;
    page.folder = folderOf(entry.page);
    if (journal::Journal *log = journal::Journal::current())
        log->usingFolder(page.folder);
    const qsizetype slash = pageName.lastIndexOf('/');
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = pageName.left(slash + 1) + journal::debrisName(::getpid());
        if (::link(fsname::encode(entry.copy).constData(), name.constData()) == 0) {
            page.linked = fsname::decode(name);
            page.pageInode = now.st_ino;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Reading and hashing every page to tell that nobody changed it since is most of an Undo's
// work: the processors share it.
std::vector<UndoStore::Checked> UndoStore::checkApplied(qsizetype from, qsizetype to) const
{
    std::vector<Checked> applied(size_t(to - from));
    const auto check = [&](qsizetype start, qsizetype step) {
        for (qsizetype i = start; i < to - from; i += step) {
            const Entry &entry = level_[from + i];
            if (entry.copy.isEmpty())
                continue;
            // Taken before the bytes are read: a change meanwhile or before the page is opened shows.
            Checked &checked = applied[size_t(i)];
            struct stat info {};
            if (::stat(fsname::encode(entry.page).constData(), &info) != 0)
                continue;
            checked.inode = info.st_ino;
            checked.device = info.st_dev;
            checked.size = info.st_size;
            checked.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
            checked.applied = holdsApplied(entry);
        }
    };
    const qsizetype workers = to - from < 16 ? 1 : qBound(1, int(std::thread::hardware_concurrency()), 4);
    std::vector<std::thread> helpers;
    for (qsizetype worker = 1; worker < workers; ++worker)
        helpers.emplace_back(check, worker, workers);
    check(0, workers);
    for (std::thread &helper : helpers)
        helper.join();
    return applied;
}

void UndoStore::prepareRestore(Restore &page, const Checked &checked)
{
    const Entry &entry = level_[page.index];
    const QByteArray name = fsname::encode(entry.page);
    if (entry.copy.isEmpty()) {
        QString error;
        journal::Journal *log = journal::Journal::current(&error);
        if (!log) {
            page.error = error;
            return;
        }
        page.patchFd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (page.patchFd < 0) {
            page.error = safewrite::systemError(errno);
            return;
        }
        QByteArray now(entry.newBytes.size(), Qt::Uninitialized);
        if (::pread(page.patchFd, now.data(), size_t(now.size()), entry.offset) != now.size() || now != entry.newBytes) {
            page.error = ChangedSince;
            page.changedSince = true;
            return;
        }
        // Flushed once for the whole group, before any page is written.
        page.record = log->beginPatch(entry.page, entry.offset, entry.newBytes, entry.oldBytes, &error, false);
        if (page.record == 0)
            page.error = error;
        return;
    }
    struct stat info {};
    if (!checked.applied || ::stat(fsname::encode(entry.page).constData(), &info) != 0 || info.st_ino != checked.inode
        || info.st_dev != checked.device || info.st_size != checked.size
        || qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec != checked.changedNs) {
        page.error = ChangedSince;
        page.changedSince = true;
        return;
    }
    if (linkCopy(entry, page))
        return;
    if (!page.file.open(entry.page)) {
        page.error = page.file.errorString();
        return;
    }
    page.folder = folderOf(page.file.target());
    if (!page.aside())
        return; // a hard-linked page is written in place when its turn comes, behind its own safety copy
    struct stat status {};
    const int source = openCopy(entry.copy, status, page.error);
    if (source < 0) {
        page.file.abandon();
        return;
    }
    page.error = safewrite::copyRange(source, 0, status.st_size, page.file.newFile());
    ::close(source);
    if (!page.error.isEmpty()) {
        page.file.abandon();
        return;
    }
    // The page's own times come back too, so tools that go by them see the old page.
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    ::futimens(page.file.newFile(), times);
}

void UndoStore::dropAside(Restore &page)
{
    if (!page.linked.isEmpty())
        ::unlink(fsname::encode(page.linked).constData());
    page.linked.clear();
    page.file.abandon();
}

void UndoStore::restoreGroup(std::vector<Restore> &group)
{
    journal::Journal *log = journal::Journal::current();
    const auto unpatch = [&](Restore &page, const QString &error) {
        const Entry &entry = level_[page.index];
        // The Apply's bytes go back; should this fail too, the journal settles it at the next start.
        bool settled = !page.patched;
        if (page.patched)
            settled = ::pwrite(page.patchFd, entry.newBytes.constData(), size_t(entry.newBytes.size()), entry.offset)
                    == entry.newBytes.size()
                && ::fdatasync(page.patchFd) == 0;
        if (settled && log)
            log->done(page.record);
        page.record = 0;
        page.patched = false;
        page.error = error;
    };
    const auto failAll = [&](const QString &error) {
        for (Restore &page : group) {
            if (!page.waiting())
                continue;
            if (page.patchFd >= 0)
                unpatch(page, error);
            else
                dropAside(page);
            page.error = error;
        }
    };

    // The patches' records reach the disk before any byte changes.
    bool recorded = false;
    for (const Restore &page : group)
        recorded = recorded || (page.waiting() && page.record != 0);
    if (recorded) {
        QString error;
        if (!log || !log->sync(&error)) {
            for (Restore &page : group)
                if (page.waiting() && page.record != 0)
                    unpatch(page, QStringLiteral("The change could not be recorded: %1").arg(error));
        }
    }
    for (Restore &page : group) {
        if (!page.waiting() || page.record == 0)
            continue;
        const Entry &entry = level_[page.index];
        page.patched = true;
        const QString error = safewrite::writeAt(page.patchFd, entry.offset, entry.oldBytes);
        if (!error.isEmpty())
            unpatch(page, error);
    }

    // One flush for the group: file by file when it is small, its file systems when large. A
    // failing flush leaves every page it covers as the Apply left it.
    qsizetype waiting = 0;
    QStringList paths;
    for (const Restore &page : group)
        if (page.waiting() && (page.patched || page.aside())) {
            ++waiting;
            paths.append(level_[page.index].page);
        }
    if (waiting > 0 && waiting < SyncFsFrom) {
        for (Restore &page : group) {
            if (!page.waiting())
                continue;
            if (page.patched && ::fdatasync(page.patchFd) != 0) {
                unpatch(page, safewrite::systemError(errno));
            } else if (!page.linked.isEmpty()) {
                const QString error = flushFile(page.linked);
                if (!error.isEmpty()) {
                    dropAside(page);
                    page.error = error;
                }
            } else if (page.aside() && !page.file.flush()) {
                page.error = page.file.errorString();
                page.file.abandon();
            }
        }
    } else if (waiting > 0) {
        if (!folder_.isEmpty())
            paths.append(folder_);
        const QList<std::pair<QString, QString>> failures = syncFileSystems(paths);
        if (!failures.isEmpty())
            failAll(failures.first().second);
    }

    // The renames; a hard-linked page is written in place, flushed on its own.
    QStringList folders;
    for (Restore &page : group) {
        if (!page.waiting())
            continue;
        if (page.patched) {
            log->done(page.record);
            page.record = 0;
            page.restored = true;
            continue;
        }
        if (!page.linked.isEmpty()) {
            // The page must still be the file that was checked.
            struct stat now {};
            const QByteArray name = fsname::encode(level_[page.index].page);
            if (::lstat(name.constData(), &now) != 0 || now.st_ino != page.pageInode) {
                page.error = ChangedSince;
                page.changedSince = true;
                dropAside(page);
                continue;
            }
            if (::rename(fsname::encode(page.linked).constData(), name.constData()) != 0) {
                page.error = safewrite::fileError(errno);
                dropAside(page);
                continue;
            }
            page.linked.clear();
            if (!folders.contains(page.folder))
                folders.append(page.folder);
            page.renamed = page.restored = true;
            continue;
        }
        if (page.aside()) {
            page.file.flushedTogether();
            if (!page.file.commit()) {
                page.error = page.file.errorString();
                continue;
            }
            if (!folders.contains(page.folder))
                folders.append(page.folder);
            page.renamed = page.restored = true;
            continue;
        }
        const Entry &entry = level_[page.index];
        struct stat status {};
        const int source = openCopy(entry.copy, status, page.error);
        if (source < 0) {
            page.file.abandon();
            continue;
        }
        page.restored = page.file.commit([&](int fd) {
            if (::lseek(fd, 0, SEEK_SET) != 0)
                return safewrite::fileError(errno);
            return safewrite::copyRange(source, 0, status.st_size, fd);
        });
        if (!page.restored)
            page.error = page.file.errorString();
        ::close(source);
    }
    // Each folder once, so that the new names survive a power cut before the copies go.
    for (const QString &folder : std::as_const(folders)) {
        const QString error = syncFolder(folder);
        if (error.isEmpty())
            continue;
        for (Restore &page : group)
            if (page.renamed && page.folder == folder) {
                page.restored = false;
                page.error = FolderNotFlushed + error;
            }
    }
    for (Restore &page : group)
        if (page.patchFd >= 0) {
            ::close(page.patchFd);
            page.patchFd = -1;
        }
}

bool UndoStore::untouched(const Entry &entry)
{
    const QByteArray page = fsname::encode(entry.page);
    if (entry.copy.isEmpty()) {
        const int fd = ::open(page.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return false;
        QByteArray now(entry.oldBytes.size(), Qt::Uninitialized);
        const bool same = ::pread(fd, now.data(), size_t(now.size()), entry.offset) == now.size() && now == entry.oldBytes;
        ::close(fd);
        return same;
    }
    struct stat pageInfo {};
    struct stat copyInfo {};
    if (::stat(page.constData(), &pageInfo) != 0 || ::stat(fsname::encode(entry.copy).constData(), &copyInfo) != 0)
        return false;
    // The copy is the old file itself where it could be: then the page is still that file.
    if (pageInfo.st_dev == copyInfo.st_dev && pageInfo.st_ino == copyInfo.st_ino)
        return true;
    const std::optional<FileStamp> now = FileStamp::of(entry.page);
    const std::optional<FileStamp> old = FileStamp::of(entry.copy);
    return now && old && now->size == old->size && now->hash == old->hash;
}

void UndoStore::removeCopies(const QList<Entry> &entries) const
{
    for (const Entry &entry : entries)
        if (!entry.copy.isEmpty())
            ::unlink(fsname::encode(entry.copy).constData());
}

QStringList UndoStore::keepInterrupted()
{
    QStringList said;
    const QByteArray root = undoRoot(nullptr);
    if (root.isEmpty())
        return said;
    for (const QByteArray &name : entriesStarting(root, "partial-")) {
        // partial-PID-LETTERS: only those of processes that are gone.
        const QByteArray pid = name.mid(8, name.indexOf('-', 8) - 8);
        if (pid.toLongLong() <= 0 || pid.toLongLong() == ::getpid() || journal::processAlive(int(pid.toLongLong())))
            continue;
        const QByteArray folder = root + '/' + name;
        QFile file(fsname::decode(folder + '/' + RecordName));
        QSet<QByteArray> copies;
        qsizetype pages = 0;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                const QByteArrayList f = line.split(' ');
                if (f.size() != 9 || f[0] != "P")
                    continue; // a line cut by the kill: its page's change was never recorded
                ++pages;
                copies.insert(f[2]);
            }
            file.close();
        }
        if (pages == 0) {
            removeTree(folder);
            said.append(QStringLiteral("removed a file left by an interrupted run: %1").arg(fsname::display(fsname::decode(folder))));
            continue;
        }
        // Copies of pages the run never got to are of no use.
        for (const QByteArray &entry : entriesStarting(folder, ""))
            if (entry != "." && entry != ".." && entry != RecordName && !copies.contains(entry))
                ::unlink((folder + '/' + entry).constData());
        const int mark = ::open((folder + '/' + InterruptedName).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (mark >= 0)
            ::close(mark);
        const QByteArray stamp = QByteArray::number(QDateTime::currentMSecsSinceEpoch()).rightJustified(15, '0');
        const QByteArray to = root + "/run-" + stamp + '-' + pid + '-' + letters();
        if (::rename(folder.constData(), to.constData()) != 0)
            continue;
        syncPath(root);
        said.append(QStringLiteral("kept the undo record of an interrupted run: tintwright undo puts back the pages it changed"));
    }
    return said;
}

void UndoStore::prune(int maxCount, int maxDays)
{
    const QByteArray root = undoRoot(nullptr);
    if (root.isEmpty())
        return;
    const QByteArrayList runs = entriesStarting(root, "run-");
    const qint64 oldest = QDateTime::currentMSecsSinceEpoch() - qint64(maxDays) * 24 * 3600 * 1000;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const qint64 made = runs[i].mid(4, 15).toLongLong();
        if (i < runs.size() - maxCount || made < oldest)
            removeTree(root + '/' + runs[i]);
    }
}

} // namespace batch
