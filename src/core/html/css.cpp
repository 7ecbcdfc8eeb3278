#include "core/html/css.h"
#include "core/colour/bodytag.h"

namespace html {

namespace {

QString hexColour(const colour::ColorTable &table, int property)
{
    using namespace colour;
    return QLatin1Char('#') + HexByte(table.at(property, Red)) + HexByte(table.at(property, Green))
        + HexByte(table.at(property, Blue));
}

} // namespace

QString cssString(QStringView text)
{
    QString out = QStringLiteral("\"");
    out.reserve(text.size() + 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0)
            out += QChar(QChar::ReplacementCharacter);
        else if (u < 0x20 || u == 0x7f || u == '<')
            out += QLatin1Char('\\') + QString::number(u, 16).toUpper() + QLatin1Char(' ');
        else if (u == '"' || u == '\\')
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

QString cssRules(const colour::ColorTable &table, const QString &image)
{
    using namespace colour;
    QString body = QStringLiteral("body { color: ") + hexColour(table, Text) + QStringLiteral("; background-color: ")
        + hexColour(table, colour::Background) + QLatin1Char(';');
    if (!image.isEmpty())
        body += QStringLiteral(" background-image: url(") + cssString(image) + QStringLiteral(");");
    return body + QStringLiteral(" }\n")
        + QStringLiteral("a:link { color: ") + hexColour(table, Link) + QStringLiteral("; }\n")
        + QStringLiteral("a:visited { color: ") + hexColour(table, VLink) + QStringLiteral("; }\n")
        + QStringLiteral("a:active { color: ") + hexColour(table, ALink) + QStringLiteral("; }\n");
}

} // namespace html
