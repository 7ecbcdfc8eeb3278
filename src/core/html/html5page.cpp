#include "core/html/html5page.h"
#include "core/html/css.h"
#include "core/platform/safewrite.h"

#include <QRegularExpression>
#include <QUrl>

namespace html {

namespace {

// Controls other than white space have no place in a page; they become U+FFFD.
QString withoutControls(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\f' && u != '\r') || (u >= 0x7f && u < 0xa0))
            c = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

QString escapeText(const QString &text)
{
    return withoutControls(text).toHtmlEscaped();
}

// The title as the header page writes it: a character reference typed into it ("&eacute;",
// "&#233;") stays one; every other markup character is escaped.
QString escapeTitle(const QString &text)
{
    static const QRegularExpression reference(QStringLiteral("&(?:[A-Za-z][A-Za-z0-9]*|#[0-9]+|#[xX][0-9A-Fa-f]+);"));
    const QString clean = withoutControls(text);
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = reference.globalMatch(clean); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += clean.mid(from, match.capturedStart() - from).toHtmlEscaped() + match.captured();
        from = match.capturedEnd();
    }
    return out + clean.mid(from).toHtmlEscaped();
}

} // namespace

QByteArray html5Page(const Html5Page &page)
{
    QString text = QStringLiteral(
                       "<!DOCTYPE html>\n"
                       "<html lang=\"en\">\n"
                       "<head>\n"
                       "<meta charset=\"utf-8\">\n"
                       "<meta name=\"generator\" content=\"Tintwright %1.%2\">\n")
                       .arg(page.major)
                       .arg(page.minor)
        + QStringLiteral("<title>") + escapeTitle(page.title) + QStringLiteral("</title>\n")
        + QStringLiteral("<style>\n") + cssRules(page.table, page.image) + QStringLiteral("</style>\n")
        + QStringLiteral("</head>\n"
                         "<body>\n"
                         "\n"
                         "<!-- Put your code here -->\n"
                         "\n");
    if (page.footer) {
        // The address must be a valid URL in the link; as the link's text it stands as typed.
        const QString href = QStringLiteral("mailto:")
            + QString::fromLatin1(QUrl::toPercentEncoding(withoutControls(page.mail), "!$&'()*+,;=:@/?"));
        text += QStringLiteral("<footer>\n"
                               "<hr style=\"width: 75%; height: 1px;\">\n"
                               "<div style=\"text-align: center;\"><a href=\"")
            + href.toHtmlEscaped() + QStringLiteral("\">") + escapeText(page.mail) + QStringLiteral("</a></div>\n")
            + QStringLiteral("</footer>\n");
    }
    text += QStringLiteral("</body>\n"
                           "</html>\n");
    return text.toUtf8();
}

QString writeHtml5Page(const QString &path, const Html5Page &page)
{
    return safewrite::writeFile(path, html5Page(page));
}

} // namespace html
