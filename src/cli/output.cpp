#include "cli/output.h"

#include <cerrno>
#include <unistd.h>

namespace cli {

Output &Output::operator<<(QStringView text)
{
    if (!failed())
        buffer_ += text.toUtf8();
    return *this;
}

Output &Output::operator<<(const char *text)
{
    if (!failed())
        buffer_ += text;
    return *this;
}

Output &Output::operator<<(char c)
{
    if (!failed())
        buffer_ += c;
    return *this;
}

bool Output::flush()
{
    qsizetype done = 0;
    while (!failed() && done < buffer_.size()) {
        const ssize_t written = ::write(fd_, buffer_.constData() + done, size_t(buffer_.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
        } else {
            done += written;
        }
    }
    buffer_.clear();
    return !failed();
}

QString jsonString(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const bool pairStart = QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pairStart) {
            out += text[i];
            out += text[++i];
        } else if (u == '"') {
            out += QStringLiteral("\\\"");
        } else if (u == '\\') {
            out += QStringLiteral("\\\\");
        } else if (u == '\n') {
            out += QStringLiteral("\\n");
        } else if (u == '\t') {
            out += QStringLiteral("\\t");
        } else if (u < 0x20 || u == 0x7f || QChar::isSurrogate(u)) {
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        } else {
            out += text[i];
        }
    }
    out += u'"';
    return out;
}

} // namespace cli
