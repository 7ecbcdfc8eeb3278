#include "core/batch/filestamp.h"
#include "core/platform/fsname.h"

#include <QCryptographicHash>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batch {

std::optional<FileStamp> FileStamp::of(const QString &path)
{
    // Names are bytes: Qt's own file classes cannot open every name.
    const int fd = ::open(fsname::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    struct stat status;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    FileStamp stamp;
    stamp.size = status.st_size;
    stamp.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.hash = hash.result();
    return stamp;
}

bool FileStamp::matches(const QString &path) const
{
    struct stat status;
    if (::stat(fsname::encode(path).constData(), &status) != 0 || status.st_size != size
        || qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec != modifiedNs)
        return false;
    return of(path) == *this;
}

} // namespace batch
