/*
 * Replaces the first BODY start tag of an HTML page with a new tag line and keeps every other
 * byte. BodyTagScanner finds the tag, and rewritePlan turns its location into an ordered list of
 * pieces: literal bytes, or byte ranges copied from the old page. rewritePage, writePieces and
 * newTagText play that plan back. PageRewrite::prepare scans the file and then takes one of two
 * paths. If the new bytes have the same length as the old ones, it keeps a patch that flush
 * journals and writes in place. Otherwise it writes through a safewrite::SafeFile. commit finishes
 * either path, and a move or destruction without commit abandons it.
 */
#include "core/html/tagreplace.h"
#include "core/batch/journalfile.h"
#include "core/platform/fsname.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace html {

namespace {

// The largest read buffer. OldTagLimit caps how many bytes of the old tag prepare keeps in
// oldTag_.
constexpr qint64 ChunkSize = 1024 * 1024;
constexpr qsizetype OldTagLimit = 64 * 1024;
// Larger same-length changes are written beside like any other: the journal holds these bytes twice.
constexpr qint64 PatchLimit = 64 * 1024;

// A small page needs no large buffer.
QByteArray chunkFor(qint64 size)
{
    // qBound(min, value, max): a 500-byte page gets 4096 bytes, a 200 KB page gets 200 KB, and a
    // 10 MB page gets 1 MiB. A device that reports size 0 also gets 4096.
    return QByteArray(qBound<qint64>(4096, size, ChunkSize), Qt::Uninitialized);
}

} // namespace

// Feeds the device to the scanner chunk by chunk until the scanner is done or the data ends. A
// read error gives nothing, with the device's error text. utf16 is set even when no tag is found.
std::optional<TagLocation> findBodyTag(QIODevice &input, QString *error, bool *utf16)
{
    BodyTagScanner scanner;
    QByteArray chunk = chunkFor(input.size());
    while (!scanner.done()) {
        const qint64 got = input.read(chunk.data(), chunk.size());
        if (got < 0) {
            if (error)
                *error = input.errorString();
            return std::nullopt;
        }
        // End of data: finish() below still runs, and a page without a tag gives nothing with
        // error left untouched.
        if (got == 0)
            break;
        scanner.feed(chunk.constData(), got);
    }
    scanner.finish();
    if (utf16)
        *utf16 = scanner.utf16();
    return scanner.location();
}

// Error text that prepare attaches to a NotFound result when the scanner reported UTF-16.
QString utf16Page()
{
    return QStringLiteral("UTF-16 page: not changed");
}

// The plan's pieces are written in order. A piece with from < to copies those input bytes, and a
// piece with no range writes its literal bytes. For a tag alone on its line, the plan is
// [0,startLine), tagLine, [endOfLine,nextLine), [nextLine,inputSize). range clamps to >= from, so
// an inverted range copies nothing.
QList<Piece> rewritePlan(const TagLocation &tag, qint64 inputSize, QByteArrayView tagLine)
{
    const auto range = [](qint64 from, qint64 to) { return Piece{from, qMax(from, to), {}}; };
    const auto bytes = [](QByteArrayView text) { return Piece{0, 0, text.toByteArray()}; };
    QList<Piece> plan{range(0, tag.startLine)}; // always first: an in-place update skips it
    // Text before the tag on its line is kept, and lineEnd then starts the new tag on a line of
    // its own. Without such text, a tag on the first line keeps the page's 3 BOM bytes.
    if (tag.textBefore)
        plan << range(tag.startLine, tag.open) << bytes(tag.lineEnd);
    else if (tag.startLine == 0 && tag.bom)
        plan << range(0, 3);
    if (tag.kept.isEmpty()) {
        plan << bytes(tagLine);
    } else {
        // The kept attributes go before the built tag's closing " >".
        QByteArrayView head = tagLine;
        // Splits off the tag's closing: "<BODY TEXT=\"#000000\" >" ends in " >", so cut is 2 and
        // close is " >". A tagLine not ending in ">" is all head, and close stays empty.
        QByteArrayView close;
        if (head.endsWith(">")) {
            const qsizetype cut = head.endsWith(" >") ? 2 : 1;
            close = head.last(cut);
            head.chop(cut);
        }
        QByteArray text = head.toByteArray();
        // Only the first kept attribute carries head, because text is cleared after it. Each
        // attribute gets a space and its copied name range, then "=" and its copied value range
        // when valueFrom is not negative.
        for (const KeptAttributes &kept : tag.kept) {
            text += ' ';
            plan << bytes(text) << range(kept.from, kept.to);
            text.clear();
            if (kept.valueFrom >= 0)
                plan << bytes("=") << range(kept.valueFrom, kept.valueTo);
        }
        plan << bytes(close);
    }
    // Text after the tag's '>' on the same line moves to a new line after lineEnd.
    if (tag.textAfter)
        plan << bytes(tag.lineEnd) << range(tag.close + 1, tag.endOfLine);
    plan << range(tag.endOfLine, tag.nextLine) << range(tag.nextLine, inputSize);
    return plan;
}

// Builds only the new tag's bytes. Zeroing the line offsets and flags makes the plan's surrounding
// ranges empty, so only the tag pieces remain. It gives nothing if the text would pass limit, a
// seek fails or a read comes back short. The device's position is left after the last range read.
std::optional<QByteArray> newTagText(QIODevice &input, const TagLocation &tag, QByteArrayView tagLine,
                                     qint64 limit)
{
    // The pieces between the kept text before the tag and the kept text after it.
    TagLocation only = tag;
    only.textBefore = only.textAfter = false;
    only.startLine = only.endOfLine = only.nextLine = 0;
    only.bom = false;
    QByteArray text;
    for (const Piece &piece : rewritePlan(only, 0, tagLine)) {
        // Counts both literal bytes and the range still to be read, so nothing over limit is ever
        // read.
        if (text.size() + piece.bytes.size() + (piece.to - piece.from) > limit)
            return std::nullopt;
        text += piece.bytes;
        if (piece.from < piece.to) {
            if (!input.seek(piece.from))
                return std::nullopt;
            const QByteArray part = input.read(piece.to - piece.from);
            if (part.size() != piece.to - piece.from)
                return std::nullopt;
            text += part;
        }
    }
    return text;
}

// Streams the plan from input to output. It seeks before each range, so input must be seekable. It
// gives an empty text on success and an error text otherwise. A read that ends before a range is
// done counts as an error.
QString rewritePage(QIODevice &input, QIODevice &output, const TagLocation &tag, QByteArrayView tagLine)
{
    QByteArray chunk = chunkFor(input.size());
    const auto put = [&output](const char *data, qint64 size) {
        // Empty pieces count as written, so literal-only or range-only pieces need no special
        // case.
        return size == 0 || output.write(data, size) == size;
    };
    const auto writeFailed = [&output] {
        return output.errorString().isEmpty() ? QStringLiteral("The new page could not be written") : output.errorString();
    };
    for (const Piece &piece : rewritePlan(tag, input.size(), tagLine)) {
        if (!put(piece.bytes.constData(), piece.bytes.size()))
            return writeFailed();
        if (piece.from < piece.to && !input.seek(piece.from))
            return input.errorString();
        for (qint64 left = piece.to - piece.from; left > 0;) {
            const qint64 got = input.read(chunk.data(), qMin<qint64>(left, chunk.size()));
            if (got <= 0)
                return input.errorString().isEmpty() ? QStringLiteral("The file could not be read to its end")
                                                     : input.errorString();
            if (!put(chunk.constData(), got))
                return writeFailed();
            left -= got;
        }
    }
    return QString();
}

namespace {

// Descriptor version of rewritePage: for each piece, its literal bytes and then its range.
// progress goes to copyRange, and the first error stops the loop.
QString writePieces(int in, int out, const QList<Piece> &plan, const safewrite::Progress &progress)
{
    for (const Piece &piece : plan) {
        QString error = safewrite::writeAll(out, piece.bytes);
        if (error.isEmpty())
            error = safewrite::copyRange(in, piece.from, piece.to, out, progress);
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

// Opens a page for reading: only regular files, since a FIFO or a device could block or never
// end. Gives the descriptor, or -1 with error set.
int openPage(const QString &path, bool followLink, QString *error, struct stat *info)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO. Without followLink, O_NOFOLLOW makes a
    // symbolic link fail with ELOOP, which gets its own message. EINTR is retried.
    const QByteArray name = fsname::encode(path);
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errno == ELOOP && !followLink ? QStringLiteral("symbolic link: not followed") : safewrite::fileError(errno);
        return -1;
    }
    // Anything but a regular file is refused and closed, and a folder gets its own message.
    if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        *error = S_ISDIR(info->st_mode) ? QStringLiteral("%1 is a folder, not a file").arg(fsname::display(path))
                                        : QStringLiteral("%1 is not a regular file").arg(fsname::display(path));
        ::close(fd);
        return -1;
    }
    return fd;
}

// Closes on every way out.
struct FdCloser
{
    // -1 means there is nothing to close, as openPage returns on failure.
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Scans the open page; progress gets the bytes read so far and may stop the scan.
std::optional<TagLocation> scanPage(int fd, qint64 size, const safewrite::Progress &progress, QString *error,
                                    bool *stopped, qint64 *done, bool *utf16 = nullptr)
{
    // Reads with ::read in growing pieces: with a 1 MiB chunk, reads are 64K, 128K, 256K, 512K and
    // then 1M each. done keeps a running total across calls. A progress that returns false sets
    // stopped and the error "Cancelled". A page without a tag gives nothing with error left empty.
    BodyTagScanner scanner;
    QByteArray chunk = chunkFor(size);
    // Small pieces first: the tag is mostly near the top of the page.
    qint64 piece = qMin<qint64>(chunk.size(), 64 * 1024);
    while (!scanner.done()) {
        const ssize_t got = ::read(fd, chunk.data(), size_t(piece));
        piece = qMin<qint64>(piece * 2, chunk.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *error = safewrite::systemError(errno);
            return std::nullopt;
        }
        if (got == 0)
            break;
        scanner.feed(chunk.constData(), got);
        *done += got;
        if (progress && !progress(*done)) {
            *stopped = true;
            *error = QStringLiteral("Cancelled");
            return std::nullopt;
        }
    }
    scanner.finish();
    if (utf16)
        *utf16 = scanner.utf16();
    return scanner.location();
}

// pread does not move the file offset, so it can be mixed with sequential reads of the same
// descriptor. It fails on a read error, or when the file ends before size bytes.
bool readAt(int fd, qint64 offset, qint64 size, QByteArray *bytes)
{
    bytes->resize(size);
    for (qint64 done = 0; done < size;) {
        const ssize_t got = ::pread(fd, bytes->data() + done, size_t(size - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// When the new page differs from the old only in bytes of the same length, those bytes.
std::optional<PageRewrite::Patch> samePlaceChange(int fd, const QList<Piece> &plan, qint64 size)
{
    // The plan must start with an unchanged range from 0 and end with an unchanged range to size,
    // with at least one piece between them. The middle pieces' output must fill exactly [from,to).
    // Example: first range ends at 100 and last starts at 160, so the new middle must be exactly
    // 60 bytes.
    if (plan.size() < 3 || plan.first().from != 0 || !plan.first().bytes.isEmpty() || plan.last().to != size
        || !plan.last().bytes.isEmpty())
        return std::nullopt;
    const qint64 from = plan.first().to;
    const qint64 to = plan.last().from;
    if (to - from > PatchLimit)
        return std::nullopt;
    PageRewrite::Patch patch;
    patch.offset = from;
    for (qsizetype i = 1; i + 1 < plan.size(); ++i) {
        const Piece &piece = plan[i];
        if (piece.from == piece.to) {
            patch.newBytes += piece.bytes;
        } else {
            QByteArray old;
            if (!readAt(fd, piece.from, piece.to - piece.from, &old))
                return std::nullopt;
            patch.newBytes += old;
        }
        // Stops as soon as the new bytes pass the old span, before reading further ranges.
        if (patch.newBytes.size() > to - from)
            return std::nullopt;
    }
    if (patch.newBytes.size() != to - from || !readAt(fd, from, to - from, &patch.oldBytes))
        return std::nullopt;
    return patch;
}

} // namespace

// Order: open, scan with progress, fstat again for the size, keep up to 64 KiB of the old tag,
// then choose the path. The patch path writes nothing here. The SafeFile path with Method::Replace
// writes the whole new page now into the SafeFile's new file.
PageRewrite PageRewrite::prepare(const QString &path, QByteArrayView tagLine, const Progress &progress, bool followLink)
{
    PageRewrite page;
    page.tagLine_ = tagLine.toByteArray();
    page.path_ = path;
    page.followLink_ = followLink;
    QString error;
    struct stat info {};
    const FdCloser input{openPage(path, followLink, &error, &info)};
    if (input.fd < 0) {
        page.fail(error);
        return page;
    }
    qint64 done = 0;
    bool stopped = false;
    // Adds to the done that scanPage has already counted, so progress sees one running total over
    // scan and write. Once stopped, it keeps returning false.
    const safewrite::Progress counted = [&](qint64 bytes) {
        done += bytes;
        if (progress && !progress(done))
            stopped = true;
        return !stopped;
    };
    bool utf16 = false;
    const std::optional<TagLocation> tag = scanPage(input.fd, info.st_size, progress, &error, &stopped, &done, &utf16);
    // An empty error means the page was read to its end without a tag. Otherwise reading failed or
    // was cancelled.
    if (!tag) {
        page.cancelled_ = stopped;
        if (error.isEmpty()) {
            page.outcome_ = ApplyResult::Outcome::NotFound;
            if (utf16)
                page.error_ = utf16Page();
        } else {
            page.fail(error);
        }
        return page;
    }
    page.tag_ = *tag;
    if (::fstat(input.fd, &info) != 0) {
        page.fail(safewrite::systemError(errno));
        return page;
    }
    page.size_ = info.st_size;
    // close is the index of '>', so the span includes it: open 120 and close 159 give 40 bytes.
    const qint64 tagSize = tag->close + 1 - tag->open;
    if (!readAt(input.fd, tag->open, qMin<qint64>(tagSize, OldTagLimit), &page.oldTag_)) {
        page.fail(safewrite::systemError(errno));
        return page;
    }

    // The same length: only those bytes change, in place, behind a record of the old ones.
    const QList<Piece> plan = rewritePlan(page.tag_, page.size_, page.tagLine_);
    if (std::optional<Patch> patch = samePlaceChange(input.fd, plan, page.size_)) {
        // A page that is not this user's to write is refused as any other write would be.
        const QByteArray name = fsname::encode(path);
        // Opening for writing and closing at once checks write permission before any journal
        // record exists.
        const int probe = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
        if (probe < 0) {
            page.fail(errno == ELOOP && !followLink ? QStringLiteral("symbolic link: not followed") : safewrite::fileError(errno));
            return page;
        }
        ::close(probe);
        // Device and inode let writePatch detect that the path now names another file.
        patch->device = info.st_dev;
        patch->inode = info.st_ino;
        page.patch_ = std::move(*patch);
        page.outcome_ = ApplyResult::Outcome::Replaced;
        return page;
    }

    if (!page.file_.open(path, counted, followLink)) {
        page.cancelled_ = stopped;
        page.fail(page.file_.errorString());
        return page;
    }
    if (page.file_.method() == safewrite::SafeFile::Method::Replace) {
        safewrite::SafeFile &file = page.file_;
        error = writePieces(input.fd, file.newFile(), plan, [&counted, &file](qint64 bytes) {
            file.wrote();
            return counted(bytes);
        });
        if (!error.isEmpty()) {
            page.cancelled_ = stopped;
            page.fail(error);
            return page;
        }
    }
    page.outcome_ = ApplyResult::Outcome::Replaced;
    return page;
}

PageRewrite::PageRewrite(PageRewrite &&other) noexcept
{
    *this = std::move(other);
}

// A rewrite still pending here is abandoned before the new state is taken over. other is marked
// committed and its patch is taken, so its destructor abandons nothing it handed over.
PageRewrite &PageRewrite::operator=(PageRewrite &&other) noexcept
{
    if (this != &other) {
        if (!committed_)
            abandon();
        outcome_ = other.outcome_;
        error_ = std::move(other.error_);
        cancelled_ = other.cancelled_;
        committed_ = other.committed_;
        oldTag_ = std::move(other.oldTag_);
        tagLine_ = std::move(other.tagLine_);
        tag_ = other.tag_;
        size_ = other.size_;
        path_ = std::move(other.path_);
        followLink_ = other.followLink_;
        patch_ = std::exchange(other.patch_, std::nullopt);
        file_ = std::move(other.file_);
        other.committed_ = true; // nothing left for it to abandon
    }
    return *this;
}

PageRewrite::~PageRewrite()
{
    if (!committed_)
        abandon();
}

// Also returns the result, so callers can return fail(...) directly.
ApplyResult PageRewrite::fail(const QString &error)
{
    file_.abandon();
    outcome_ = ApplyResult::Outcome::Failed;
    error_ = error;
    return {outcome_, error_};
}

// A /proc path to the still-open new file, for reading the new page before commit. It is empty in
// patch mode, after commit, or when no new file is open.
QString PageRewrite::newContent() const
{
    if (committed_ || patch_ || file_.newFile() < 0)
        return QString();
    return QStringLiteral("/proc/self/fd/%1").arg(file_.newFile());
}

QString PageRewrite::recordPatch(bool sync)
{
    // A nonzero record means the patch is already journaled, so a second flush does not record it
    // twice.
    if (!patch_ || patch_->record != 0)
        return QString();
    QString error;
    journal::Journal *log = journal::Journal::current(&error);
    if (log)
        patch_->record = log->beginPatch(path_, patch_->offset, patch_->oldBytes, patch_->newBytes, &error, sync);
    if (!log || patch_->record == 0) {
        fail(QStringLiteral("The change could not be recorded: %1").arg(error));
        return error_;
    }
    return QString();
}

QString PageRewrite::writePatch()
{
    // An open patch fd means the bytes were already written.
    if (!patch_ || patch_->fd >= 0)
        return QString();
    const auto failed = [this](const QString &error) {
        // Nothing was written: the record only says a change that never began.
        if (journal::Journal *log = journal::Journal::current())
            log->done(patch_->record);
        patch_.reset();
        fail(error);
        return error_;
    };
    const QByteArray name = fsname::encode(path_);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLink_ ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return failed(errno == ELOOP && !followLink_ ? QStringLiteral("symbolic link: not followed") : safewrite::fileError(errno));
    struct stat info {};
    QByteArray now;
    // Another program may have changed the page since it was read: then it stays as that one left it.
    if (::fstat(fd, &info) != 0 || info.st_dev != patch_->device || info.st_ino != patch_->inode
        || info.st_size != size_ || !readAt(fd, patch_->offset, patch_->oldBytes.size(), &now) || now != patch_->oldBytes) {
        ::close(fd);
        return failed(QStringLiteral("it was changed by another program while it was being written"));
    }
    patch_->fd = fd;
    const QString error = safewrite::writeAt(fd, patch_->offset, patch_->newBytes);
    if (!error.isEmpty()) {
        rollBackPatch();
        // rollBackPatch leaves error_ as it was, so the write's own error is given unless an
        // earlier one was stored.
        return error_.isEmpty() ? error : error_;
    }
    return QString();
}

// Puts the old bytes back and syncs them. The journal record is closed only when that worked or
// nothing was ever opened.
void PageRewrite::rollBackPatch()
{
    if (!patch_)
        return;
    journal::Journal *log = journal::Journal::current();
    const bool back = patch_->fd >= 0 && safewrite::writeAt(patch_->fd, patch_->offset, patch_->oldBytes).isEmpty()
        && ::fdatasync(patch_->fd) == 0;
    // When even that fails the record stays open, and the next start puts the old bytes back.
    if ((back || patch_->fd < 0) && log)
        log->done(patch_->record);
    if (patch_->fd >= 0)
        ::close(patch_->fd);
    patch_.reset();
    outcome_ = ApplyResult::Outcome::Failed;
}

// In patch mode: journal with sync, write, fdatasync, and roll back if the sync fails. flushed
// tells commit the work is done. After commit it just reports whether the outcome is Replaced.
bool PageRewrite::flush()
{
    if (outcome_ != ApplyResult::Outcome::Replaced || committed_)
        return outcome_ == ApplyResult::Outcome::Replaced;
    if (patch_) {
        if (!recordPatch(true).isEmpty() || !writePatch().isEmpty())
            return false;
        if (::fdatasync(patch_->fd) != 0) {
            const QString error = safewrite::fileError(errno);
            rollBackPatch();
            fail(error);
            return false;
        }
        patch_->flushed = true;
        return true;
    }
    if (!file_.flush()) {
        fail(file_.errorString());
        return false;
    }
    return true;
}

ApplyResult PageRewrite::commit(const std::function<void()> &written)
{
    if (outcome_ != ApplyResult::Outcome::Replaced || committed_)
        return {outcome_, error_};
    if (patch_) {
        if (!patch_->flushed && !flush())
            return {outcome_, error_};
        if (journal::Journal *log = journal::Journal::current())
            log->done(patch_->record);
        ::close(patch_->fd);
        patch_->fd = -1;
        committed_ = true;
        return {outcome_, QString()};
    }
    // The SafeFile calls this with a descriptor to the page. The plan minus its first piece is
    // written from the safety copy, starting at the tag's line.
    const bool done = file_.commit([this](int fd) {
        // Everything before the tag's first line is the same already.
        if (lseek(fd, tag_.startLine, SEEK_SET) != tag_.startLine)
            return safewrite::systemError(errno);
        return writePieces(file_.safetyCopy(), fd, rewritePlan(tag_, size_, tagLine_).mid(1), {});
    }, written);
    if (!done)
        return fail(file_.errorString());
    committed_ = true;
    return {outcome_, QString()};
}

void PageRewrite::abandon()
{
    if (patch_)
        rollBackPatch();
    file_.abandon();
    // NotFound and Failed results keep their own messages; only an unfinished replacement becomes
    // "Abandoned".
    if (outcome_ == ApplyResult::Outcome::Replaced && !committed_) {
        outcome_ = ApplyResult::Outcome::Failed;
        error_ = QStringLiteral("Abandoned");
    }
}

// The whole rewrite in one call. A NotFound from prepare passes through with any UTF-16 message.
ApplyResult applyBodyTag(const QString &path, QByteArrayView tagLine)
{
    PageRewrite page = PageRewrite::prepare(path, tagLine);
    if (page.outcome() != ApplyResult::Outcome::Replaced)
        return {page.outcome(), page.error()};
    if (!page.flush())
        return {page.outcome(), page.error()};
    return page.commit();
}

// Follows links in source and scans without progress. A page without a tag is copied unchanged and
// reported as NotFound.
ApplyResult applyBodyTagToCopy(const QString &source, const QString &target, QByteArrayView tagLine)
{
    const auto failed = [](const QString &error) { return ApplyResult{ApplyResult::Outcome::Failed, error}; };
    QString error;
    struct stat info {};
    const FdCloser input{openPage(source, true, &error, &info)};
    if (input.fd < 0)
        return failed(error);
    bool stopped = false;
    qint64 done = 0;
    const std::optional<TagLocation> tag = scanPage(input.fd, info.st_size, {}, &error, &stopped, &done);
    if (!error.isEmpty())
        return failed(error);
    if (::fstat(input.fd, &info) != 0)
        return failed(safewrite::systemError(errno));

    const QByteArray name = fsname::encode(target);
    // Removing target first lets O_CREAT|O_EXCL create a new file instead of writing into an
    // existing file or through a link.
    unlink(name.constData());
    const int out = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return failed(safewrite::systemError(errno));
    // Without a tag the page is shown as it is.
    error = tag ? writePieces(input.fd, out, rewritePlan(*tag, info.st_size, tagLine), {})
                : safewrite::copyRange(input.fd, 0, info.st_size, out);
    // A close error counts only when nothing failed before it.
    if (close(out) != 0 && error.isEmpty())
        error = safewrite::systemError(errno);
    if (!error.isEmpty())
        return failed(error);
    return {tag ? ApplyResult::Outcome::Replaced : ApplyResult::Outcome::NotFound, QString()};
}

// Each code point outside ASCII becomes a decimal reference: U+00E9 gives "&#233;". toUcs4 joins
// surrogate pairs, so U+1F600 gives "&#128512;" rather than two references.
QByteArray asciiWithReferences(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const char32_t code : text.toUcs4()) {
        if (code < 0x80)
            bytes += static_cast<char>(code);
        else
            bytes += "&#" + QByteArray::number(static_cast<uint>(code)) + ';';
    }
    return bytes;
}

} // namespace html
