#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace cli {

// Standard output or error written straight to its descriptor, so that a failed write (a
// closed pipe, a full disk) is seen at once and the run can stop between pages.
class Output
{
public:
    explicit Output(int fd) : fd_(fd) {}
    ~Output() { flush(); }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    Output &operator<<(QStringView text);
    Output &operator<<(const QString &text) { return *this << QStringView(text); }
    Output &operator<<(const char *text);
    Output &operator<<(char c);

    // Writes what is buffered. False once any write has failed; nothing is written after that.
    bool flush();
    bool failed() const { return error_ != 0; }
    // The errno of the failed write.
    int error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
    QByteArray buffer_;
};

// A JSON string, quotes included. Characters that are lone surrogates (the bytes of a file
// name that are not UTF-8) become \udcXX escapes, so the name's bytes can be recovered.
QString jsonString(QStringView text);

} // namespace cli
