#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// Text files line by line, byte for byte: nothing is decoded, so any bytes survive a copy.
namespace textlines {

// Reads lines ended by LF, CR LF or a lone CR; the last line also without an end.
class LineReader
{
public:
    explicit LineReader(QIODevice &device);

    // False at the end of the input or on a read error (see failed()).
    bool readLine(QByteArray &line);
    bool atEnd();
    bool failed() const { return failed_; }
    QString errorString() const { return device_.errorString(); }

private:
    bool fill();

    QIODevice &device_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool failed_ = false;
};

// Writes each line followed by CR LF; the first failed write sticks.
class LineWriter
{
public:
    explicit LineWriter(QIODevice &device) : device_(device) {}

    bool writeLine(QByteArrayView line);
    bool failed() const { return failed_; }
    QString errorString() const { return device_.errorString(); }

private:
    bool write(QByteArrayView bytes);

    QIODevice &device_;
    bool failed_ = false;
};

} // namespace textlines
