#include "core/colour/bodytag.h"

namespace colour {

namespace {

struct Attribute
{
    QLatin1StringView name;
    int fieldWidth;
};

constexpr std::array<Attribute, PropertyCount> Attributes{{
    {QLatin1StringView("BGCOLOR="), 18},
    {QLatin1StringView("TEXT="), 15},
    {QLatin1StringView("LINK="), 15},
    {QLatin1StringView("ALINK="), 16},
    {QLatin1StringView("VLINK="), 16},
}};

// The two digits of HexByte, without a string of their own: the tag is built on every drag step.
void appendHexByte(QString &text, qint16 value)
{
    if (value < 0 || value > 255) {
        text += HexByte(value);
        return;
    }
    static constexpr char Digits[] = "0123456789ABCDEF";
    text += QLatin1Char(Digits[value >> 4]);
    text += QLatin1Char(Digits[value & 15]);
}

} // namespace

QString HexByte(qint16 value)
{
    if (value > 15)
        return QString::number(value, 16).toUpper();
    return QLatin1Char('0') + QString::number(value, 16).toUpper();
}

QString buildBodyTag(const ColorTable &table, const QString &image)
{
    QString tag = QStringLiteral("<BODY ");
    if (!image.isEmpty())
        tag += QStringLiteral("BACKGROUND=\"")
            + QString(image).replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('"'), QStringLiteral("&quot;"))
            + QStringLiteral("\" ");
    tag.reserve(tag.size() + 96);
    for (int p = 0; p < PropertyCount; ++p) {
        // Left-aligned in a fixed field: padded with spaces, or cut at the width.
        const qsizetype start = tag.size();
        tag += Attributes[p].name;
        tag += QLatin1StringView("\"#");
        for (int c : {Red, Green, Blue})
            appendHexByte(tag, table.at(p, c));
        tag += QLatin1Char('"');
        tag.resize(start + Attributes[p].fieldWidth, QLatin1Char(' '));
    }
    // Never cut: a cut tag loses its ">" and would swallow the page that it is put into.
    return tag + QLatin1Char('>');
}

} // namespace colour
