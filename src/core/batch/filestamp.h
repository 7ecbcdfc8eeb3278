#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace batch {

// What a file held when the program last wrote or kept it: enough to tell that someone has
// changed it since, even within the same second or at the same size.
struct FileStamp
{
    qint64 size = 0;
    qint64 modifiedNs = 0;
    QByteArray hash;

    // Nothing when the file cannot be read.
    static std::optional<FileStamp> of(const QString &path);
    // True when the file still holds what the stamp says; reads it only when size and time agree.
    bool matches(const QString &path) const;

    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

} // namespace batch
