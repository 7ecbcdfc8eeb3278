#include "referencescanner.h"

namespace reference {

namespace {

const QByteArray Bom("\xEF\xBB\xBF");
const QList<QByteArray> RawElements{"script", "style", "title", "textarea", "xmp"};

bool lineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool delimiter(char c)
{
    return white(c) || c == '/' || c == '>';
}

// page[at...] starts with word, letter case ignored.
bool startsWith(const QByteArray &page, qsizetype at, const QByteArray &word)
{
    return at + word.size() <= page.size() && page.mid(at, word.size()).toLower() == word.toLower();
}

qsizetype find(const QByteArray &page, const QByteArray &what, qsizetype from)
{
    const qsizetype at = page.indexOf(what, from);
    return at < 0 ? page.size() : at;
}

// The ">" that ends a BODY tag whose name ends before at, or -1.
qsizetype tagEnd(const QByteArray &page, qsizetype at)
{
    const qsizetype n = page.size();
    bool afterEquals = false;
    bool unquoted = false;
    for (qsizetype p = at; p < n; ++p) {
        const char c = page[p];
        if (c == '>')
            return p;
        if (unquoted) {
            unquoted = !white(c);
        } else if (afterEquals) {
            if (white(c))
                continue;
            afterEquals = false;
            if (c == '"' || c == '\'') {
                qsizetype q = p + 1;
                while (q < n && page[q] != c && !lineEnd(page[q]))
                    ++q;
                if (q < n && page[q] == c) {
                    p = q;
                    continue;
                }
                // Not closed on its line: the first ">" after the name.
                return page.indexOf('>', at);
            }
            unquoted = true;
        } else if (c == '=') {
            afterEquals = true;
        }
    }
    return -1;
}

std::optional<html::TagLocation> locate(const QByteArray &page, qsizetype open, qsizetype close)
{
    const qsizetype n = page.size();
    html::TagLocation tag;
    tag.bom = page.startsWith(Bom);
    tag.open = open;
    tag.close = close;
    tag.startLine = open;
    while (tag.startLine > 0 && !lineEnd(page[tag.startLine - 1]))
        --tag.startLine;
    for (qsizetype p = tag.startLine; p < open; ++p)
        if (page[p] != ' ' && !(tag.bom && p < 3))
            tag.textBefore = true;
    tag.endOfLine = close + 1;
    while (tag.endOfLine < n && !lineEnd(page[tag.endOfLine]))
        ++tag.endOfLine;
    for (qsizetype p = close + 1; p < tag.endOfLine; ++p)
        if (page[p] != ' ')
            tag.textAfter = true;
    tag.nextLine = tag.endOfLine;
    if (tag.nextLine < n)
        tag.nextLine += page.mid(tag.nextLine, 2) == "\r\n" ? 2 : 1;
    tag.lineEnd = page.mid(tag.endOfLine, tag.nextLine - tag.endOfLine);
    if (tag.lineEnd.isEmpty()) {
        tag.lineEnd = "\r\n";
        for (qsizetype p = 0; p < n; ++p) {
            if (lineEnd(page[p])) {
                tag.lineEnd = page.mid(p, 2) == "\r\n" ? "\r\n" : page.mid(p, 1);
                break;
            }
        }
    }
    return tag;
}

} // namespace

std::optional<html::TagLocation> findBodyTag(const QByteArray &page)
{
    const qsizetype n = page.size();
    qsizetype i = page.startsWith(Bom) ? 3 : 0;
    while (i < n) {
        if (page[i] != '<') {
            ++i;
            continue;
        }
        const qsizetype lt = i;
        const qsizetype j = i + 1;
        if (startsWith(page, j, "!--")) {
            i = find(page, "-->", j + 1) + 3;
            continue;
        }
        if (page.mid(j, 8) == "![CDATA[") {
            i = find(page, "]]>", j + 8) + 3;
            continue;
        }
        if (j < n && page[j] == '!') {
            i = find(page, ">", j + 1) + 1;
            continue;
        }
        bool raw = false;
        for (const QByteArray &name : RawElements) {
            const qsizetype after = j + name.size();
            if (!startsWith(page, j, name) || after >= n || !delimiter(page[after]))
                continue;
            raw = true;
            qsizetype content = page[after] == '>' ? after + 1 : find(page, ">", after) + 1;
            i = n;
            for (qsizetype p = content; p + 2 + name.size() < n; ++p) {
                if (page[p] == '<' && page[p + 1] == '/' && startsWith(page, p + 2, name)
                    && delimiter(page[p + 2 + name.size()])) {
                    const qsizetype d = p + 2 + name.size();
                    i = page[d] == '>' ? d + 1 : find(page, ">", d + 1) + 1;
                    break;
                }
            }
            break;
        }
        if (raw)
            continue;
        qsizetype k = j;
        int letters = 0;
        while (k < n && letters < 4) {
            const char c = page[k];
            if (c == ' ' || lineEnd(c))
                ++k;
            else if (QByteArray(1, c).toLower() == QByteArray(1, "body"[letters]))
                ++letters, ++k;
            else
                break;
        }
        if (letters < 4) {
            i = k;
            continue;
        }
        const qsizetype close = tagEnd(page, k);
        if (close < 0)
            return std::nullopt;
        return locate(page, lt, close);
    }
    return std::nullopt;
}

QByteArray rewrite(const QByteArray &page, const html::TagLocation &tag, const QByteArray &tagLine)
{
    QByteArray out = page.left(tag.startLine);
    if (tag.textBefore)
        out += page.mid(tag.startLine, tag.open - tag.startLine) + tag.lineEnd;
    else if (tag.startLine == 0 && tag.bom)
        out += Bom;
    out += tagLine;
    if (tag.textAfter)
        out += tag.lineEnd + page.mid(tag.close + 1, tag.endOfLine - tag.close - 1);
    out += page.mid(tag.endOfLine);
    return out;
}

} // namespace reference
