#include "core/html/pagecolours.h"
#include "core/colour/legacycolour.h"
#include "core/html/namedreferences.h"
#include "core/html/tagreplace.h"
#include "core/platform/ascii.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

namespace html {

using ascii::hexValue;
using ascii::isWhitespace;
using ascii::trimmed;

namespace {

// Style elements further into a page than this are not looked for.
constexpr qint64 StyleSearchLimit = 16 * 1024 * 1024;

// A page's bytes as text: UTF-8 when they are valid UTF-8, else Latin-1.
QString decodeBytes(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

void appendCodePoint(QString &out, char32_t code)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    out += QString::fromUcs4(&code, 1);
}

// ---- character references ----

// What a numeric reference to 0x80..0x9F means: the windows-1252 character; 0 where it stays.
constexpr char16_t Windows1252[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// The longest named reference at the start of text (semicolon included when the name has one):
// its length and what it stands for; 0 when none.
qsizetype matchNamed(QStringView text, const NamedReference **found)
{
    // Names are ASCII letters and digits, some ending in ';'.
    char name[LongestReferenceName + 1];
    qsizetype run = 0;
    while (run < text.size() && run < LongestReferenceName && ascii::isAlnum(text.at(run).unicode())) {
        name[run] = char(text.at(run).unicode());
        ++run;
    }
    qsizetype length = run;
    if (run < text.size() && run < LongestReferenceName && text.at(run) == QLatin1Char(';'))
        name[length++] = ';';
    const auto less = [](const NamedReference &reference, std::string_view key) { return reference.name < key; };
    for (; length > 0; --length) {
        const std::string_view key(name, size_t(length));
        const auto *at = std::lower_bound(std::begin(NamedReferences), std::end(NamedReferences), key, less);
        if (at != std::end(NamedReferences) && at->name == key) {
            *found = at;
            return length;
        }
    }
    return 0;
}

// ---- style sheets ----

// Just past the end of the string that starts with the quote at text[i].
qsizetype pastString(QStringView text, qsizetype i)
{
    const QChar quote = text.at(i);
    for (++i; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\'))
            ++i;
        else if (text.at(i) == quote)
            return i + 1;
    }
    return text.size();
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// Splits at sep where it stands outside strings, parentheses and blocks; a space as sep stands
// for any white space.
QList<QStringView> splitOutside(QStringView text, QChar sep)
{
    QList<QStringView> parts;
    qsizetype start = 0;
    int depth = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char16_t u = text.at(i).unicode();
        if (isQuote(text.at(i))) {
            i = pastString(text, i);
            continue;
        }
        if (u == '(' || u == '[' || u == '{') {
            ++depth;
        } else if ((u == ')' || u == ']' || u == '}') && depth > 0) {
            --depth;
        } else if (u == '\\') {
            ++i;
        } else if (depth == 0 && (u == sep.unicode() || (sep == QLatin1Char(' ') && isWhitespace(u)))) {
            parts.append(text.sliced(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    parts.append(text.sliced(start));
    return parts;
}

// The text of a style sheet string or url() body, escapes undone.
QString unescapeCss(QStringView text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u != '\\') {
            out += text.at(i);
            continue;
        }
        if (++i >= text.size())
            break;
        const char16_t next = text.at(i).unicode();
        if (next == '\n' || next == '\f') {
            continue; // a line continued
        } else if (next == '\r') {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            continue;
        } else if (hexValue(next) >= 0) {
            char32_t code = 0;
            int digits = 0;
            while (i < text.size() && digits < 6 && hexValue(text.at(i).unicode()) >= 0) {
                code = code * 16 + char32_t(hexValue(text.at(i).unicode()));
                ++i;
                ++digits;
            }
            // One white space after the digits belongs to the escape.
            if (i < text.size() && text.at(i) == QLatin1Char('\r') && i + 1 < text.size()
                && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            else if (i >= text.size() || !isWhitespace(text.at(i).unicode()))
                --i;
            appendCodePoint(out, code);
        } else {
            out += text.at(i);
        }
    }
    return out;
}

// The address inside url(...), or the text of a quoted string; nothing for anything else.
std::optional<QString> cssUrl(QStringView value)
{
    value = trimmed(value);
    if (!value.startsWith(QLatin1StringView("url("), Qt::CaseInsensitive) || !value.endsWith(QLatin1Char(')')))
        return std::nullopt;
    QStringView inner = trimmed(value.sliced(4, value.size() - 5));
    if (inner.size() >= 2 && (inner.front() == QLatin1Char('"') || inner.front() == QLatin1Char('\''))
        && inner.back() == inner.front())
        inner = inner.sliced(1, inner.size() - 2);
    return unescapeCss(inner);
}

// One channel of rgb(): a number 0..255 or a percentage.
std::optional<qint16> rgbChannel(QStringView text)
{
    bool percent = text.endsWith(QLatin1Char('%'));
    if (percent)
        text.chop(1);
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return qint16(std::lround(std::clamp(percent ? value * 255 / 100 : value, 0.0, 255.0)));
}

std::optional<colour::Rgb> cssColour(QStringView value)
{
    value = trimmed(value);
    if (value.startsWith(QLatin1Char('#'))) {
        const QStringView digits = value.sliced(1);
        if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return hexValue(c.unicode()) >= 0; }))
            return std::nullopt;
        auto digit = [&](qsizetype i) { return qint16(hexValue(digits.at(i).unicode())); };
        // Forms with an alpha digit count only when it is opaque.
        if ((digits.size() == 3 || (digits.size() == 4 && digit(3) == 15)))
            return colour::Rgb{qint16(digit(0) * 17), qint16(digit(1) * 17), qint16(digit(2) * 17)};
        if (digits.size() == 6 || (digits.size() == 8 && digit(6) == 15 && digit(7) == 15))
            return colour::Rgb{qint16(digit(0) * 16 + digit(1)), qint16(digit(2) * 16 + digit(3)),
                               qint16(digit(4) * 16 + digit(5))};
        return std::nullopt;
    }
    const qsizetype open = value.indexOf(QLatin1Char('('));
    if (open > 0 && value.endsWith(QLatin1Char(')'))) {
        const QString function = ascii::toLower(value.first(open));
        if (function != QLatin1String("rgb") && function != QLatin1String("rgba"))
            return std::nullopt;
        QString arguments = value.sliced(open + 1, value.size() - open - 2).toString();
        arguments.replace(QLatin1Char(','), QLatin1Char(' ')).replace(QLatin1Char('/'), QLatin1Char(' '));
        const QStringList parts = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 3 && parts.size() != 4)
            return std::nullopt;
        if (parts.size() == 4 && parts[3] != QLatin1String("1") && parts[3] != QLatin1String("100%"))
            return std::nullopt;
        const auto red = rgbChannel(parts[0]), green = rgbChannel(parts[1]), blue = rgbChannel(parts[2]);
        if (!red || !green || !blue)
            return std::nullopt;
        return colour::Rgb{*red, *green, *blue};
    }
    return colour::namedColour(value);
}

// What a selector colours, and how specific it is (ids, classes and pseudo-classes, types: one
// digit each is enough for the selectors read here).
struct Selector
{
    bool body = false;
    QList<int> links; // colour::Link, colour::VLink, colour::ALink
    int specificity = 0;
};

Selector readSelector(QStringView selector)
{
    const QString s = ascii::toLower(trimmed(selector));
    const bool typed = s.startsWith(QLatin1String("a:"));
    const QStringView pseudo = typed ? QStringView(s).sliced(1) : QStringView(s);
    if (s == QLatin1String("body"))
        return {true, {}, 1};
    // A rule for every link, which the rules for one state outweigh.
    if (s == QLatin1String("a"))
        return {false, {colour::Link, colour::VLink, colour::ALink}, 1};
    const int specificity = 10 + (typed ? 1 : 0);
    if (pseudo == QLatin1String(":link"))
        return {false, {colour::Link}, specificity};
    if (pseudo == QLatin1String(":visited"))
        return {false, {colour::VLink}, specificity};
    if (pseudo == QLatin1String(":active"))
        return {false, {colour::ALink}, specificity};
    return {};
}

// Which declaration holds each colour so far, as browsers cascade: an important declaration
// over a normal one, then the more specific selector, then the later rule. Sheets are read in
// order, so a declaration wins when it weighs at least as much as the one it meets.
struct StyleCascade
{
    static constexpr int Image = colour::PropertyCount;
    std::array<int, colour::PropertyCount + 1> weight{};

    bool outweighs(int slot, bool important, int specificity)
    {
        const int w = 1 + (important ? 1000 : 0) + specificity;
        if (w < weight[size_t(slot)])
            return false;
        weight[size_t(slot)] = w;
        return true;
    }
};

void applyDeclarations(QStringView block, const Selector &selector, PageColours &colours, StyleCascade &cascade)
{
    for (const QStringView declaration : splitOutside(block, QLatin1Char(';'))) {
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString name = ascii::toLower(trimmed(declaration.first(colon)));
        QStringView value = trimmed(declaration.sliced(colon + 1));
        const qsizetype bang = value.lastIndexOf(QLatin1Char('!'));
        const bool important = bang >= 0 && ascii::toLower(trimmed(value.sliced(bang + 1))) == QLatin1String("important");
        if (important)
            value = trimmed(value.first(bang));
        const auto set = [&](int slot, const colour::Rgb &rgb) {
            if (cascade.outweighs(slot, important, selector.specificity))
                colours.colours[size_t(slot)] = rgb;
        };
        const auto setImage = [&](const QString &image) {
            if (cascade.outweighs(StyleCascade::Image, important, selector.specificity))
                colours.background = image;
        };

        if (!selector.body) {
            if (name == QLatin1String("color"))
                if (const auto rgb = cssColour(value))
                    for (int slot : selector.links)
                        set(slot, *rgb);
            continue;
        }
        if (name == QLatin1String("color")) {
            if (const auto rgb = cssColour(value))
                set(colour::Text, *rgb);
        } else if (name == QLatin1String("background-color")) {
            if (const auto rgb = cssColour(value))
                set(colour::Background, *rgb);
        } else if (name == QLatin1String("background-image")) {
            if (const auto url = cssUrl(value))
                setImage(*url);
            else if (ascii::toLower(value) == QLatin1String("none"))
                setImage(QString());
        } else if (name == QLatin1String("background")) {
            // The shorthand: a colour and an image may stand among its words.
            for (const QStringView word : splitOutside(value, QLatin1Char(' '))) {
                if (const auto url = cssUrl(word))
                    setImage(*url);
                else if (const auto rgb = cssColour(word))
                    set(colour::Background, *rgb);
            }
        }
    }
}

// Where a tag name starts at text[i] ("<name" followed by a space, "/" or ">"), lower case.
bool tagAt(QByteArrayView lower, qsizetype i, const char *name)
{
    const qsizetype length = qsizetype(std::strlen(name));
    if (lower.size() < i + 1 + length || lower.at(i) != '<' || std::memcmp(lower.constData() + i + 1, name, length) != 0)
        return false;
    if (i + 1 + length == lower.size())
        return true;
    const char next = lower.at(i + 1 + length);
    return isWhitespace(uchar(next)) || next == '/' || next == '>';
}

// The contents of the page's <style> elements; comments and scripts are passed over.
QList<QByteArray> styleElements(const QByteArray &bytes)
{
    const QByteArray lowered = bytes.toLower();
    const QByteArrayView lower(lowered);
    QList<QByteArray> styles;
    qsizetype i = 0;
    while ((i = lower.indexOf('<', i)) >= 0) {
        if (lower.sliced(i).startsWith("<!--")) {
            // "<!-->" and "<!--->" end at once.
            qsizetype end = i + 4;
            if (lower.sliced(end).startsWith(">"))
                end += 1;
            else if (lower.sliced(end).startsWith("->"))
                end += 2;
            else {
                end = lower.indexOf("-->", end);
                end = end < 0 ? lower.size() : end + 3;
            }
            i = end;
        } else if (tagAt(lower, i, "script") || tagAt(lower, i, "style")) {
            const bool style = lower.at(i + 2) == 't';
            const qsizetype open = lower.indexOf('>', i);
            if (open < 0)
                break;
            const qsizetype close = lower.indexOf(style ? "</style" : "</script", open + 1);
            const qsizetype contentEnd = close < 0 ? lower.size() : close;
            if (style)
                styles.append(bytes.sliced(open + 1, contentEnd - open - 1));
            i = contentEnd + 1;
        } else {
            ++i;
        }
    }
    return styles;
}

} // namespace

QString notFoundMessage()
{
    return QStringLiteral("<BODY> Not Found");
}

QString decodeAttributeValue(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) != QLatin1Char('&')) {
            out += value.at(i);
            continue;
        }
        const QStringView rest = value.sliced(i + 1);
        if (rest.startsWith(QLatin1Char('#'))) {
            const bool hex = rest.size() > 1 && (rest.at(1) == QLatin1Char('x') || rest.at(1) == QLatin1Char('X'));
            qsizetype j = hex ? 2 : 1;
            const qsizetype firstDigit = j;
            quint64 code = 0;
            const auto isDigit = [hex](QChar c) {
                return hex ? hexValue(c.unicode()) >= 0 : (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
            };
            while (j < rest.size() && isDigit(rest.at(j))) {
                code = std::min<quint64>(code * (hex ? 16 : 10) + quint64(hexValue(rest.at(j).unicode())), 0x110000);
                ++j;
            }
            if (j == firstDigit) {
                out += QLatin1Char('&');
                continue;
            }
            if (j < rest.size() && rest.at(j) == QLatin1Char(';'))
                ++j;
            if (code >= 0x80 && code <= 0x9F && Windows1252[code - 0x80])
                code = Windows1252[code - 0x80];
            appendCodePoint(out, char32_t(code));
            i += j;
            continue;
        }
        const NamedReference *reference = nullptr;
        const qsizetype length = matchNamed(rest, &reference);
        const bool semicolon = length > 0 && rest.at(length - 1) == QLatin1Char(';');
        // In an attribute, "&copy=" or "&copyx" without a semicolon stays as written.
        if (length == 0
            || (!semicolon && length < rest.size() && (rest.at(length) == QLatin1Char('=') || ascii::isAlnum(rest.at(length).unicode())))) {
            out += QLatin1Char('&');
            continue;
        }
        appendCodePoint(out, reference->first);
        if (reference->second)
            appendCodePoint(out, reference->second);
        i += length;
    }
    return out;
}

PageColours bodyTagColours(QStringView tag)
{
    PageColours colours;
    qsizetype i = tag.startsWith(QLatin1Char('<')) ? 1 : 0;
    // The tag's name, with the spaces that the scanner allows between its letters.
    for (const char letter : {'b', 'o', 'd', 'y'}) {
        while (i < tag.size() && isWhitespace(tag.at(i).unicode()))
            ++i;
        if (i < tag.size() && (tag.at(i).unicode() | 0x20) == letter)
            ++i;
    }
    QStringList seen;
    while (i < tag.size()) {
        while (i < tag.size() && (isWhitespace(tag.at(i).unicode()) || tag.at(i) == QLatin1Char('/')))
            ++i;
        if (i >= tag.size() || tag.at(i) == QLatin1Char('>'))
            break;
        const qsizetype nameStart = i++;
        while (i < tag.size() && !isWhitespace(tag.at(i).unicode()) && tag.at(i) != QLatin1Char('/')
               && tag.at(i) != QLatin1Char('>') && tag.at(i) != QLatin1Char('='))
            ++i;
        const QString name = ascii::toLower(tag.sliced(nameStart, i - nameStart));
        while (i < tag.size() && isWhitespace(tag.at(i).unicode()))
            ++i;
        QStringView value;
        if (i < tag.size() && tag.at(i) == QLatin1Char('=')) {
            ++i;
            while (i < tag.size() && isWhitespace(tag.at(i).unicode()))
                ++i;
            if (i < tag.size() && (tag.at(i) == QLatin1Char('"') || tag.at(i) == QLatin1Char('\''))) {
                const QChar quote = tag.at(i++);
                const qsizetype close = tag.indexOf(quote, i);
                const qsizetype end = close < 0 ? tag.size() : close;
                value = tag.sliced(i, end - i);
                i = end + 1;
            } else {
                const qsizetype start = i;
                while (i < tag.size() && !isWhitespace(tag.at(i).unicode()) && tag.at(i) != QLatin1Char('>'))
                    ++i;
                value = tag.sliced(start, i - start);
            }
        }
        // A repeated attribute is dropped, as browsers do.
        if (seen.contains(name))
            continue;
        seen.append(name);
        static const std::array<const char *, colour::PropertyCount> Names{"bgcolor", "text", "link", "alink", "vlink"};
        for (int p = 0; p < colour::PropertyCount; ++p)
            if (name == QLatin1String(Names[p]))
                colours.colours[p] = colour::parseLegacyColour(decodeAttributeValue(value));
        if (name == QLatin1String("background"))
            colours.background = decodeAttributeValue(value);
    }
    return colours;
}

namespace {

// The rules of one sheet of several: the cascade carries what the earlier sheets set.
bool cascadeStyleRules(QStringView css, PageColours &colours, StyleCascade &cascade)
{
    // Comments go; so do the "<!--" and "-->" that old pages wrap their rules in.
    QString text;
    for (qsizetype i = 0; i < css.size(); ++i) {
        if (css.sliced(i).startsWith(QLatin1StringView("/*"))) {
            const qsizetype end = css.indexOf(QLatin1StringView("*/"), i + 2);
            i = end < 0 ? css.size() : end + 1;
            text += QLatin1Char(' ');
        } else if (css.sliced(i).startsWith(QLatin1StringView("<!--"))) {
            i += 3;
        } else if (css.sliced(i).startsWith(QLatin1StringView("-->"))) {
            i += 2;
        } else if (isQuote(css.at(i))) {
            // A string is copied whole: "/*" inside it is no comment.
            const qsizetype end = pastString(css, i);
            text += css.sliced(i, end - i);
            i = end - 1;
        } else {
            text += css.at(i);
        }
    }

    bool found = false;
    const QStringView sheet(text);
    qsizetype i = 0;
    while (i < sheet.size()) {
        // The prelude runs to "{"; an at-rule may end at ";" instead.
        qsizetype j = i;
        while (j < sheet.size()) {
            const char16_t u = sheet.at(j).unicode();
            if (isQuote(sheet.at(j))) {
                j = pastString(sheet, j);
                continue;
            }
            if (u == '{' || (u == ';' && trimmed(sheet.sliced(i, j - i)).startsWith(QLatin1Char('@'))))
                break;
            ++j;
        }
        if (j >= sheet.size())
            break;
        const QStringView prelude = trimmed(sheet.sliced(i, j - i));
        if (sheet.at(j) == QLatin1Char(';')) {
            i = j + 1;
            continue;
        }
        // The block, to its matching "}".
        qsizetype k = j + 1;
        int depth = 1;
        while (k < sheet.size() && depth > 0) {
            if (isQuote(sheet.at(k))) {
                k = pastString(sheet, k);
                continue;
            }
            if (sheet.at(k) == QLatin1Char('{'))
                ++depth;
            else if (sheet.at(k) == QLatin1Char('}'))
                --depth;
            ++k;
        }
        const QStringView block = sheet.sliced(j + 1, std::max<qsizetype>(0, k - j - 2 + (depth > 0 ? 1 : 0)));
        // Rules inside at-rules (media, supports) depend on the reader's device: left alone.
        if (!prelude.startsWith(QLatin1Char('@'))) {
            for (const QStringView text : splitOutside(prelude, QLatin1Char(','))) {
                const Selector selector = readSelector(text);
                if (!selector.body && selector.links.isEmpty())
                    continue;
                found = true;
                applyDeclarations(block, selector, colours, cascade);
            }
        }
        i = k;
    }
    return found;
}

} // namespace

bool applyStyleRules(QStringView css, PageColours &colours)
{
    StyleCascade cascade;
    return cascadeStyleRules(css, colours, cascade);
}

namespace {

// True when bytes may hold "<style" in any case: a quick look that spares most pages the
// reading of their style elements. tail carries the last bytes of the piece before.
bool mayHoldStyle(const char *bytes, qsizetype size, QByteArray *tail)
{
    const auto at = [](const char *p) {
        return p[0] == '<' && (p[1] | 0x20) == 's' && (p[2] | 0x20) == 't' && (p[3] | 0x20) == 'y'
            && (p[4] | 0x20) == 'l' && (p[5] | 0x20) == 'e';
    };
    QByteArray seam = *tail + QByteArray(bytes, qMin<qsizetype>(size, 5));
    for (qsizetype i = 0; i + 6 <= seam.size(); ++i)
        if (at(seam.constData() + i))
            return true;
    *tail = (*tail + QByteArray(bytes + size - qMin<qsizetype>(size, 5), qMin<qsizetype>(size, 5))).right(5);
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen places at a time: a "<" followed by an "s" of either case.
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i s = _mm_set1_epi8('s');
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (; i + 16 + 6 <= size; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i + 1));
        const int hits = _mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(here, lt), _mm_cmpeq_epi8(_mm_or_si128(next, caseBit), s)));
        if (hits == 0)
            continue;
        for (int bit = 0; bit < 16; ++bit)
            if ((hits >> bit & 1) && at(bytes + i + bit))
                return true;
    }
#endif
    for (; i + 6 <= size; ++i)
        if (at(bytes + i))
            return true;
    return false;
}

// forTag: what a new tag for the page takes of its own colours (see readColoursForTag()).
std::optional<PageColours> readColours(QIODevice &page, QString *error, ReadFailure *failure, bool forTag)
{
    auto fail = [&](ReadFailure why, const QString &text) -> std::optional<PageColours> {
        if (error)
            *error = text;
        if (failure)
            *failure = why;
        return std::nullopt;
    };
    const auto readError = [&page] {
        return page.errorString().isEmpty() ? QStringLiteral("The file could not be read") : page.errorString();
    };

    const qint64 start = page.pos();
    // Every BODY tag a browser takes, as it takes them: a later one adds the attributes the
    // earlier ones did not have. So once the tags read so far have every attribute that counts,
    // the rest of the page can only matter for its style elements, and only as far as they are
    // looked for.
    static const QList<QByteArray> Names{"bgcolor", "text", "link", "alink", "vlink", "background"};
    constexpr qsizetype Pictured = 5; // the picture's place in Names, after the colours
    const qsizetype counted = forTag ? Pictured : Names.size();
    BodyTagScanner scanner;
    scanner.collect(Names);
    bool tagsRead = false;
    bool style = false;
    QByteArray tail;
    qint64 read = 0;
    // A file's head is looked at through a small buffer that stays in the processor's cache, by
    // its own reads (not mapped: a page cut short meanwhile would kill the program).
    qint64 looked = 0; // how much of the head that covered
    if (auto *file = qobject_cast<QFileDevice *>(&page); file && file->handle() >= 0) {
        const qint64 length = qBound<qint64>(0, page.size() - start, StyleSearchLimit);
        if (length >= 1024 * 1024) {
            char buffer[64 * 1024];
            qint64 at = 0;
            while (at < length && !style) {
                const ssize_t got = ::pread(file->handle(), buffer, size_t(qMin<qint64>(sizeof buffer, length - at)), off_t(start + at));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                style = mayHoldStyle(buffer, got, &tail);
                at += got;
            }
            // A read that failed part way: the reading below looks again as it goes.
            looked = style || at >= length ? at : 0;
            if (looked == 0)
                tail.clear();
        }
    }
    QByteArray chunk(qBound<qint64>(qint64(4096), page.size() - start, qint64(1024 * 1024)), Qt::Uninitialized);
    // Small pieces first: the tag is mostly near the top, and what the scanner is fed costs.
    qint64 piece = qMin<qint64>(chunk.size(), 64 * 1024);
    while (!tagsRead || (!style && read < StyleSearchLimit && looked == 0)) {
        const qint64 got = page.read(chunk.data(), tagsRead ? chunk.size() : piece);
        piece = qMin<qint64>(piece * 2, chunk.size());
        if (got < 0)
            return fail(ReadFailure::Unreadable, readError());
        if (got == 0)
            break;
        if (!style && read < StyleSearchLimit && looked == 0)
            style = mayHoldStyle(chunk.constData(), qMin(got, StyleSearchLimit - read), &tail);
        read += got;
        if (tagsRead)
            continue;
        scanner.feed(chunk.constData(), got);
        const QList<std::optional<QByteArray>> values = scanner.values();
        tagsRead = scanner.bodyTags() > 0
            && std::all_of(values.cbegin(), values.cbegin() + counted, [](const auto &value) { return value.has_value(); });
    }
    scanner.finish();
    const bool tag = scanner.bodyTags() > 0;
    PageColours colours;
    if (tag) {
        QByteArray merged("<body");
        QList<std::optional<QByteArray>> values = scanner.values();
        if (forTag)
            values[Pictured] = scanner.firstValues().value(Pictured);
        for (qsizetype i = 0; i < Names.size(); ++i)
            if (values[i])
                merged += ' ' + Names[i] + "=\"" + QByteArray(*values[i]).replace('"', "&quot;") + '"';
        colours = bodyTagColours(decodeBytes(merged + '>'));
    }
    bool rules = false;
    if (style) {
        if (!page.seek(start))
            return fail(ReadFailure::Unreadable, readError());
        const QByteArray head = page.read(qBound<qint64>(0, page.size() - start, StyleSearchLimit));
        StyleCascade cascade;
        for (const QByteArray &element : styleElements(head))
            rules |= cascadeStyleRules(decodeBytes(element), colours, cascade);
    }
    if (!tag && !rules)
        return fail(ReadFailure::NotFound, notFoundMessage());
    if (failure)
        *failure = ReadFailure::None;
    return colours;
}

} // namespace

std::optional<PageColours> readPageColours(QIODevice &page, QString *error, ReadFailure *failure)
{
    return readColours(page, error, failure, false);
}

std::optional<PageColours> readColoursForTag(QIODevice &page, QString *error, ReadFailure *failure)
{
    return readColours(page, error, failure, true);
}

QString pictureBesidePage(const QString &pagePath, const QString &image)
{
    // As a URL parser reads it: control characters and spaces around go, tabs and line ends
    // inside too, and file: addresses take a backslash for a slash.
    QString name;
    for (const QChar c : image)
        if (c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            name += c == QLatin1Char('\\') ? QLatin1Char('/') : c;
    qsizetype from = 0, to = name.size();
    while (from < to && name.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && name.at(to - 1).unicode() <= 0x20)
        --to;
    name = name.sliced(from, to - from);
    if (name.isEmpty() || pagePath.isEmpty())
        return QString();
    const QUrl page = QUrl::fromLocalFile(QFileInfo(pagePath).absoluteFilePath());
    const QUrl picture = page.resolved(QUrl(name, QUrl::TolerantMode));
    if (!picture.isValid() || !picture.isLocalFile())
        return QString();
    const QFileInfo file(picture.toLocalFile());
    return file.isFile() ? file.absoluteFilePath() : QString();
}

std::optional<PageColours> readPageColours(const QString &path, QString *error, ReadFailure *failure)
{
    const QFileInfo info(path);
    // Reading a FIFO or a device could block or never end; only regular files are pages.
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = info.isDir() ? QStringLiteral("%1 is a folder, not a file").arg(path)
                                  : QStringLiteral("%1 is not a regular file").arg(path);
        if (failure)
            *failure = ReadFailure::Unreadable;
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        if (failure)
            *failure = ReadFailure::Unreadable;
        return std::nullopt;
    }
    std::optional<PageColours> colours = readPageColours(file, error, failure);
    if (colours && colours->background)
        colours->backgroundFile = pictureBesidePage(path, *colours->background);
    return colours;
}

void applyPageColours(const PageColours &page, colour::ColorTable &table)
{
    for (int p = 0; p < colour::PropertyCount; ++p) {
        if (const std::optional<colour::Rgb> &rgb = page.colours[p]) {
            table.at(p, colour::Red) = rgb->red;
            table.at(p, colour::Green) = rgb->green;
            table.at(p, colour::Blue) = rgb->blue;
        }
    }
}

} // namespace html
