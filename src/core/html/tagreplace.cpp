#include "core/html/tagreplace.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace html {

namespace {

constexpr qint64 ChunkSize = 1024 * 1024;
constexpr qsizetype OldTagLimit = 64 * 1024;

// A small page needs no large buffer.
QByteArray chunkFor(qint64 size)
{
    return QByteArray(qBound<qint64>(4096, size, ChunkSize), Qt::Uninitialized);
}

} // namespace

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
        if (got == 0)
            break;
        scanner.feed(chunk.constData(), got);
    }
    scanner.finish();
    if (utf16)
        *utf16 = scanner.utf16();
    return scanner.location();
}

QString utf16Page()
{
    return QStringLiteral("UTF-16 page: not changed");
}

QList<Piece> rewritePlan(const TagLocation &tag, qint64 inputSize, QByteArrayView tagLine)
{
    const auto range = [](qint64 from, qint64 to) { return Piece{from, qMax(from, to), {}}; };
    const auto bytes = [](QByteArrayView text) { return Piece{0, 0, text.toByteArray()}; };
    QList<Piece> plan{range(0, tag.startLine)}; // always first: an in-place update skips it
    if (tag.textBefore)
        plan << range(tag.startLine, tag.open) << bytes(tag.lineEnd);
    else if (tag.startLine == 0 && tag.bom)
        plan << range(0, 3);
    if (tag.kept.isEmpty()) {
        plan << bytes(tagLine);
    } else {
        // The kept attributes go before the built tag's closing " >".
        QByteArrayView head = tagLine;
        QByteArrayView close;
        if (head.endsWith(">")) {
            const qsizetype cut = head.endsWith(" >") ? 2 : 1;
            close = head.last(cut);
            head.chop(cut);
        }
        QByteArray text = head.toByteArray();
        for (const KeptAttributes &kept : tag.kept) {
            text += ' ';
            plan << bytes(text) << range(kept.from, kept.to);
            text.clear();
            if (kept.valueFrom >= 0)
                plan << bytes("=") << range(kept.valueFrom, kept.valueTo);
        }
        plan << bytes(close);
    }
    if (tag.textAfter)
        plan << bytes(tag.lineEnd) << range(tag.close + 1, tag.endOfLine);
    plan << range(tag.endOfLine, tag.nextLine) << range(tag.nextLine, inputSize);
    return plan;
}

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

QString rewritePage(QIODevice &input, QIODevice &output, const TagLocation &tag, QByteArrayView tagLine)
{
    QByteArray chunk = chunkFor(input.size());
    const auto put = [&output](const char *data, qint64 size) {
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

// Opens a page for reading: only regular files, since a FIFO or a device could block or never end.
QString openPage(QFile &file)
{
    const QFileInfo info(file.fileName());
    if (info.exists() && !info.isFile())
        return info.isDir() ? QStringLiteral("%1 is a folder, not a file").arg(file.fileName())
                            : QStringLiteral("%1 is not a regular file").arg(file.fileName());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return file.errorString();
    return QString();
}

// Scans the open page; progress gets the bytes read so far and may stop the scan.
std::optional<TagLocation> scanPage(QFile &file, const safewrite::Progress &progress, QString *error, bool *stopped,
                                    qint64 *done, bool *utf16 = nullptr)
{
    BodyTagScanner scanner;
    QByteArray chunk = chunkFor(file.size());
    while (!scanner.done()) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0) {
            *error = file.errorString();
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

} // namespace

PageRewrite PageRewrite::prepare(const QString &path, QByteArrayView tagLine, const Progress &progress, bool followLink)
{
    PageRewrite page;
    page.tagLine_ = tagLine.toByteArray();
    QFile input(path);
    QString error = openPage(input);
    if (!error.isEmpty()) {
        page.fail(error);
        return page;
    }
    qint64 done = 0;
    bool stopped = false;
    const safewrite::Progress counted = [&](qint64 bytes) {
        done += bytes;
        if (progress && !progress(done))
            stopped = true;
        return !stopped;
    };
    bool utf16 = false;
    const std::optional<TagLocation> tag = scanPage(input, progress, &error, &stopped, &done, &utf16);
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
    struct stat info {};
    if (fstat(input.handle(), &info) != 0) {
        page.fail(safewrite::systemError(errno));
        return page;
    }
    page.size_ = info.st_size;
    const qint64 tagSize = tag->close + 1 - tag->open;
    if (!input.seek(tag->open)) {
        page.fail(input.errorString());
        return page;
    }
    page.oldTag_ = input.read(qMin<qint64>(tagSize, OldTagLimit));

    if (!page.file_.open(path, counted)) {
        page.cancelled_ = stopped;
        page.fail(page.file_.errorString());
        return page;
    }
    if (page.file_.method() == safewrite::SafeFile::Method::Replace) {
        safewrite::SafeFile &file = page.file_;
        error = writePieces(input.handle(), file.newFile(), rewritePlan(page.tag_, page.size_, page.tagLine_),
                            [&counted, &file](qint64 bytes) {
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

PageRewrite::~PageRewrite()
{
    if (!committed_)
        file_.abandon();
}

ApplyResult PageRewrite::fail(const QString &error)
{
    file_.abandon();
    outcome_ = ApplyResult::Outcome::Failed;
    error_ = error;
    return {outcome_, error_};
}

bool PageRewrite::flush()
{
    if (outcome_ != ApplyResult::Outcome::Replaced || committed_)
        return outcome_ == ApplyResult::Outcome::Replaced;
    if (!file_.flush()) {
        fail(file_.errorString());
        return false;
    }
    return true;
}

ApplyResult PageRewrite::commit()
{
    if (outcome_ != ApplyResult::Outcome::Replaced || committed_)
        return {outcome_, error_};
    const bool done = file_.commit([this](int fd) {
        // Everything before the tag's first line is the same already.
        if (lseek(fd, tag_.startLine, SEEK_SET) != tag_.startLine)
            return safewrite::systemError(errno);
        return writePieces(file_.safetyCopy(), fd, rewritePlan(tag_, size_, tagLine_).mid(1), {});
    });
    if (!done)
        return fail(file_.errorString());
    committed_ = true;
    return {outcome_, QString()};
}

void PageRewrite::abandon()
{
    file_.abandon();
    if (outcome_ == ApplyResult::Outcome::Replaced && !committed_) {
        outcome_ = ApplyResult::Outcome::Failed;
        error_ = QStringLiteral("Abandoned");
    }
}

ApplyResult applyBodyTag(const QString &path, QByteArrayView tagLine)
{
    PageRewrite page = PageRewrite::prepare(path, tagLine);
    if (page.outcome() != ApplyResult::Outcome::Replaced)
        return {page.outcome(), page.error()};
    page.flush();
    return page.commit();
}

ApplyResult applyBodyTagToCopy(const QString &source, const QString &target, QByteArrayView tagLine)
{
    const auto failed = [](const QString &error) { return ApplyResult{ApplyResult::Outcome::Failed, error}; };
    QFile input(source);
    QString error = openPage(input);
    if (!error.isEmpty())
        return failed(error);
    bool stopped = false;
    qint64 done = 0;
    const std::optional<TagLocation> tag = scanPage(input, {}, &error, &stopped, &done);
    if (!error.isEmpty())
        return failed(error);
    struct stat info {};
    if (fstat(input.handle(), &info) != 0)
        return failed(safewrite::systemError(errno));

    const QByteArray name = QFile::encodeName(target);
    unlink(name.constData());
    const int out = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return failed(safewrite::systemError(errno));
    // Without a tag the page is shown as it is.
    error = tag ? writePieces(input.handle(), out, rewritePlan(*tag, info.st_size, tagLine), {})
                : safewrite::copyRange(input.handle(), 0, info.st_size, out);
    if (close(out) != 0 && error.isEmpty())
        error = safewrite::systemError(errno);
    if (!error.isEmpty())
        return failed(error);
    return {tag ? ApplyResult::Outcome::Replaced : ApplyResult::Outcome::NotFound, QString()};
}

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
