#include "core/platform/safewrite.h"
#include "core/batch/journal.h"
#include "core/batch/journalfile.h"
#include "core/platform/fsname.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <thread>
#include <utility>

namespace safewrite {

namespace {

constexpr qint64 KernelPiece = 16 * 1024 * 1024;
constexpr qint64 BufferPiece = 1024 * 1024;
constexpr mode_t ModeBits = 07777;
constexpr qint64 WriteBehind = 8 * 1024 * 1024;
constexpr qint64 ReleaseAside = 64 * 1024 * 1024;

int retryOpen(const QByteArray &path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int retryOpenAt(int dir, const QByteArray &name, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::openat(dir, name.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The folder and the name of a path, as bytes.
std::pair<QByteArray, QByteArray> splitPath(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray("."), path};
    return {slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

// A new file with a short name of ours in the folder dir, so that no name can grow past the
// file system's limit and a later run can tell it was left by a process that is gone.
int createNamed(int dir, int flags, mode_t mode, QByteArray *made)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = journal::debrisName(::getpid());
        const int fd = retryOpenAt(dir, name, flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            *made = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Every extended attribute name of fd (ACLs are among them); false when they cannot be read.
bool attributeNames(int fd, QList<QByteArray> *names)
{
    names->clear();
    QByteArray list;
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        list.resize(size);
        const ssize_t got = flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(got);
            break;
        }
        if (errno != ERANGE)
            return false;
    }
    for (const QByteArray &name : list.split('\0'))
        if (!name.isEmpty())
            names->append(name);
    return true;
}

bool attributeValue(int fd, const QByteArray &name, QByteArray *value)
{
    for (;;) {
        const ssize_t size = fgetxattr(fd, name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        value->resize(size);
        const ssize_t got = fgetxattr(fd, name.constData(), value->data(), value->size());
        if (got >= 0) {
            value->resize(got);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// Makes the extended attributes of to those of from exactly; false when that is not allowed.
bool copyAttributes(int from, int to)
{
    QList<QByteArray> wanted;
    QList<QByteArray> present;
    if (!attributeNames(from, &wanted) || !attributeNames(to, &present))
        return false;
    for (const QByteArray &name : present) {
        // A default ACL of the folder may have given the new file one of its own.
        if (!wanted.contains(name) && fremovexattr(to, name.constData()) != 0)
            return false;
    }
    QByteArray value;
    for (const QByteArray &name : wanted) {
        if (!attributeValue(from, name, &value) || fsetxattr(to, name.constData(), value.constData(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

// Sets every mode bit (after writing, which may clear set-user-id) and checks that they held.
bool setMode(int fd, mode_t mode)
{
    struct stat now {};
    if (fchmod(fd, mode) != 0 || fstat(fd, &now) != 0)
        return false;
    return (now.st_mode & ModeBits) == mode;
}

QString resolveLinks(const QString &path)
{
    const QByteArray name = fsname::encode(path);
    struct stat link {};
    if (lstat(name.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    // The file the link points to changes; the link stays as it is.
    if (char *real = realpath(name.constData(), nullptr)) {
        const QString resolved = fsname::decode(real);
        std::free(real);
        return resolved;
    }
    return QFileInfo(path).symLinkTarget();
}

// O_TMPFILE files can be given a name only through /proc.
bool canLinkUnnamed()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

} // namespace

QString systemError(int code)
{
    return qt_error_string(code);
}

QString fileError(int code)
{
    switch (code) {
    case EROFS:
        return QStringLiteral("the file system is read-only");
    case ENOSPC:
        return QStringLiteral("the disk is full (%1)").arg(systemError(code));
    default:
        return systemError(code);
    }
}

QString writeAll(int fd, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return systemError(errno);
        }
        done += written;
    }
    return QString();
}

QString writeAt(int fd, qint64 offset, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::pwrite(fd, bytes.data() + done, size_t(bytes.size() - done), offset + done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fileError(errno);
        }
        done += written;
    }
    return QString();
}

QString copyRange(int in, qint64 from, qint64 to, int out, const Progress &progress)
{
    bool kernel = true;
    QByteArray buffer;
    for (off_t at = from; at < to;) {
        ssize_t got;
        if (kernel) {
            got = copy_file_range(in, &at, out, nullptr, size_t(qMin<qint64>(to - at, KernelPiece)), 0);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                // Not between these two files: copy through a buffer instead.
                if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) {
                    kernel = false;
                    continue;
                }
                return systemError(errno);
            }
        } else {
            if (buffer.isEmpty())
                buffer.resize(BufferPiece);
            got = pread(in, buffer.data(), size_t(qMin<qint64>(to - at, buffer.size())), at);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return systemError(errno);
            }
            const QString error = writeAll(out, QByteArrayView(buffer.constData(), got));
            if (!error.isEmpty())
                return error;
            at += got;
        }
        if (got == 0)
            return QStringLiteral("The file became shorter while it was being read");
        if (progress && !progress(got))
            return QStringLiteral("Cancelled");
    }
    return QString();
}

QString safetyFolder()
{
    const QString cache = journal::cacheFolder();
    if (cache.isEmpty())
        return QString();
    const QString folder = cache + QStringLiteral("/safety");
    const QByteArray name = fsname::encode(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    return folder;
}

SafeFile::SafeFile(SafeFile &&other) noexcept
{
    *this = std::move(other);
}

SafeFile &SafeFile::operator=(SafeFile &&other) noexcept
{
    if (this != &other) {
        abandon();
        method_ = std::exchange(other.method_, Method::None);
        dirFd_ = std::exchange(other.dirFd_, -1);
        name_ = std::exchange(other.name_, QByteArray());
        followLink_ = other.followLink_;
        unnamed_ = std::exchange(other.unnamed_, false);
        target_ = std::exchange(other.target_, QString());
        newPath_ = std::exchange(other.newPath_, QString());
        safetyPath_ = std::exchange(other.safetyPath_, QString());
        oldFd_ = std::exchange(other.oldFd_, -1);
        newFd_ = std::exchange(other.newFd_, -1);
        safetyFd_ = std::exchange(other.safetyFd_, -1);
        keepSafety_ = std::exchange(other.keepSafety_, false);
        flushed_ = std::exchange(other.flushed_, false);
        flushedTogether_ = std::exchange(other.flushedTogether_, false);
        writtenBack_ = std::exchange(other.writtenBack_, 0);
        oldSize_ = other.oldSize_;
        oldMode_ = other.oldMode_;
        error_ = std::exchange(other.error_, QString());
    }
    return *this;
}

SafeFile::~SafeFile()
{
    abandon();
}

bool SafeFile::fail(const QString &error)
{
    abandon();
    error_ = error;
    return false;
}

void SafeFile::abandon()
{
    if (!newPath_.isEmpty() && dirFd_ >= 0)
        unlinkat(dirFd_, fsname::encode(newPath_).constData(), 0);
    for (int *fd : {&oldFd_, &newFd_, &safetyFd_, &dirFd_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    if (!safetyPath_.isEmpty() && !keepSafety_)
        unlink(fsname::encode(safetyPath_).constData());
    unnamed_ = false;
    newPath_.clear();
    safetyPath_.clear();
    keepSafety_ = false;
    flushed_ = flushedTogether_ = false;
    writtenBack_ = 0;
    method_ = Method::None;
}

bool SafeFile::open(const QString &path, const Progress &progress, bool followLink)
{
    abandon();
    error_.clear();
    followLink_ = followLink;
    target_ = followLink ? resolveLinks(path) : path;
    const auto [folder, name] = splitPath(fsname::encode(target_));
    name_ = name;
    dirFd_ = retryOpen(folder, O_RDONLY | O_DIRECTORY);
    if (dirFd_ < 0)
        return fail(fileError(errno));
    const int noFollow = followLink ? 0 : O_NOFOLLOW;

    struct stat old {};
    if (fstatat(dirFd_, name_.constData(), &old, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return fail(fileError(errno));
        // A new file: it gets what any new file in that folder gets.
        newFd_ = createNew(0666);
        if (newFd_ < 0)
            return fail(fileError(errno));
        method_ = Method::Replace;
        return true;
    }
    if (S_ISLNK(old.st_mode))
        return fail(QStringLiteral("symbolic link: not followed"));
    // A FIFO or a device could block, never end, or take the bytes somewhere unexpected.
    if (S_ISDIR(old.st_mode))
        return fail(QStringLiteral("%1 is a folder, not a file").arg(fsname::display(path)));
    if (!S_ISREG(old.st_mode))
        return fail(QStringLiteral("%1 is not a regular file").arg(fsname::display(path)));
    // A file the user may not write stays as it is, even where its folder would take a new one.
    const int probe = retryOpenAt(dirFd_, name_, O_WRONLY | O_NOCTTY | O_NONBLOCK | noFollow);
    if (probe < 0)
        return fail(errno == ELOOP ? QStringLiteral("symbolic link: not followed") : fileError(errno));
    close(probe);
    oldFd_ = retryOpenAt(dirFd_, name_, O_RDONLY | O_NOCTTY | O_NONBLOCK | noFollow);
    if (oldFd_ < 0)
        return fail(errno == ELOOP ? QStringLiteral("symbolic link: not followed") : fileError(errno));
    if (fstat(oldFd_, &old) != 0)
        return fail(fileError(errno));
    if (!S_ISREG(old.st_mode))
        return fail(QStringLiteral("%1 is not a regular file").arg(fsname::display(path)));
    oldSize_ = old.st_size;
    oldMode_ = old.st_mode & ModeBits;

    // Every name of a hard-linked file must see the new content: only the file itself can.
    bool inPlace = old.st_nlink > 1;
    if (!inPlace && !openReplace(oldFd_, &inPlace))
        return false;
    if (inPlace)
        return openInPlace(oldFd_, old.st_size, progress);
    return true;
}

int SafeFile::createNew(mode_t mode)
{
    // Without a name until it is complete, so a kill leaves nothing behind.
    if (canLinkUnnamed()) {
        const int fd = retryOpenAt(dirFd_, QByteArray("."), O_TMPFILE | O_WRONLY, mode);
        if (fd >= 0) {
            unnamed_ = true;
            return fd;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return -1;
    }
    unnamed_ = false;
    // A later run looks for what a killed one left in the folders its journal names.
    if (journal::Journal *log = journal::Journal::current())
        log->usingFolder(fsname::decode(splitPath(fsname::encode(target_)).first));
    QByteArray made;
    const int fd = createNamed(dirFd_, O_WRONLY, mode, &made);
    if (fd >= 0)
        newPath_ = fsname::decode(made);
    return fd;
}

// Gives the unnamed new file a name of ours beside the target, for the rename.
bool SafeFile::linkNew()
{
    if (!unnamed_)
        return true;
    if (journal::Journal *log = journal::Journal::current())
        log->usingFolder(fsname::decode(splitPath(fsname::encode(target_)).first));
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(newFd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = journal::debrisName(::getpid());
        if (linkat(AT_FDCWD, proc.constData(), dirFd_, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            newPath_ = fsname::decode(name);
            unnamed_ = false;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

bool SafeFile::openReplace(int oldFd, bool *inPlace)
{
    struct stat old {};
    if (fstat(oldFd, &old) != 0)
        return fail(fileError(errno));
    // Private until it has the old file's attributes.
    newFd_ = createNew(0600);
    if (newFd_ < 0) {
        if (errno == EACCES || errno == EPERM) {
            *inPlace = true; // the folder takes no new file, but the file may be written
            return true;
        }
        return fail(fileError(errno));
    }
    // The owner first: changing it may clear set-user-id and set-group-id.
    struct stat now {};
    const bool same = fchown(newFd_, old.st_uid, old.st_gid) == 0 && copyAttributes(oldFd, newFd_)
        && setMode(newFd_, old.st_mode & ModeBits) && fstat(newFd_, &now) == 0 && now.st_uid == old.st_uid
        && now.st_gid == old.st_gid;
    if (!same) {
        if (errno == EROFS || errno == ENOSPC || errno == EDQUOT)
            return fail(fileError(errno));
        // A new file could not be this one in every respect.
        close(newFd_);
        newFd_ = -1;
        if (!newPath_.isEmpty())
            unlinkat(dirFd_, fsname::encode(newPath_).constData(), 0);
        newPath_.clear();
        unnamed_ = false;
        *inPlace = true;
        return true;
    }
    method_ = Method::Replace;
    return true;
}

bool SafeFile::openInPlace(int oldFd, qint64 size, const Progress &progress)
{
    QString error;
    journal::Journal *log = journal::Journal::current(&error);
    if (!log)
        return fail(QStringLiteral("No safety copy could be made: %1").arg(error));
    safetyFd_ = log->createCopy(&safetyPath_);
    if (safetyFd_ < 0)
        return fail(QStringLiteral("No safety copy could be made: %1").arg(systemError(errno)));
    error = copyRange(oldFd, 0, size, safetyFd_, progress);
    if (!error.isEmpty())
        return fail(error);
    method_ = Method::InPlace;
    return true;
}

bool SafeFile::flush()
{
    const int fd = method_ == Method::Replace ? newFd_ : safetyFd_;
    if (fd < 0)
        return fail(QStringLiteral("Nothing to flush"));
    // The old content's cached pages are dropped at the rename anyway: drop them while the disk
    // works, not after.
    std::thread dropCache;
    if (method_ == Method::Replace && oldFd_ >= 0)
        dropCache = std::thread([fd = oldFd_] { posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); });
    const bool synced = fdatasync(fd) == 0;
    const int code = errno;
    if (dropCache.joinable())
        dropCache.join();
    if (!synced)
        return fail(systemError(code));
    flushed_ = true;
    return true;
}

void SafeFile::flushedTogether()
{
    if (method_ == Method::Replace)
        flushed_ = flushedTogether_ = true;
}

void SafeFile::wrote()
{
    if (method_ != Method::Replace)
        return;
    const off_t end = lseek(newFd_, 0, SEEK_CUR);
    if (end - writtenBack_ >= WriteBehind) {
        sync_file_range(newFd_, writtenBack_, end - writtenBack_, SYNC_FILE_RANGE_WRITE);
        writtenBack_ = end;
    }
}

bool SafeFile::commit(const InPlaceWriter &write, const std::function<void()> &written)
{
    if (method_ == Method::None)
        return fail(error_.isEmpty() ? QStringLiteral("Nothing to commit") : error_);
    if (!flushed_ && !flush())
        return false;

    if (method_ == Method::Replace) {
        // Writing may have cleared set-user-id or an attribute: give them again.
        if (oldFd_ >= 0 && (!copyAttributes(oldFd_, newFd_) || !setMode(newFd_, mode_t(oldMode_))))
            return fail(errno == EROFS ? fileError(errno)
                                       : QStringLiteral("The attributes of %1 could not be kept").arg(fsname::display(target_)));
        if (oldFd_ >= 0) {
            // The page must still be the file that was read: one deleted or put back meanwhile stays as it is.
            struct stat read {};
            struct stat now {};
            if (fstat(oldFd_, &read) != 0 || fstatat(dirFd_, name_.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
                return fail(fileError(errno));
            if (read.st_ino != now.st_ino || read.st_dev != now.st_dev)
                return fail(QStringLiteral("it was replaced by another file while it was being written"));
        }
        if (!linkNew())
            return fail(fileError(errno));
        if (renameat(dirFd_, fsname::encode(newPath_).constData(), dirFd_, name_.constData()) != 0)
            return fail(fileError(errno));
        newPath_.clear();
        if (!flushedTogether_ && fsync(dirFd_) != 0) {
            // The page has its new content; only its survival of a power cut is in doubt.
            error_ = systemError(errno);
        }
        // Closing the last handle of a big replaced file frees its blocks, which takes long on
        // a disk that discards them: the new content is in place, so that need not be waited for.
        if (oldSize_ >= ReleaseAside) {
            std::thread([fd = std::exchange(oldFd_, -1)] { close(fd); }).detach();
        }
        const QString warning = error_;
        abandon();
        error_ = warning;
        return true;
    }

    const int fd = retryOpenAt(dirFd_, name_, O_WRONLY | O_NOCTTY | O_NONBLOCK | (followLink_ ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return fail(fileError(errno));
    struct stat read {};
    struct stat now {};
    if (fstat(oldFd_, &read) != 0 || fstat(fd, &now) != 0 || read.st_ino != now.st_ino || read.st_dev != now.st_dev) {
        close(fd);
        return fail(QStringLiteral("it was replaced by another file while it was being written"));
    }
    // Recorded and flushed before the first byte changes: a kill from here on is put right at
    // the next start from the safety copy.
    QString error;
    journal::Journal *log = journal::Journal::current(&error);
    const quint64 record = log ? log->beginInPlace(target_, safetyPath_, oldSize_, &error) : 0;
    if (record == 0) {
        close(fd);
        return fail(QStringLiteral("The change could not be recorded: %1").arg(error));
    }
    error = write ? write(fd) : QStringLiteral("Nothing to write");
    if (error.isEmpty()) {
        const off_t end = lseek(fd, 0, SEEK_CUR);
        if (end < 0 || ftruncate(fd, end) != 0 || fsync(fd) != 0)
            error = fileError(errno);
    }
    if (error.isEmpty()) {
        setMode(fd, mode_t(oldMode_)); // writing clears set-user-id for most users; best effort
        close(fd);
        if (written)
            written();
        log->done(record, true); // on the disk before its copy goes
        abandon();
        return true;
    }
    const bool restored = lseek(fd, 0, SEEK_SET) == 0 && copyRange(safetyFd_, 0, oldSize_, fd).isEmpty()
        && ftruncate(fd, oldSize_) == 0 && fsync(fd) == 0;
    setMode(fd, mode_t(oldMode_));
    close(fd);
    if (restored) {
        log->done(record, true);
    } else {
        keepSafety_ = true; // the journal puts it back at the next start
        error += QStringLiteral(". The old content of the file is kept in %1 and is put back at the next start")
                     .arg(fsname::display(safetyPath_));
    }
    return fail(error);
}

QString writeFile(const QString &path, QByteArrayView bytes)
{
    SafeFile file;
    if (!file.open(path))
        return file.errorString();
    if (file.method() == SafeFile::Method::Replace) {
        const QString error = writeAll(file.newFile(), bytes);
        if (!error.isEmpty())
            return error;
    }
    const bool done = file.commit([bytes](int fd) { return writeAll(fd, bytes); });
    return done ? QString() : file.errorString();
}

} // namespace safewrite
