#pragma once

#include <QString>

// Character classes of HTML and CSS, which know only ASCII: a Kelvin sign is no "k", and a
// non-breaking space no space.
namespace ascii {

inline bool isWhitespace(char16_t u)
{
    return u == '\t' || u == '\n' || u == '\f' || u == '\r' || u == ' ';
}

inline bool isAlnum(char16_t u)
{
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// 0..15, or -1 for anything but a hexadecimal digit.
inline int hexValue(char16_t u)
{
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

inline char16_t toLower(char16_t u)
{
    return (u >= 'A' && u <= 'Z') ? char16_t(u - 'A' + 'a') : u;
}

inline QString toLower(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out)
        c = QChar(toLower(c.unicode()));
    return out;
}

// Without the white space at either end.
inline QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhitespace(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isWhitespace(text.at(end - 1).unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace ascii
