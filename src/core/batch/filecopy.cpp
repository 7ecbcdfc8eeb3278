#include "core/batch/filecopy.h"
#include "core/batch/journal.h"
#include "core/batch/journalfile.h"
#include "core/platform/fsname.h"
#include "core/platform/safewrite.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QHash>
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
    return QStringLiteral("%1: %2").arg(fsname::display(path), safewrite::fileError(errno));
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
    // Short and ours, whatever the length of the page's name; a later run removes it if this one is killed.
    const QByteArray bytes = fsname::encode(path);
    const qsizetype slash = bytes.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : bytes.left(qMax<qsizetype>(slash, 1));
    if (journal::Journal *log = journal::Journal::current())
        log->usingFolder(fsname::decode(folder));
    return fsname::decode(bytes.left(slash + 1) + journal::debrisName(::getpid()));
}

QString copyWithAttributes(const QString &from, const QString &to, bool sync)
{
    const QByteArray fromName = fsname::encode(from);
    const QByteArray toName = fsname::encode(to);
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

QList<std::pair<QString, QString>> syncFileSystems(const QStringList &paths)
{
    QHash<dev_t, QString> done; // each file system once, and its failure
    QList<std::pair<QString, QString>> failures;
    for (const QString &path : paths) {
        Fd fd(::open(fsname::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        struct stat status;
        if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0)
            continue;
        const auto known = done.constFind(status.st_dev);
        if (known == done.cend()) {
            const QString error = ::syncfs(fd.get()) == 0 ? QString() : safewrite::systemError(errno);
            done.insert(status.st_dev, error);
            if (!error.isEmpty())
                failures.append({path, error});
        } else if (!known->isEmpty()) {
            failures.append({path, *known});
        }
    }
    return failures;
}

QString flushFile(const QString &path)
{
    Fd fd(::open(fsname::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (fd.get() < 0 || ::fdatasync(fd.get()) != 0)
        return safewrite::systemError(errno);
    return QString();
}

} // namespace batch
