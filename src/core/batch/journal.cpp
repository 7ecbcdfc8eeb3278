#include "core/batch/journal.h"
#include "core/batch/journalfile.h"
#include "core/batch/undostore.h"
#include "core/platform/fsname.h"
#include "core/platform/safewrite.h"

#include <QByteArrayList>
#include <QDir>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace journal {

namespace {

QByteArray randomLetters(int count)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
    return text;
}

int openRetry(const QByteArray &path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A folder of ours: made 0700 when missing, refused when it is not a folder this user owns.
bool privateFolder(const QByteArray &path, QString *error)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("%1: %2").arg(fsname::display(fsname::decode(path)), safewrite::systemError(errno));
        return false;
    }
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        *error = QStringLiteral("%1 is not a private folder of this user").arg(fsname::display(fsname::decode(path)));
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        *error = QStringLiteral("%1: %2").arg(fsname::display(fsname::decode(path)), safewrite::systemError(errno));
        return false;
    }
    return true;
}

QByteArray hex(const QString &path)
{
    return fsname::encode(path).toHex();
}

QString unhex(const QByteArray &field)
{
    return fsname::decode(QByteArray::fromHex(field));
}

bool syncFd(int fd)
{
    return ::fdatasync(fd) == 0;
}

struct Open
{
    QString page;
    QByteArrayList fields;
};

// Puts an unfinished change right: the page ends wholly old or wholly new.
void repair(const Open &change, const QString &safetyFolder, Recovery *recovery)
{
    const QByteArray page = fsname::encode(change.page);
    const QString shown = fsname::display(change.page);
    const QByteArray &kind = change.fields.value(2);
    if (kind == "patch") {
        const qint64 offset = change.fields.value(4).toLongLong();
        const QByteArray oldBytes = QByteArray::fromHex(change.fields.value(5));
        const QByteArray newBytes = QByteArray::fromHex(change.fields.value(6));
        const int fd = openRetry(page, O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            recovery->failed.append({shown, safewrite::systemError(errno)});
            return;
        }
        QByteArray now(oldBytes.size(), Qt::Uninitialized);
        const ssize_t got = ::pread(fd, now.data(), size_t(now.size()), offset);
        if (got == now.size() && now == newBytes) {
            if (syncFd(fd))
                recovery->finished.append(shown);
            else
                recovery->failed.append({shown, safewrite::systemError(errno)});
        } else if (got == now.size() && now == oldBytes) {
            recovery->rolledBack.append(shown); // the write never reached the page
        } else if (got >= 0 && ::pwrite(fd, oldBytes.constData(), size_t(oldBytes.size()), offset) == oldBytes.size()
                   && syncFd(fd)) {
            recovery->rolledBack.append(shown);
        } else {
            recovery->failed.append({shown, safewrite::systemError(errno)});
        }
        ::close(fd);
        return;
    }
    // In place behind a complete copy: the copy goes back, then it may go.
    const QString copy = unhex(change.fields.value(4));
    const qint64 oldSize = change.fields.value(5).toLongLong();
    const QByteArray copyName = fsname::encode(copy);
    if (!copy.startsWith(safetyFolder + u'/')) {
        recovery->failed.append({shown, QStringLiteral("the journal names a copy outside the cache folder")});
        return;
    }
    const int in = openRetry(copyName, O_RDONLY | O_NOFOLLOW);
    struct stat copyInfo {};
    if (in < 0 || ::fstat(in, &copyInfo) != 0 || copyInfo.st_size != oldSize) {
        if (in >= 0)
            ::close(in);
        recovery->failed.append({shown, QStringLiteral("its copy %1 is missing or incomplete").arg(fsname::display(copy))});
        return;
    }
    const int out = openRetry(page, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    QString error;
    if (out < 0) {
        error = safewrite::systemError(errno);
    } else {
        struct stat info {};
        if (::fstat(out, &info) != 0 || !S_ISREG(info.st_mode))
            error = QStringLiteral("not a regular file");
        if (error.isEmpty() && ::lseek(out, 0, SEEK_SET) != 0)
            error = safewrite::systemError(errno);
        if (error.isEmpty())
            error = safewrite::copyRange(in, 0, oldSize, out);
        if (error.isEmpty() && (::ftruncate(out, oldSize) != 0 || ::fsync(out) != 0))
            error = safewrite::systemError(errno);
        ::close(out);
    }
    ::close(in);
    if (!error.isEmpty()) {
        recovery->failed.append({shown, QStringLiteral("%1; its old content is kept in %2").arg(error, fsname::display(copy))});
        return;
    }
    ::unlink(copyName.constData());
    recovery->rolledBack.append(shown);
}

// Replays the journal of a process that is gone; true when it can go.
bool replay(const QByteArray &path, const QString &safetyFolder, Recovery *recovery)
{
    QFile file(fsname::decode(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    QHash<QByteArray, Open> open;
    QList<QByteArray> order;
    QList<QString> folders;
    for (const QByteArray &line : text.split('\n')) {
        const QByteArrayList fields = line.split(' ');
        if (fields.value(0) == "B" && fields.size() >= 4) {
            open.insert(fields[1], {unhex(fields[3]), fields});
            order.append(fields[1]);
        } else if (fields.value(0) == "D" && fields.size() >= 2) {
            const auto found = open.constFind(fields[1]);
            // A finished change in place: its copy has served.
            if (found != open.cend() && found->fields.value(2) == "inplace")
                ::unlink(fsname::encode(unhex(found->fields.value(4))).constData());
            open.remove(fields[1]);
        } else if (fields.value(0) == "F" && fields.size() >= 2) {
            folders.append(unhex(fields[1]));
        }
        // A line cut by the crash is one whose change never began.
    }
    bool clean = true;
    for (const QByteArray &id : std::as_const(order)) {
        const auto found = open.constFind(id);
        if (found == open.cend())
            continue;
        const qsizetype before = recovery->failed.size();
        repair(*found, safetyFolder, recovery);
        clean = clean && recovery->failed.size() == before;
    }
    for (const QString &folder : std::as_const(folders))
        recovery->removed += removeDebris(folder);
    return clean;
}

qint64 pidField(QByteArrayView name)
{
    qsizetype end = 0;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9')
        ++end;
    if (end == 0 || end > 9)
        return 0;
    return name.first(end).toByteArray().toLongLong();
}

// Each entry of folder whose name begins with the id of a process that is gone.
QByteArrayList deadEntries(const QByteArray &folder, QByteArrayView prefix = {})
{
    QByteArrayList names;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        QByteArrayView name(entry->d_name);
        if (!name.startsWith(prefix))
            continue;
        const qint64 pid = pidField(name.sliced(prefix.size()));
        if (pid > 0 && pid != ::getpid() && !processAlive(int(pid)))
            names.append(name.toByteArray());
    }
    ::closedir(dir);
    return names;
}

void removeTree(const QByteArray &path, Recovery *recovery)
{
    DIR *dir = ::opendir(path.constData());
    if (dir) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArrayView name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            ::unlink((path + '/' + name.toByteArray()).constData());
        }
        ::closedir(dir);
    }
    if (::rmdir(path.constData()) == 0)
        recovery->removed.append(fsname::display(fsname::decode(path)));
}

} // namespace

QString cacheFolder(QString *error)
{
    QString problem;
    QByteArray base = qgetenv("XDG_CACHE_HOME");
    // The base directory rules say a relative path is to be ignored.
    if (!base.startsWith('/')) {
        QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/')) {
            if (const passwd *user = ::getpwuid(::geteuid()))
                home = user->pw_dir;
        }
        if (!home.startsWith('/') || home == "/") {
            if (error)
                *error = QStringLiteral("No home folder to keep copies in (HOME is not set)");
            return QString();
        }
        base = home + "/.cache";
    }
    // A cache folder that does not exist yet is made, private, as the base directory rules ask.
    if (::mkdir(base.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fsname::display(fsname::decode(base)), safewrite::systemError(errno));
        return QString();
    }
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    const QByteArray folder = base + "/tintwright";
    if (!privateFolder(folder, &problem)) {
        if (error)
            *error = problem;
        return QString();
    }
    return fsname::decode(folder);
}

QByteArray debrisName(int pid)
{
    return ".tw-" + QByteArray::number(pid) + '-' + randomLetters(6) + ".tmp";
}

int debrisOwner(QByteArrayView name)
{
    if (!name.startsWith(".tw-") || !name.endsWith(".tmp"))
        return 0;
    const qint64 pid = pidField(name.sliced(4));
    const qsizetype digits = QByteArray::number(pid).size();
    // ".tw-" PID "-" six letters ".tmp"
    if (pid <= 0 || pid > INT_MAX || name.size() != 4 + digits + 1 + 6 + 4 || name[4 + digits] != '-')
        return 0;
    return int(pid);
}

bool processAlive(int pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

QStringList removeDebris(const QString &folder)
{
    QStringList removed;
    const QByteArray path = fsname::encode(folder);
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return removed;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const int pid = debrisOwner(entry->d_name);
        if (pid == 0 || pid == ::getpid() || processAlive(pid))
            continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != ::geteuid())
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            removed.append(fsname::decode(path + '/' + entry->d_name));
    }
    ::closedir(dir);
    return removed;
}

QStringList Recovery::lines() const
{
    QStringList lines;
    for (const QString &page : rolledBack)
        lines.append(QStringLiteral("restored after an interrupted change: %1").arg(page));
    for (const QString &page : finished)
        lines.append(QStringLiteral("finished an interrupted change: %1").arg(page));
    for (const auto &[page, why] : failed)
        lines.append(QStringLiteral("could not repair an interrupted change: %1: %2").arg(page, why));
    for (const QString &file : removed)
        lines.append(QStringLiteral("removed a file left by an interrupted run: %1").arg(fsname::display(file)));
    return lines + notes;
}

Recovery recover()
{
    Recovery recovery;
    QString error;
    const QString cache = cacheFolder(&error);
    if (cache.isEmpty())
        return recovery;
    const QByteArray root = fsname::encode(cache);
    const QString safety = cache + QStringLiteral("/safety");
    const QByteArray journals = root + "/journal";
    QSet<qint64> kept; // processes whose journal could not be replayed wholly: their copies stay
    if (DIR *dir = ::opendir(journals.constData())) {
        QByteArrayList names;
        while (const dirent *entry = ::readdir(dir))
            if (QByteArrayView(entry->d_name).endsWith(".journal"))
                names.append(entry->d_name);
        ::closedir(dir);
        for (const QByteArray &name : std::as_const(names)) {
            const QByteArray path = journals + '/' + name;
            const int fd = openRetry(path, O_RDWR | O_NOFOLLOW);
            if (fd < 0)
                continue;
            // A journal that is locked belongs to a running program.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                continue;
            }
            if (replay(path, safety, &recovery))
                ::unlink(path.constData());
            else
                kept.insert(pidField(name));
            ::close(fd);
        }
    }
    // A journal not yet named: its process was killed before it wrote anything.
    for (const QByteArray &name : deadEntries(journals)) {
        const QByteArray path = journals + '/' + name;
        if (name.endsWith(".new") && ::unlink(path.constData()) == 0)
            recovery.removed.append(fsname::display(fsname::decode(path)));
    }
    // Copies and records of processes that are gone and that no journal needs.
    for (const QByteArray &name : deadEntries(root + "/safety")) {
        const QByteArray path = root + "/safety/" + name;
        if (!kept.contains(pidField(name)) && ::unlink(path.constData()) == 0)
            recovery.removed.append(fsname::display(fsname::decode(path)));
    }
    for (const QByteArray &name : deadEntries(root + "/undo", "window-"))
        removeTree(root + "/undo/" + name, &recovery);
    // Records that a killed Undo had finished with.
    for (const QByteArray &name : deadEntries(root + "/undo", "done-"))
        removeTree(root + "/undo/" + name, &recovery);
    recovery.notes += batch::UndoStore::keepInterrupted();
    batch::UndoStore::prune();
    return recovery;
}

Journal *Journal::current(QString *error)
{
    static std::mutex making;
    static Journal *journal = nullptr;
    const std::lock_guard lock(making);
    if (journal)
        return journal;
    QString problem;
    const QString cache = cacheFolder(&problem);
    if (cache.isEmpty()) {
        if (error)
            *error = problem;
        return nullptr;
    }
    const QByteArray root = fsname::encode(cache);
    if (!privateFolder(root + "/journal", &problem) || !privateFolder(root + "/safety", &problem)) {
        if (error)
            *error = problem;
        return nullptr;
    }
    // Locked before it has its name, so that no other process takes it for a dead one's.
    const QByteArray stem = root + "/journal/" + QByteArray::number(::getpid()) + '-' + randomLetters(6);
    const int fd = openRetry(stem + ".new", O_RDWR | O_CREAT | O_EXCL | O_APPEND, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::rename((stem + ".new").constData(), (stem + ".journal").constData()) != 0) {
        if (error)
            *error = safewrite::systemError(errno);
        if (fd >= 0) {
            ::unlink((stem + ".new").constData());
            ::close(fd);
        }
        return nullptr;
    }
    // A file size limit must fail a write, not kill the process between two steps.
    ::signal(SIGXFSZ, SIG_IGN);
    journal = new Journal; // lives as long as the process: its lock says the process runs
    journal->fd_ = fd;
    journal->path_ = stem + ".journal";
    std::atexit([] { journal->close(); });
    journal->safety_ = fsname::decode(root + "/safety");
    return journal;
}

bool Journal::append(const QByteArray &line, bool sync, QString *error)
{
    const QString problem = safewrite::writeAll(fd_, line + '\n');
    if (!problem.isEmpty() || (sync && !syncFd(fd_))) {
        if (error)
            *error = problem.isEmpty() ? safewrite::systemError(errno) : problem;
        return false;
    }
    return true;
}

quint64 Journal::beginInPlace(const QString &page, const QString &copy, qint64 oldSize, QString *error)
{
    const std::lock_guard lock(mutex_);
    const quint64 id = next_++;
    const QByteArray line = "B " + QByteArray::number(id) + " inplace " + hex(page) + ' ' + hex(copy) + ' '
        + QByteArray::number(oldSize);
    if (!append(line, true, error))
        return 0;
    ++open_;
    return id;
}

quint64 Journal::beginPatch(const QString &page, qint64 offset, const QByteArray &oldBytes, const QByteArray &newBytes,
                            QString *error, bool sync)
{
    const std::lock_guard lock(mutex_);
    const quint64 id = next_++;
    const QByteArray line = "B " + QByteArray::number(id) + " patch " + hex(page) + ' ' + QByteArray::number(offset) + ' '
        + oldBytes.toHex() + ' ' + newBytes.toHex();
    if (!append(line, sync, error))
        return 0;
    ++open_;
    return id;
}

void Journal::close()
{
    const std::lock_guard lock(mutex_);
    if (open_ == 0 && fd_ >= 0) {
        ::unlink(path_.constData());
        ::close(fd_);
        fd_ = -1;
    }
}

bool Journal::sync(QString *error)
{
    const std::lock_guard lock(mutex_);
    if (syncFd(fd_))
        return true;
    if (error)
        *error = safewrite::systemError(errno);
    return false;
}

void Journal::done(quint64 record, bool sync)
{
    if (record == 0)
        return;
    const std::lock_guard lock(mutex_);
    // Mostly not flushed: a lost mark only makes the next start check a change that is complete.
    if (append("D " + QByteArray::number(record), sync, nullptr))
        --open_;
}

void Journal::usingFolder(const QString &folder)
{
    const std::lock_guard lock(mutex_);
    const QByteArray line = "F " + hex(folder);
    if (folders_.contains(line + '\n'))
        return;
    // Only a kill needs it, and the page cache outlives a killed process: no flush.
    if (append(line, false, nullptr))
        folders_ += line + '\n';
}

int Journal::createCopy(QString *path)
{
    const QByteArray folder = fsname::encode(safety_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = folder + '/' + QByteArray::number(::getpid()) + '-' + randomLetters(8) + ".copy";
        const int fd = openRetry(name, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            *path = fsname::decode(name);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

} // namespace journal
