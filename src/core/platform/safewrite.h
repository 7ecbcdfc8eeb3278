#pragma once

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <sys/types.h>

// Giving a user's file new content so that a failure at any moment leaves the old content
// byte for byte, and a success keeps everything else about the file: its owner and group
// (as far as this process may set them), every mode bit, ACLs and extended attributes, all
// its hard links, and a symbolic link stays a link to it.
//
// Two ways, chosen when the file is opened:
// - Replace: the new content goes into a new file beside the target (a short name, whatever
//   the target's length), which takes the attributes of the old file and its place in one
//   rename.
// - InPlace: where a new file could not be the same file (more than one hard link, an owner
//   or attribute this process may not give a new file, a folder that takes no new files but a
//   file that may be written), a complete copy of the old content is kept elsewhere first,
//   the file is written where it stands, and the copy is put back if anything fails.
namespace safewrite {

// Called with the number of bytes just handled; false stops the work.
using Progress = std::function<bool(qint64 bytes)>;

class SafeFile
{
public:
    enum class Method { None, Replace, InPlace };

    SafeFile() = default;
    SafeFile(SafeFile &&other) noexcept;
    SafeFile &operator=(SafeFile &&other) noexcept;
    SafeFile(const SafeFile &) = delete;
    SafeFile &operator=(const SafeFile &) = delete;
    ~SafeFile();

    // Gets ready to give the file at path new content; nothing visible changes. The file need
    // not exist; when it does it must be a regular file that this process may write. InPlace
    // makes its safety copy here. False with errorString() when it cannot be done. Without
    // followLink a symbolic link is refused ("symbolic link: not followed"), and the file is
    // opened and replaced through its folder's descriptor without following one, so a link put
    // in its place later changes nothing elsewhere. Names are bytes (fsname.h).
    bool open(const QString &path, const Progress &progress = {}, bool followLink = true);

    Method method() const { return method_; }
    // Replace: the new file, to be written from its start. -1 otherwise.
    int newFile() const { return method_ == Method::Replace ? newFd_ : -1; }
    // InPlace: a complete copy of the old content, open for reading. -1 otherwise.
    int safetyCopy() const { return method_ == Method::InPlace ? safetyFd_ : -1; }
    // The file whose content changes (symbolic links followed).
    QString target() const { return target_; }

    // Replace: starts writing to the disk what newFile() holds so far, so that flush() has less
    // to wait for. Call it now and then while writing.
    void wrote();

    // Puts what was written so far on the disk: the new file, or the safety copy.
    bool flush();

    // Replace: the caller has put the new file on the disk together with others (syncfs) and
    // will do the same for the rename: commit() then syncs neither the file nor its folder.
    void flushedTogether();

    // Writes the new content of an in-place update into fd, the target opened for writing:
    // from wherever it chooses, leaving the file offset at the new end. Empty, or the error.
    using InPlaceWriter = std::function<QString(int fd)>;

    // Replace: gives the new file the old one's attributes and its place. InPlace: records the
    // change in the journal (flushed), has write put the new content into the target, cuts it
    // to its new length and syncs it, marks the record done, or on any failure puts the old
    // content back (the next start does it if this process cannot). False with errorString()
    // when the file did not get its new content.
    // InPlace: written, when given, is called once the new content is on the disk and before the
    // record is marked done, so that what a kill leaves afterwards is already known to be new.
    bool commit(const InPlaceWriter &write = {}, const std::function<void()> &written = {});

    // Removes what open() made; the target stays as it was.
    void abandon();

    QString errorString() const { return error_; }

private:
    bool fail(const QString &error);
    bool openReplace(int oldFd, bool *inPlace);
    bool openInPlace(int oldFd, qint64 size, const Progress &progress);
    int createNew(mode_t mode);
    bool linkNew();

    int dirFd_ = -1;       // the target's folder
    QByteArray name_;      // the target's name in it
    bool followLink_ = true;
    bool unnamed_ = false; // Replace: the new file has no name until commit() (O_TMPFILE)

    Method method_ = Method::None;
    QString target_;
    QString newPath_;      // Replace: the new file beside the target
    QString safetyPath_;   // InPlace: the copy of the old content
    int oldFd_ = -1;       // the target as it was, for its attributes
    int newFd_ = -1;
    int safetyFd_ = -1;
    bool keepSafety_ = false; // the old content could not be put back: the copy is all there is
    bool flushed_ = false;
    bool flushedTogether_ = false;
    qint64 oldSize_ = 0;
    qint64 writtenBack_ = 0; // Replace: the part of the new file already sent to the disk
    unsigned oldMode_ = 0;
    QString error_;
};

// Writes bytes as the whole new content of the file at path. Empty, or what went wrong.
QString writeFile(const QString &path, QByteArrayView bytes);

// Copies [from, to) of in to the current offset of out, in the kernel where it can; progress
// gets each piece. Empty, or what went wrong.
QString copyRange(int in, qint64 from, qint64 to, int out, const Progress &progress = {});
// Writes all of bytes at offset of fd. Empty, or what went wrong.
QString writeAt(int fd, qint64 offset, QByteArrayView bytes);
// Writes all of bytes at the current offset of fd. Empty, or what went wrong.
QString writeAll(int fd, QByteArrayView bytes);

// The folder for safety copies: private, under the user's cache folder, never beside the file
// itself nor in the temporary folder. Empty when there is no such folder.
QString safetyFolder();

// The system's description of errno code.
QString systemError(int code);

// Why a user's file could not be written, in plain words where the system's are misleading: a
// read-only file system says so, a full disk says so.
QString fileError(int code);

} // namespace safewrite
