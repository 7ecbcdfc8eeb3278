#include "core/batch/filecopy.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace batch {

namespace {

QString systemError(const QString &path)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Closes on every way out.
class Fd
{
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    bool close() { const int fd = fd_; fd_ = -1; return fd < 0 || ::close(fd) == 0; }

private:
    int fd_;
};

bool copyBytes(int from, int to)
{
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.constData() + done, got - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
        }
    }
}

// Extended attributes that this user may not set (another user's "trusted" ones) are left out;
// ACLs and the user's own attributes come along.
void copyAttributes(int from, int to)
{
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0)
        return;
    QByteArray names(size, Qt::Uninitialized);
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    for (qsizetype at = 0; got > 0 && at < got;) {
        const char *name = names.constData() + at;
        at += qsizetype(std::strlen(name)) + 1;
        const ssize_t valueSize = ::fgetxattr(from, name, nullptr, 0);
        if (valueSize < 0)
            continue;
        QByteArray value(valueSize, Qt::Uninitialized);
        const ssize_t valueGot = ::fgetxattr(from, name, value.data(), value.size());
        if (valueGot >= 0)
            ::fsetxattr(to, name, value.constData(), size_t(valueGot), 0);
    }
}

// Mode, owner, attributes and times of `from` onto the open file `to`.
void copyMetadata(int from, const struct stat &status, int to)
{
    // Another owner only for the superuser; the mode comes after, as a change of owner clears set-id bits.
    if (::fchown(to, status.st_uid, status.st_gid) != 0 && errno == EPERM)
    {
        // Keep at least the group when the user may; when not, the new file's group stays.
        [[maybe_unused]] const int groupKept = ::fchown(to, uid_t(-1), status.st_gid);
    }
    copyAttributes(from, to);
    ::fchmod(to, status.st_mode & 07777);
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    ::futimens(to, times);
}

} // namespace

QString uniqueBeside(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().filePath(QStringLiteral(".%1.tw-%2").arg(info.fileName()).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

QString copyWithAttributes(const QString &from, const QString &to, bool sync)
{
    const QByteArray fromName = QFile::encodeName(from);
    const QByteArray toName = QFile::encodeName(to);
    Fd source(::open(fromName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (source.get() < 0)
        return systemError(from);
    struct stat status;
    if (::fstat(source.get(), &status) != 0)
        return systemError(from);
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(from);
    Fd target(::open(toName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (target.get() < 0)
        return systemError(to);
    const auto fail = [&](const QString &path) {
        const QString error = systemError(path);
        target.close();
        ::unlink(toName.constData());
        return error;
    };
    if (!copyBytes(source.get(), target.get()))
        return fail(to);
    copyMetadata(source.get(), status, target.get());
    if (sync && ::fsync(target.get()) != 0)
        return fail(to);
    if (!target.close())
        return fail(to);
    return QString();
}

QString restoreWithAttributes(const QString &from, const QString &to)
{
    const QByteArray toName = QFile::encodeName(to);
    struct stat current;
    if (::lstat(toName.constData(), &current) == 0 && S_ISREG(current.st_mode) && current.st_nlink > 1) {
        // The copy is kept until the page is back, so writing in place loses nothing on failure.
        Fd source(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
        struct stat status;
        if (source.get() < 0 || ::fstat(source.get(), &status) != 0)
            return systemError(from);
        Fd target(::open(toName.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
        if (target.get() < 0 || !copyBytes(source.get(), target.get()))
            return systemError(to);
        copyMetadata(source.get(), status, target.get());
        if (::fsync(target.get()) != 0 || !target.close())
            return systemError(to);
        return QString();
    }
    const QString temporary = uniqueBeside(to);
    QString error = copyWithAttributes(from, temporary, true);
    if (!error.isEmpty())
        return error;
    if (::rename(QFile::encodeName(temporary).constData(), toName.constData()) != 0) {
        error = systemError(to);
        ::unlink(QFile::encodeName(temporary).constData());
        return error;
    }
    Fd folder(::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return QString();
}

void syncFileSystems(const QStringList &paths)
{
    QSet<dev_t> done;
    for (const QString &path : paths) {
        Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        struct stat status;
        if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || done.contains(status.st_dev))
            continue;
        done.insert(status.st_dev);
        ::syncfs(fd.get());
    }
}

} // namespace batch
