#include "core/platform/safewrite.h"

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

// A new file with a short random name in folder, so that no name can grow past the file
// system's limit. Gives the descriptor, or -1 with errno.
int createIn(const QString &folder, const char *prefix, const char *suffix, int flags, mode_t mode, QString *made)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name(prefix);
        for (int i = 0; i < 6; ++i)
            name += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
        name += suffix;
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
        const int fd = retryOpen(QFile::encodeName(path), flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            *made = path;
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

void syncFolder(const QString &file)
{
    const int fd = retryOpen(QFile::encodeName(QFileInfo(file).absolutePath()), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

QString resolveLinks(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    if (lstat(name.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    // The file the link points to changes; the link stays as it is.
    if (char *real = realpath(name.constData(), nullptr)) {
        const QString resolved = QFile::decodeName(real);
        std::free(real);
        return resolved;
    }
    return QFileInfo(path).symLinkTarget();
}

} // namespace

QString systemError(int code)
{
    return qt_error_string(code);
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
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        const QString folder = cache + QStringLiteral("/tintwright/safety");
        if (QDir().mkpath(folder) && QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            && access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
            return folder;
    }
    return QDir::tempPath();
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
    for (int *fd : {&oldFd_, &newFd_, &safetyFd_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    if (!newPath_.isEmpty())
        unlink(QFile::encodeName(newPath_).constData());
    if (!safetyPath_.isEmpty() && !keepSafety_)
        unlink(QFile::encodeName(safetyPath_).constData());
    newPath_.clear();
    safetyPath_.clear();
    keepSafety_ = false;
    flushed_ = flushedTogether_ = false;
    writtenBack_ = 0;
    method_ = Method::None;
}

bool SafeFile::open(const QString &path, const Progress &progress)
{
    abandon();
    error_.clear();
    target_ = resolveLinks(path);
    const QByteArray name = QFile::encodeName(target_);
    const QString folder = QFileInfo(target_).absolutePath();

    struct stat old {};
    if (stat(name.constData(), &old) != 0) {
        if (errno != ENOENT)
            return fail(systemError(errno));
        // A new file: it gets what any new file in that folder gets.
        newFd_ = createIn(folder, ".tw", ".tmp", O_WRONLY, 0666, &newPath_);
        if (newFd_ < 0)
            return fail(systemError(errno));
        method_ = Method::Replace;
        return true;
    }
    // A FIFO or a device could block, never end, or take the bytes somewhere unexpected.
    if (S_ISDIR(old.st_mode))
        return fail(QStringLiteral("%1 is a folder, not a file").arg(path));
    if (!S_ISREG(old.st_mode))
        return fail(QStringLiteral("%1 is not a regular file").arg(path));
    // A file the user may not write stays as it is, even where its folder would take a new one.
    const int probe = retryOpen(name, O_WRONLY | O_NOCTTY);
    if (probe < 0)
        return fail(systemError(errno));
    close(probe);
    oldFd_ = retryOpen(name, O_RDONLY | O_NOCTTY);
    if (oldFd_ < 0)
        return fail(systemError(errno));
    if (fstat(oldFd_, &old) != 0)
        return fail(systemError(errno));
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

bool SafeFile::openReplace(int oldFd, bool *inPlace)
{
    struct stat old {};
    if (fstat(oldFd, &old) != 0)
        return fail(systemError(errno));
    // Private until it has the old file's attributes.
    newFd_ = createIn(QFileInfo(target_).absolutePath(), ".tw", ".tmp", O_WRONLY, 0600, &newPath_);
    if (newFd_ < 0) {
        if (errno == EACCES || errno == EPERM) {
            *inPlace = true; // the folder takes no new file, but the file may be written
            return true;
        }
        return fail(systemError(errno));
    }
    // The owner first: changing it may clear set-user-id and set-group-id.
    struct stat now {};
    const bool same = fchown(newFd_, old.st_uid, old.st_gid) == 0 && copyAttributes(oldFd, newFd_)
        && setMode(newFd_, old.st_mode & ModeBits) && fstat(newFd_, &now) == 0 && now.st_uid == old.st_uid
        && now.st_gid == old.st_gid;
    if (!same) {
        // A new file could not be this one in every respect.
        close(newFd_);
        newFd_ = -1;
        unlink(QFile::encodeName(newPath_).constData());
        newPath_.clear();
        *inPlace = true;
        return true;
    }
    method_ = Method::Replace;
    return true;
}

bool SafeFile::openInPlace(int oldFd, qint64 size, const Progress &progress)
{
    safetyFd_ = createIn(safetyFolder(), "tintwright-", ".safety", O_RDWR, 0600, &safetyPath_);
    if (safetyFd_ < 0)
        return fail(QStringLiteral("No safety copy could be made: %1").arg(systemError(errno)));
    const QString error = copyRange(oldFd, 0, size, safetyFd_, progress);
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
    const bool synced = fsync(fd) == 0;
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

bool SafeFile::commit(const InPlaceWriter &write)
{
    if (method_ == Method::None)
        return fail(error_.isEmpty() ? QStringLiteral("Nothing to commit") : error_);
    if (!flushed_ && !flush())
        return false;

    if (method_ == Method::Replace) {
        // Writing may have cleared set-user-id or an attribute: give them again.
        if (oldFd_ >= 0 && (!copyAttributes(oldFd_, newFd_) || !setMode(newFd_, mode_t(oldMode_))))
            return fail(QStringLiteral("The attributes of %1 could not be kept").arg(target_));
        if (::rename(QFile::encodeName(newPath_).constData(), QFile::encodeName(target_).constData()) != 0)
            return fail(systemError(errno));
        newPath_.clear();
        if (!flushedTogether_)
            syncFolder(target_);
        // Closing the last handle of a big replaced file frees its blocks, which takes long on
        // a disk that discards them: the new content is in place, so that need not be waited for.
        if (oldSize_ >= ReleaseAside) {
            std::thread([fd = std::exchange(oldFd_, -1)] { close(fd); }).detach();
        }
        abandon();
        return true;
    }

    const int fd = retryOpen(QFile::encodeName(target_), O_WRONLY | O_NOCTTY);
    if (fd < 0)
        return fail(systemError(errno));
    QString error = write ? write(fd) : QStringLiteral("Nothing to write");
    if (error.isEmpty()) {
        const off_t end = lseek(fd, 0, SEEK_CUR);
        if (end < 0 || ftruncate(fd, end) != 0 || fsync(fd) != 0)
            error = systemError(errno);
    }
    if (error.isEmpty()) {
        setMode(fd, mode_t(oldMode_)); // writing clears set-user-id for most users; best effort
        close(fd);
        abandon();
        return true;
    }
    const bool restored = lseek(fd, 0, SEEK_SET) == 0 && copyRange(safetyFd_, 0, oldSize_, fd).isEmpty()
        && ftruncate(fd, oldSize_) == 0 && fsync(fd) == 0;
    setMode(fd, mode_t(oldMode_));
    close(fd);
    if (!restored) {
        keepSafety_ = true;
        error += QStringLiteral(". The old content of the file is kept in %1").arg(safetyPath_);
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
