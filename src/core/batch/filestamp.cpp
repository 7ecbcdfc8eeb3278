#include "core/batch/filestamp.h"

#include <QCryptographicHash>
#include <QFile>
#include <sys/stat.h>

namespace batch {

std::optional<FileStamp> FileStamp::of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    struct stat status;
    if (::fstat(file.handle(), &status) != 0 || !S_ISREG(status.st_mode))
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
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || status.st_size != size
        || qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec != modifiedNs)
        return false;
    return of(path) == *this;
}

} // namespace batch
