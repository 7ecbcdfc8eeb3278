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

constexpr int TagFieldWidth = 255;

// Left-aligned in a fixed field: padded with spaces, or cut at the width.
QString field(const QString &text, int width)
{
    return text.leftJustified(width, QLatin1Char(' '), true);
}

// Only the space character is trimmed, not tabs or other white space.
QString trimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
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
        tag += QStringLiteral("BACKGROUND=\"") + image + QStringLiteral("\" ");
    for (int p = 0; p < PropertyCount; ++p) {
        const QString attribute = Attributes[p].name + QStringLiteral("\"#") + HexByte(table.at(p, Red))
            + HexByte(table.at(p, Green)) + HexByte(table.at(p, Blue)) + QLatin1Char('"');
        tag += field(attribute, Attributes[p].fieldWidth);
    }
    tag += QLatin1Char('>');
    return trimSpaces(field(tag, TagFieldWidth));
}

} // namespace colour
