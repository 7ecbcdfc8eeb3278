#include "core/platform/fsname.h"

namespace fsname {

namespace {

constexpr char16_t EscapeBase = 0xDC00;

bool isEscapedByte(char16_t u)
{
    return u >= EscapeBase + 0x80 && u <= EscapeBase + 0xFF;
}

// The length of the valid UTF-8 sequence at bytes[i], or 0. Surrogates, overlong forms and code
// points past U+10FFFF are not valid: decoding them would make two byte strings one name.
int sequenceLength(QByteArrayView bytes, qsizetype i, char32_t *code)
{
    const auto b = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = b(i);
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b(i + k) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *code = c;
    return length;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t code = 0;
        const int length = sequenceLength(bytes, i, &code);
        if (length == 0) {
            name.append(QChar(char16_t(EscapeBase + static_cast<unsigned char>(bytes[i]))));
            ++i;
            continue;
        }
        if (code < 0x10000) {
            name.append(QChar(char16_t(code)));
        } else {
            name.append(QChar(QChar::highSurrogate(code)));
            name.append(QChar(QChar::lowSurrogate(code)));
        }
        i += length;
    }
    return name;
}

QByteArray encode(QStringView name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0; // the run of ordinary text not yet converted
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isEscapedByte(name[i].unicode()))
            continue;
        bytes.append(name.sliced(start, i - start).toUtf8());
        bytes.append(char(name[i].unicode() - EscapeBase));
        start = i + 1;
    }
    bytes.append(name.sliced(start).toUtf8());
    return bytes;
}

bool hasRawBytes(QStringView name)
{
    for (QChar c : name) {
        if (isEscapedByte(c.unicode()))
            return true;
    }
    return false;
}

QString display(QStringView name)
{
    static const char Hex[] = "0123456789ABCDEF";
    QString shown;
    shown.reserve(name.size());
    const auto hexByte = [&](unsigned byte) {
        shown.append(QLatin1String("\\x"));
        shown.append(QLatin1Char(Hex[byte >> 4]));
        shown.append(QLatin1Char(Hex[byte & 15]));
    };
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (isEscapedByte(u))
            hexByte(u - EscapeBase);
        else if (u == '\\')
            shown.append(QLatin1String("\\\\"));
        else if (u == '\n')
            shown.append(QLatin1String("\\n"));
        else if (u == '\t')
            shown.append(QLatin1String("\\t"));
        else if (u < 0x20 || u == 0x7F)
            hexByte(u);
        else
            shown.append(c);
    }
    return shown;
}

} // namespace fsname
