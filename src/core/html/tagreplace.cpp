#include "core/html/tagreplace.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace html {

namespace {

constexpr qint64 ChunkSize = 1024 * 1024;

// A small page needs no large buffer.
QByteArray chunkFor(const QIODevice &input)
{
    return QByteArray(qBound<qint64>(4096, input.size(), ChunkSize), Qt::Uninitialized);
}
constexpr qsizetype OutputFlushSize = 4 * 1024 * 1024;

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Buffers output and turns every line end (LF, CR LF, lone CR) into CR LF.
class CrLfWriter
{
public:
    explicit CrLfWriter(QIODevice &output) : output_(output) {}

    // Copies text, line ends normalised. The last line of a piece may go on in the next one.
    // Runs already ended by CR LF go out in one piece.
    void lines(const char *data, qsizetype size)
    {
        if (size == 0)
            return;
        qsizetype i = 0;
        if (pendingCr_) {
            pendingCr_ = false;
            put("\r\n", 2);
            if (data[0] == '\n')
                i = 1;
        }
        qsizetype run = i;
        for (; i < size; ++i) {
            const char c = data[i];
            if (c != '\n' && c != '\r')
                continue;
            if (c == '\r') {
                if (i + 1 == size) {
                    put(data + run, i - run);
                    pendingCr_ = true; // its LF, if any, comes with the next piece
                    lineOpen_ = false;
                    return;
                }
                if (data[i + 1] == '\n') {
                    ++i; // already CR LF
                    continue;
                }
            }
            put(data + run, i - run);
            put("\r\n", 2);
            run = i + 1;
        }
        put(data + run, size - run);
        const char last = data[size - 1];
        lineOpen_ = last != '\n' && last != '\r';
    }

    // Ends the lines copied so far; a last line without a line end gets one.
    void endLines()
    {
        if (pendingCr_ || lineOpen_)
            put("\r\n", 2);
        pendingCr_ = lineOpen_ = false;
    }

    // Copies bytes that hold no line end as they are.
    void raw(const char *data, qsizetype size) { put(data, size); }

    bool flush()
    {
        // After a short write, writing the rest again gets the system's reason for stopping.
        for (qsizetype done = 0; !failed_ && done < buffer_.size();) {
            const qint64 written = output_.write(buffer_.constData() + done, buffer_.size() - done);
            if (written <= 0)
                failed_ = true;
            else
                done += written;
        }
        buffer_.resize(0); // keeps its capacity
        return !failed_;
    }

    bool failed() const { return failed_; }

private:
    void put(const char *data, qsizetype size)
    {
        buffer_.append(data, size);
        if (buffer_.size() >= OutputFlushSize)
            flush();
    }


    QIODevice &output_;
    QByteArray buffer_;
    bool pendingCr_ = false;
    bool lineOpen_ = false;
    bool failed_ = false;
};

// Reads [from, to) of the input in pieces and hands each to sink; false when reading failed.
template<typename Sink>
bool copyRange(QIODevice &input, qint64 from, qint64 to, QByteArray &chunk, Sink sink)
{
    if (from >= to)
        return true;
    if (!input.seek(from))
        return false;
    for (qint64 left = to - from; left > 0;) {
        const qint64 got = input.read(chunk.data(), qMin<qint64>(left, chunk.size()));
        if (got <= 0)
            return false;
        sink(chunk.constData(), got);
        left -= got;
    }
    return true;
}

} // namespace

void BodyTagScanner::search(char c)
{
    if (c == '\n' || c == '\r') {
        // A line end is not a character; it only starts a new line.
        lineStart_ = offset_ + 1;
        lineHasText_ = false;
        return;
    }
    if (state_ == 5) {
        if (quote_) {
            if (c == quote_)
                quote_ = 0;
        } else if (c == '"' || c == '\'') {
            quote_ = c;
        } else if (c == '>') {
            found_.startLine = candidateLine_;
            found_.open = candidateOpen_;
            found_.textBefore = candidateTextBefore_;
            found_.close = offset_;
            phase_ = Phase::RestOfLine;
        }
        return;
    }
    if (c == ' ')
        return;
    static constexpr char Expected[] = {'<', 'B', 'O', 'D', 'Y'};
    if (upper(c) == Expected[state_]) {
        if (state_ == 0) {
            candidateLine_ = lineStart_;
            candidateOpen_ = offset_;
            candidateTextBefore_ = lineHasText_;
        }
        ++state_;
    } else if (c == '<') {
        // A partial match broken by a "<" starts again from it.
        state_ = 1;
        candidateLine_ = lineStart_;
        candidateOpen_ = offset_;
        candidateTextBefore_ = lineHasText_;
    } else {
        state_ = 0;
    }
    lineHasText_ = true;
}

void BodyTagScanner::feed(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size && phase_ != Phase::Done; ++i, ++offset_) {
        const char c = data[i];
        switch (phase_) {
        case Phase::Searching:
            search(c);
            break;
        case Phase::RestOfLine:
            if (c == '\n' || c == '\r') {
                found_.endOfLine = offset_;
                if (c == '\n') {
                    found_.nextLine = offset_ + 1;
                    phase_ = Phase::Done;
                } else {
                    phase_ = Phase::AfterCr;
                }
            } else if (c != ' ') {
                found_.textAfter = true;
            }
            break;
        case Phase::AfterCr:
            found_.nextLine = c == '\n' ? offset_ + 1 : offset_;
            phase_ = Phase::Done;
            break;
        case Phase::Done:
            break;
        }
    }
}

void BodyTagScanner::finish()
{
    if (phase_ == Phase::RestOfLine) {
        found_.endOfLine = offset_;
        found_.nextLine = offset_;
        phase_ = Phase::Done;
    } else if (phase_ == Phase::AfterCr) {
        found_.nextLine = offset_;
        phase_ = Phase::Done;
    }
}

std::optional<TagLocation> BodyTagScanner::location() const
{
    if (phase_ != Phase::Done)
        return std::nullopt;
    return found_;
}

std::optional<TagLocation> findBodyTag(QIODevice &input, QString *error)
{
    BodyTagScanner scanner;
    QByteArray chunk = chunkFor(input);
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
    return scanner.location();
}

QString rewritePage(QIODevice &input, QIODevice &output, const TagLocation &tag, QByteArrayView tagLine)
{
    CrLfWriter writer(output);
    QByteArray chunk = chunkFor(input);
    auto lines = [&writer](const char *data, qint64 size) { writer.lines(data, size); };
    auto raw = [&writer](const char *data, qint64 size) { writer.raw(data, size); };
    const auto readFailed = [&input] {
        return input.errorString().isEmpty() ? QStringLiteral("The file could not be read to its end") : input.errorString();
    };

    if (!copyRange(input, 0, tag.startLine, chunk, lines))
        return readFailed();
    writer.endLines();
    if (tag.textBefore) {
        if (!copyRange(input, tag.startLine, tag.open, chunk, raw))
            return readFailed();
        writer.raw("\r\n", 2);
    }
    writer.raw(tagLine.data(), tagLine.size());
    writer.raw("\r\n", 2);
    if (tag.textAfter) {
        if (!copyRange(input, tag.close + 1, tag.endOfLine, chunk, raw))
            return readFailed();
        writer.raw("\r\n", 2);
    }
    if (!copyRange(input, tag.nextLine, input.size(), chunk, lines))
        return readFailed();
    writer.endLines();
    if (!writer.flush())
        return output.errorString();
    return QString();
}

ApplyResult applyBodyTag(const QString &path, QByteArrayView tagLine)
{
    const auto failed = [](const QString &error) { return ApplyResult{ApplyResult::Outcome::Failed, error}; };
    const QFileInfo info(path);
    // Reading a FIFO or a device could block or never end; only regular files are pages.
    if (info.exists() && !info.isFile())
        return failed(info.isDir() ? QStringLiteral("%1 is a folder, not a file").arg(path)
                                   : QStringLiteral("%1 is not a regular file").arg(path));
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        return failed(input.errorString());
    QString error;
    const std::optional<TagLocation> tag = findBodyTag(input, &error);
    if (!error.isEmpty())
        return failed(error);
    if (!tag)
        return {ApplyResult::Outcome::NotFound, QString()};

    // A file the user may not write stays as it is, although its folder would let a new file
    // take its place.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
        return failed(probe.errorString());
    probe.close();

    QSaveFile output(path);
    output.setDirectWriteFallback(false);
    // Our own buffer is large; unbuffered writes also keep the system's word for a failure.
    if (!output.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(output.errorString());
    error = rewritePage(input, output, *tag, tagLine);
    if (!error.isEmpty()) {
        output.cancelWriting();
        return failed(error);
    }
    // Only the mode bits: the "user" flags describe what this process may do, not the file.
    constexpr QFileDevice::Permissions ModeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther;
    output.setPermissions(info.permissions() & ModeBits);
    if (!output.commit())
        return failed(output.errorString());
    return {ApplyResult::Outcome::Replaced, QString()};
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
