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

// Left-aligned in a fixed field: padded with spaces, or cut at the width.
QString field(const QString &text, int width)
{
    return text.leftJustified(width, QLatin1Char(' '), true);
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
        tag += QStringLiteral("BACKGROUND=\"") + QString(image).replace(QLatin1Char('"'), QStringLiteral("&quot;"))
            + QStringLiteral("\" ");
    for (int p = 0; p < PropertyCount; ++p) {
        const QString attribute = Attributes[p].name + QStringLiteral("\"#") + HexByte(table.at(p, Red))
            + HexByte(table.at(p, Green)) + HexByte(table.at(p, Blue)) + QLatin1Char('"');
        tag += field(attribute, Attributes[p].fieldWidth);
    }
    // Never cut: a cut tag loses its ">" and would swallow the page that it is put into.
    return tag + QLatin1Char('>');
}

} // namespace colour
