#include "core/html/basehref.h"

#include <QFile>
#include <QSaveFile>
#include <QUrl>

namespace html {

namespace {

struct Tag
{
    QByteArray name; // lower case; "!doctype" for the document type
    qsizetype start = -1;
    qsizetype end = -1; // just past its '>'
};

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' || c == '-';
}

// The start tags and declarations of the page in order, comments skipped; stops at the BODY.
QList<Tag> leadingTags(const QByteArray &page)
{
    QList<Tag> tags;
    qsizetype pos = 0;
    while ((pos = page.indexOf('<', pos)) >= 0) {
        if (page.mid(pos, 4) == "<!--") {
            const qsizetype close = page.indexOf("-->", pos + 4);
            if (close < 0)
                break;
            pos = close + 3;
            continue;
        }
        qsizetype nameEnd = pos + 1;
        while (nameEnd < page.size() && isNameChar(page.at(nameEnd)))
            ++nameEnd;
        Tag tag;
        tag.name = page.mid(pos + 1, nameEnd - pos - 1).toLower();
        tag.start = pos;
        // The tag ends at the first '>' outside quotes.
        char quote = 0;
        qsizetype i = nameEnd;
        for (; i < page.size(); ++i) {
            const char c = page.at(i);
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (i >= page.size())
            break;
        tag.end = i + 1;
        pos = tag.end;
        if (tag.name.isEmpty())
            continue;
        if (tag.name == "body")
            break;
        tags << tag;
    }
    return tags;
}

QByteArray lineEndOf(const QByteArray &page)
{
    const qsizetype lf = page.indexOf('\n');
    const qsizetype cr = page.indexOf('\r');
    if (cr >= 0 && (lf < 0 || cr < lf))
        return cr + 1 == lf ? QByteArray("\r\n") : QByteArray("\r");
    return lf >= 0 ? QByteArray("\n") : QByteArray("\r\n");
}

} // namespace

QString baseTag(const QString &folder)
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    const QString address = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded));
    return QStringLiteral("<BASE HREF=\"%1\">").arg(address);
}

QByteArray withBaseTag(const QByteArray &page, const QByteArray &tag)
{
    const QList<Tag> tags = leadingTags(page);
    auto first = [&tags](const char *name) -> const Tag * {
        for (const Tag &t : tags)
            if (t.name == name)
                return &t;
        return nullptr;
    };
    if (first("base"))
        return page;
    const Tag *after = first("head");
    if (!after)
        after = first("html");
    if (!after)
        after = first("!doctype");
    const QByteArray lineEnd = lineEndOf(page);
    if (!after)
        return tag + lineEnd + page;
    return page.left(after->end) + lineEnd + tag + page.mid(after->end);
}

QString insertBaseTag(const QString &path, const QString &folder)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    const QByteArray page = in.readAll();
    in.close();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    out.write(withBaseTag(page, baseTag(folder).toLatin1()));
    return out.commit() ? QString() : out.errorString();
}

} // namespace html
