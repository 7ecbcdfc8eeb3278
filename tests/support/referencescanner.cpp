#include "referencescanner.h"

#include <QList>

namespace reference {

namespace {

const QByteArray Bom("\xEF\xBB\xBF");

bool lineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// page[at...] starts with word, letter case ignored.
bool startsWith(const QByteArray &page, qsizetype at, const QByteArray &word)
{
    return at + word.size() <= page.size() && page.mid(at, word.size()).toLower() == word.toLower();
}

// Where what is found from "from" on, or the end of the page.
qsizetype find(const QByteArray &page, const QByteArray &what, qsizetype from)
{
    const qsizetype at = page.indexOf(what, from);
    return at < 0 ? page.size() : at;
}

// "</name" or "<name" at "at", followed by white space, "/" or ">".
bool tagAt(const QByteArray &page, qsizetype at, const QByteArray &start)
{
    const qsizetype d = at + start.size();
    return startsWith(page, at, start) && d < page.size() && (white(page[d]) || page[d] == '/' || page[d] == '>');
}

struct Attribute
{
    QByteArray name;
    qsizetype from = 0, nameTo = 0, valueFrom = -1, to = 0;
    QByteArray value;          // quotes gone
    bool brokenQuote = false;  // a quoted value with a line end in it
};

struct Tag
{
    bool end = false;
    QByteArray name;
    QList<Attribute> attributes;
    bool selfClosing = false;
    qsizetype nameEnd = 0;
    qsizetype close = -1;      // the ">"; -1 at the end of the page
};

// A tag whose "<" is at "at" and whose name starts at "at" + 1 or + 2.
Tag readTag(const QByteArray &page, qsizetype at)
{
    const qsizetype n = page.size();
    Tag tag;
    qsizetype i = at + 1;
    if (page[i] == '/') {
        tag.end = true;
        ++i;
    }
    while (i < n && !white(page[i]) && page[i] != '/' && page[i] != '>')
        tag.name += page[i++];
    tag.name = tag.name.toLower();
    tag.nameEnd = i;
    while (i < n) {
        const char c = page[i];
        if (white(c)) {
            ++i;
        } else if (c == '>') {
            tag.close = i;
            return tag;
        } else if (c == '/') {
            ++i;
            if (i < n && page[i] == '>') {
                tag.selfClosing = true;
                tag.close = i;
                return tag;
            }
        } else {
            Attribute a;
            a.from = i;
            a.name += page[i++]; // may be "="
            while (i < n && !white(page[i]) && page[i] != '/' && page[i] != '>' && page[i] != '=')
                a.name += page[i++];
            a.name = a.name.toLower();
            a.nameTo = a.to = i;
            qsizetype j = i;
            while (j < n && white(page[j]))
                ++j;
            if (j < n && page[j] == '=') {
                ++j;
                while (j < n && white(page[j]))
                    ++j;
                if (j < n && (page[j] == '"' || page[j] == '\'')) {
                    const qsizetype close = page.indexOf(page[j], j + 1);
                    const qsizetype end = close < 0 ? n : close;
                    a.valueFrom = j;
                    a.value = page.mid(j + 1, end - j - 1);
                    a.brokenQuote = a.value.contains('\n') || a.value.contains('\r') || close < 0;
                    i = a.to = qMin(end + 1, n);
                } else if (j < n && page[j] == '>') {
                    i = j; // "a=" and the end of the tag: no value
                } else {
                    a.valueFrom = j;
                    i = j;
                    while (i < n && !white(page[i]) && page[i] != '>')
                        a.value += page[i++];
                    a.to = i;
                }
            }
            tag.attributes.append(a);
        }
    }
    return tag;
}

struct Foreign
{
    QByteArray name;
    bool math = false;
    bool point = false; // where start tags are HTML
};

const QList<QByteArray> BreakOut{"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt",
                                 "em", "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li",
                                 "listing", "menu", "meta", "nobr", "ol", "p", "pre", "ruby", "s", "small", "span",
                                 "strong", "strike", "sub", "sup", "table", "tt", "u", "ul", "var"};
const QList<QByteArray> NotFramesetOk{"pre", "listing", "li", "dd", "dt", "button", "applet", "marquee", "object",
                                      "table", "area", "br", "embed", "img", "keygen", "wbr", "input", "hr",
                                      "textarea", "xmp", "iframe", "select", "body"};
const QList<QByteArray> Built{"bgcolor", "text", "link", "alink", "vlink", "background"};

// What a browser's tree builder keeps track of for the BODY tag.
struct Tree
{
    QList<Foreign> foreign;
    int templates = 0;
    bool select = false;
    bool frameset = false;
    bool framesetOk = true;

    bool contentCounts() const { return templates == 0 && !select; }

    void popToPoint()
    {
        while (!foreign.isEmpty() && !foreign.last().point)
            foreign.removeLast();
    }
};

// The attributes of the BODY tag that the new tag keeps, as rewritePlan() wants them.
QList<html::KeptAttributes> keptOf(const QByteArray &page, const QList<Attribute> &attributes)
{
    QList<html::KeptAttributes> kept;
    bool dropped = false;
    for (const Attribute &a : attributes) {
        if (Built.contains(a.name)) {
            dropped = true;
            continue;
        }
        const QByteArray inside = page.mid(a.from, a.to - a.from);
        const bool broken = inside.contains('\n') || inside.contains('\r');
        if (!kept.isEmpty() && !dropped && !broken && kept.last().valueFrom < 0) {
            const QByteArray gap = page.mid(kept.last().to, a.from - kept.last().to);
            if (!gap.contains('\n') && !gap.contains('\r')) {
                kept.last().to = a.to;
                continue;
            }
        }
        if (broken)
            kept.append({a.from, a.nameTo, a.valueFrom, a.to});
        else
            kept.append({a.from, a.to, -1, -1});
        dropped = false;
    }
    return kept;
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

// Reads the page tag by tag; gives the BODY tag a browser takes first (and what it keeps), or with
// all, the attributes of every such tag in turn (then nothing).
std::optional<html::TagLocation> scan(const QByteArray &page, QList<QList<Attribute>> *all)
{
    const qsizetype n = page.size();
    if (page.startsWith("\xFE\xFF") || page.startsWith("\xFF\xFE"))
        return std::nullopt;
    Tree tree;
    const auto text = [&tree](char c) {
        if (!white(c) && tree.contentCounts())
            tree.framesetOk = false;
    };
    QByteArray raw;       // the element whose text is being skipped
    bool script = false;
    qsizetype i = page.startsWith(Bom) ? 3 : 0;
    while (i < n) {
        if (!raw.isEmpty()) {
            // Raw text: up to the element's own end tag; in script, the comment-like escapes
            // decide which "</script" counts.
            qsizetype end = n;
            if (!script) {
                for (qsizetype p = page.indexOf('<', i); p >= 0; p = page.indexOf('<', p + 1)) {
                    if (tagAt(page, p, "</" + raw)) {
                        end = p;
                        break;
                    }
                }
            } else {
                int escape = 0; // 0 none, 1 escaped, 2 double escaped
                for (qsizetype p = i; p < n; ++p) {
                    if (escape == 0 && page.mid(p, 4) == "<!--") {
                        escape = 1;
                        p += 1; // its dashes may end it at once: "<!-->"
                    } else if (escape == 0 && tagAt(page, p, "</script")) {
                        end = p;
                        break;
                    } else if (escape > 0 && page.mid(p, 3) == "-->") {
                        escape = 0;
                        p += 2;
                    } else if (escape == 1 && tagAt(page, p, "</script")) {
                        end = p;
                        break;
                    } else if (escape == 1 && tagAt(page, p, "<script")) {
                        escape = 2;
                        p += 7;
                    } else if (escape == 2 && tagAt(page, p, "</script")) {
                        escape = 1;
                        p += 8;
                    }
                }
            }
            raw.clear();
            script = false;
            i = end;
            continue;
        }
        const char c = page[i];
        if (c != '<') {
            text(c);
            ++i;
            continue;
        }
        const qsizetype lt = i;
        if (page.mid(i, 4) == "<!--") {
            if (page.mid(i + 4, 1) == ">")
                i += 5;
            else if (page.mid(i + 4, 2) == "->")
                i += 6;
            else
                i = qMin(find(page, "-->", i + 4) + 3, find(page, "--!>", i + 4) + 4);
            continue;
        }
        if (startsWith(page, i, "<!doctype")) {
            i = find(page, ">", i) + 1;
            continue;
        }
        if (page.mid(i, 9) == "<![CDATA[" && !tree.foreign.isEmpty()) {
            for (qsizetype p = i + 9; p < qMin(find(page, "]]>", i + 9), n); ++p)
                text(page[p]);
            i = find(page, "]]>", i + 9) + 3;
            continue;
        }
        if (page.mid(i, 2) == "<!" || page.mid(i, 2) == "<?") {
            i = find(page, ">", i + 2) + 1;
            continue;
        }
        if (page.mid(i, 3) == "</>") {
            i += 3;
            continue;
        }
        if (page.mid(i, 2) == "</" && !(i + 2 < n && alpha(page[i + 2]))) {
            i = find(page, ">", i + 2) + 1;
            continue;
        }
        if (!(i + 1 < n && (alpha(page[i + 1]) || page[i + 1] == '/'))) {
            text('<');
            ++i;
            continue;
        }
        const Tag tag = readTag(page, lt);
        const QByteArray &name = tag.name;
        if (tag.end) {
            if (tag.close < 0)
                return std::nullopt;
            i = tag.close + 1;
            if (!tree.foreign.isEmpty()) {
                if (name == "p" || name == "br") {
                    tree.popToPoint();
                    continue;
                }
                bool closed = false;
                for (qsizetype k = tree.foreign.size() - 1; k >= 0 && !closed; --k) {
                    if (tree.foreign[k].name == name) {
                        tree.foreign.resize(k);
                        closed = true;
                    }
                }
                if (closed || name != "template" || tree.templates == 0)
                    continue;
                tree.foreign.clear();
            }
            if (name == "template" && tree.templates > 0)
                --tree.templates;
            else if (name == "select" && tree.templates == 0)
                tree.select = false;
            continue;
        }
        bool html = tree.foreign.isEmpty();
        if (!html) {
            const Foreign &top = tree.foreign.last();
            html = top.point && !(top.math && (name == "mglyph" || name == "malignmark"));
            if (!html) {
                bool font = false;
                for (const Attribute &a : tag.attributes)
                    font |= a.name == "color" || a.name == "face" || a.name == "size";
                if (BreakOut.contains(name) || (name == "font" && font)) {
                    tree.popToPoint();
                    html = true;
                }
            }
        }
        const bool taken = html && name == "body" && tree.contentCounts() && !tree.frameset;
        if (taken && !all) {
            // This program's own rule: a quoted value that does not close on its line leaves
            // the first ">" after the name to end the tag.
            qsizetype close = tag.close;
            QList<Attribute> attributes = tag.attributes;
            for (qsizetype k = 0; k < attributes.size(); ++k) {
                if (attributes[k].brokenQuote) {
                    close = page.indexOf('>', tag.nameEnd);
                    attributes.resize(k);
                    while (!attributes.isEmpty() && attributes.last().to > close)
                        attributes.removeLast();
                    break;
                }
            }
            if (close < 0)
                return std::nullopt;
            std::optional<html::TagLocation> found = locate(page, lt, close);
            found->kept = keptOf(page, attributes);
            return found;
        }
        if (tag.close < 0)
            return std::nullopt;
        i = tag.close + 1;
        if (taken) {
            all->append(tag.attributes);
            tree.framesetOk = false;
            continue;
        }
        if (!html) {
            if (!tag.selfClosing) {
                const bool math = tree.foreign.last().math;
                bool encoding = false;
                for (const Attribute &a : tag.attributes)
                    encoding |= a.name == "encoding"
                        && (a.value.toLower() == "text/html" || a.value.toLower() == "application/xhtml+xml");
                const bool point = math ? ((name == "annotation-xml" && encoding) || name == "mi" || name == "mo"
                                           || name == "mn" || name == "ms" || name == "mtext")
                                        : (name == "foreignobject" || name == "desc" || name == "title");
                tree.foreign.append({name, math, point});
            }
            continue;
        }
        if (tree.contentCounts() && NotFramesetOk.contains(name))
            tree.framesetOk = false;
        if (tree.frameset && tree.templates == 0) {
            if (name == "noframes")
                raw = name;
            continue;
        }
        if (tree.select && tree.templates == 0) {
            if (name == "select") {
                tree.select = false;
                continue;
            }
            if (name == "input" || name == "keygen" || name == "textarea")
                tree.select = false;
            else if (name != "script" && name != "template")
                continue;
        }
        if (name == "title" || name == "textarea" || name == "style" || name == "xmp" || name == "iframe"
            || name == "noembed" || name == "noframes" || name == "noscript") {
            raw = name;
        } else if (name == "script") {
            raw = name;
            script = true;
        } else if (name == "plaintext") {
            return std::nullopt;
        } else if (name == "template") {
            ++tree.templates;
        } else if (name == "svg" || name == "math") {
            if (!tag.selfClosing)
                tree.foreign.append({name, name == "math", false});
        } else if (name == "select") {
            if (tree.templates == 0)
                tree.select = true;
        } else if (name == "frameset") {
            if (tree.framesetOk && tree.templates == 0)
                tree.frameset = true;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<html::TagLocation> findBodyTag(const QByteArray &page)
{
    return scan(page, nullptr);
}

QList<std::optional<QByteArray>> bodyAttributes(const QByteArray &page, const QList<QByteArray> &names, int *tags)
{
    QList<QList<Attribute>> all;
    scan(page, &all);
    QList<std::optional<QByteArray>> values(names.size());
    for (const QList<Attribute> &attributes : all)
        for (const Attribute &a : attributes)
            if (const qsizetype k = names.indexOf(a.name); k >= 0 && !values[k])
                values[k] = a.value;
    if (tags)
        *tags = int(all.size());
    return values;
}

QByteArray rewrite(const QByteArray &page, const html::TagLocation &tag, const QByteArray &tagLine)
{
    QByteArray out = page.left(tag.startLine);
    if (tag.textBefore)
        out += page.mid(tag.startLine, tag.open - tag.startLine) + tag.lineEnd;
    else if (tag.startLine == 0 && tag.bom)
        out += Bom;
    if (tag.kept.isEmpty()) {
        out += tagLine;
    } else {
        // The kept attributes before the built tag's closing ">" (and its space).
        const qsizetype cut = tagLine.endsWith(" >") ? 2 : tagLine.endsWith('>') ? 1 : 0;
        const QByteArray head = tagLine.left(tagLine.size() - cut);
        const QByteArray close = tagLine.right(cut);
        out += head;
        for (const html::KeptAttributes &k : tag.kept) {
            out += ' ' + page.mid(k.from, k.to - k.from);
            if (k.valueFrom >= 0)
                out += '=' + page.mid(k.valueFrom, k.valueTo - k.valueFrom);
        }
        out += close;
    }
    if (tag.textAfter)
        out += tag.lineEnd + page.mid(tag.close + 1, tag.endOfLine - tag.close - 1);
    out += page.mid(tag.endOfLine);
    return out;
}

} // namespace reference
