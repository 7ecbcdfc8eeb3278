#pragma once

#include <QByteArray>
#include <QString>
#include <mutex>

// This process's own journal: the writing side of journal.h, used by the safe writes.
namespace journal {

class Journal
{
public:
    // The journal of this process, made and locked on first use. Null, with error set, when the
    // cache folder cannot be had.
    static Journal *current(QString *error = nullptr);

    // A page is about to be written in place; copy holds its complete old content (flushed).
    // Gives the record's number, or 0 when the record could not be put on the disk.
    quint64 beginInPlace(const QString &page, const QString &copy, qint64 oldSize, QString *error);
    // The bytes at offset are about to change from oldBytes to newBytes (same length).
    // Without sync the record reaches the disk at the next sync(), which must come before the
    // page is written.
    quint64 beginPatch(const QString &page, qint64 offset, const QByteArray &oldBytes, const QByteArray &newBytes,
                       QString *error, bool sync = true);
    // Puts every record so far on the disk.
    bool sync(QString *error);
    // The change is complete and on the disk (or never began). With sync, the mark is flushed
    // too, for a change whose copy goes next.
    void done(quint64 record, bool sync = false);
    // This process is about to make named temporary files in folder: a later run looks there.
    void usingFolder(const QString &folder);

    // A new file in the safety folder, named for this process; -1 with errno.
    int createCopy(QString *path);

    // Called at exit: a journal whose every change is done goes with its process.
    void close();

private:
    Journal() = default;
    bool append(const QByteArray &line, bool sync, QString *error);

    std::mutex mutex_;
    int fd_ = -1;
    quint64 next_ = 1;
    qint64 open_ = 0;      // changes begun and not yet done
    QByteArray path_;
    QString safety_;
    QByteArray folders_; // folders already named, one per line
};

} // namespace journal
