/*
 * Reads and writes text line by line without decoding: LineReader scans a buffer refilled from the
 * device in 64 KiB chunks for line ends, and LineWriter writes each line plus CR LF and stops
 * after the first failed write.
 */
#include "core/platform/textlines.h"

namespace textlines {

namespace {
constexpr qint64 ChunkSize = 64 * 1024;
}

LineReader::LineReader(QIODevice &device) : device_(device) {}

bool LineReader::fill()
{
    if (failed_)
        return false;
    // Dropping consumed bytes first keeps the buffer from growing across lines, and pos_ restarts
    // at zero.
    buffer_.remove(0, pos_);
    pos_ = 0;
    const qsizetype old = buffer_.size();
    buffer_.resize(old + ChunkSize);
    const qint64 got = device_.read(buffer_.data() + old, ChunkSize);
    // A read error returns -1, so the buffer shrinks back to its old size and failed_ stays set
    // for good.
    buffer_.resize(old + qMax<qint64>(got, 0));
    if (got < 0)
        failed_ = true;
    return got > 0;
}

bool LineReader::atEnd()
{
    return pos_ >= buffer_.size() && !fill();
}

bool LineReader::readLine(QByteArray &line)
{
    line.clear();
    if (atEnd())
        return false;
    for (;;) {
        const char *begin = buffer_.constData() + pos_;
        const qsizetype left = buffer_.size() - pos_;
        qsizetype i = 0;
        while (i < left && begin[i] != '\n' && begin[i] != '\r')
            ++i;
        line.append(begin, i);
        pos_ += i;
        if (i < left) {
            const char end = buffer_.at(pos_++);
            // A CR may be the first half of CR LF split across two reads.
            if (end == '\r' && (pos_ < buffer_.size() || fill()) && buffer_.at(pos_) == '\n')
                ++pos_;
            return !failed_;
        }
        // When input ends without a line end, the partial last line still returns true, and the
        // next call finds atEnd().
        if (!fill())
            return !failed_;
    }
}

bool LineWriter::write(QByteArrayView bytes)
{
    if (failed_)
        return false;
    if (device_.write(bytes.data(), bytes.size()) != bytes.size())
        failed_ = true;
    return !failed_;
}

bool LineWriter::writeLine(QByteArrayView line)
{
    return write(line) && write("\r\n");
}

} // namespace textlines
