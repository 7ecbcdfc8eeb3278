#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <array>
#include <optional>

namespace html {

// An attribute of the old tag that the new one keeps: the bytes from..to of the page. When
// valueFrom >= 0 the attribute had a line end around its "=": it is written as the name
// (from..to), "=", and the value as it stood with its quotes (valueFrom..valueTo).
struct KeptAttributes
{
    qint64 from = 0;
    qint64 to = 0;
    qint64 valueFrom = -1;
    qint64 valueTo = -1;

    friend bool operator==(const KeptAttributes &, const KeptAttributes &) = default;
};

// Where the BODY start tag stands. Offsets are bytes from the start of the input.
struct TagLocation
{
    qint64 startLine = 0;        // start of the line holding the "<"
    qint64 open = 0;             // the "<"
    qint64 close = 0;            // the ">" that ends the tag
    qint64 endOfLine = 0;        // end of the text of the line holding the ">"
    qint64 nextLine = 0;         // start of the line after it (the end of the input when none)
    bool textBefore = false;     // a character other than a space stands before the "<" on its line
    bool textAfter = false;      // ... or after the ">" on its line
    bool bom = false;            // the input starts with a UTF-8 byte order mark (not text)
    QByteArray lineEnd;          // ends the lines the replacement writes: see rewritePlan()
    // The old tag's attributes other than the ones a built tag writes (BGCOLOR, TEXT, LINK,
    // ALINK, VLINK, BACKGROUND, in any case), in their order; runs of them that stand on one
    // line with nothing dropped between them are one range, their spaces kept.
    QList<KeptAttributes> kept;

    friend bool operator==(const TagLocation &, const TagLocation &) = default;
};

// Finds the BODY start tag a browser takes, fed the page in pieces of any size. The page is
// read as the HTML tokenizer reads it (tags and their attributes, comments, bogus comments,
// DOCTYPE, CDATA in svg and math, the raw text of title, textarea, style, xmp, iframe,
// noembed, noframes, noscript and script, plaintext), with what the tree builder does that
// decides which tag that is: a BODY tag in a template's contents, inside select, or in a
// frameset page is dropped; one inside svg or math breaks out of them and counts; there,
// title, style and script hold tags. The name is "body" in any case, ended by white space,
// "/" or ">". A CR counts as a line end like LF.
// Two rules of this program's own, for pages typed by hand:
// - In the BODY tag a quoted value counts only when it closes on the line where it opens;
//   otherwise the tag ends at the first ">" after "<BODY", which may leave text behind but
//   never takes more than it should.
// - A UTF-8 byte order mark at the start is not text; a page that starts with a UTF-16 one
//   is not read at all (see utf16()).
// Only the first tag counts, unless collect() asks for all of them.
class BodyTagScanner
{
public:
    // Reads the whole page instead of stopping at the first tag: for every name given (lower
    // case), values() gives the raw value (quotes gone, references as written) of the first
    // attribute of that name on any BODY tag the browser takes, in the page's order, since a
    // later BODY tag adds the attributes the earlier ones did not have. The quote rule above
    // does not apply: values are read as a browser reads them.
    void collect(const QList<QByteArray> &names);

    void feed(const char *data, qsizetype size);
    // Call at the end of the input.
    void finish();
    // True once nothing more of the input is needed.
    bool done() const { return mode_ == Mode::Done; }
    // The page starts with a UTF-16 byte order mark; nothing else is read.
    bool utf16() const { return utf16_; }
    std::optional<TagLocation> location() const;

    // In collect() mode: the BODY tags taken, and the values asked for.
    int bodyTags() const { return bodyTags_; }
    QList<std::optional<QByteArray>> values() const { return values_; }
    // The values of the first BODY tag taken alone.
    QList<std::optional<QByteArray>> firstValues() const { return firstValues_; }

    BodyTagScanner() = default;

private:
    enum class Mode { Scan, Tail, Done };
    enum class State : quint8;
    enum class LineEnd { None, CrPending, Lf, Cr, CrLf };

    // The line that holds a ">": what follows it on the line, and where the line ends.
    struct Tail
    {
        qint64 close = -1;
        bool textAfter = false;
        qint64 endOfLine = -1;   // -1 while the line goes on
        qint64 nextLine = -1;    // -1 until known (after a CR, the next byte tells)
        char endChar = 0;        // the line end's first byte
    };

    // A short lower-case name; longer ones are marked as such and match nothing.
    struct Name
    {
        static constexpr int Capacity = 16;
        char text[Capacity] = {};
        int size = 0;
        void clear() { size = 0; }
        void add(char c);
        bool is(const char *name) const;
        bool operator==(const Name &other) const;
    };

    // An element open since the outermost svg or math.
    struct Foreign
    {
        Name name;
        bool math = false;
        bool htmlPoint = false;  // HTML integration point: start tags are HTML there
        bool textPoint = false;  // MathML text integration point
    };

    void step(char c);
    void tokenize(char c);
    void lineEnd(char c);
    void tailByte(Tail &tail, char c);
    void endTag(const Tail &tail);
    void passText(const char *data, qsizetype size);
    qsizetype fastForward(const char *data, qsizetype size);
    void text(char c);
    void startTagToken(bool end);
    void tagNameDone();
    void startAttribute();
    void attributeNameDone();
    void finishAttribute();
    void emitTag();
    void startTagTreeRules();
    void endTagTreeRules();
    void leaveForeign();
    void pushForeign(bool math);
    void plainBodyTag();
    bool appropriateEnd() const;

    Mode mode_ = Mode::Scan;
    State state_ {};
    State returnState_ {};       // where a raw text end tag that is not one goes back to
    qint64 offset_ = 0;          // offset of the next byte
    int bomSeen_ = 0;            // bytes of a byte order mark so far; -1 when there is none
    bool utf16_ = false;
    LineEnd firstLineEnd_ = LineEnd::None;
    qint64 lineStart_ = 0;
    qint64 lineStartBefore_ = 0; // lineStart_ before the byte being read
    char heldFirst_ = 0;         // a first byte that may begin a UTF-16 byte order mark
    bool lineHasText_ = false;   // a character other than a space since lineStart_

    // The tag being read
    qint64 tagOpen_ = 0;
    qint64 tagLine_ = 0;
    bool tagTextBefore_ = false;
    bool endTagToken_ = false;
    bool selfClosing_ = false;
    Name tagName_;
    Name rawName_;               // the element whose raw text is being read
    Name temp_;                  // the script data escapes' temporary buffer
    int declaration_ = 0;        // characters of "--", "DOCTYPE" or "[CDATA[" matched after "<!"
    int declarationKind_ = 0;    // which of them: 1, 2, 3
    bool attributeOpen_ = false;
    Name attrName_;
    QByteArray attrValue_;       // short values of other tags; the ones collected
    bool fontBreaksOut_ = false;
    bool htmlEncoding_ = false;

    // The BODY tag being read
    bool bodyTag_ = false;       // the tag being read is a BODY start tag a browser takes
    bool collectValue_ = false;  // ... and its current attribute is one collect() asked for
    int collectIndex_ = -1;
    qint64 nameFrom_ = 0, nameTo_ = -1, valueFrom_ = -1, valueTo_ = -1;
    qint64 attrLineStart_ = 0;   // lineStart_ when the attribute began
    qint64 attrLineEnd_ = 0;     // lineStart_ when it ended
    bool droppedSince_ = false;  // an attribute was dropped since the last one kept
    bool plain_ = false;         // a quote failed: the first ">" ends the tag
    Tail firstGt_;               // the first ">" after "<BODY"
    qsizetype keptAtFirstGt_ = 0;
    KeptAttributes lastKeptAtFirstGt_;
    Tail tail_;                  // the ">" that ended the tag
    QList<KeptAttributes> kept_;

    // What the tree builder knows
    int templateDepth_ = 0;
    bool inSelect_ = false;
    bool inFrameset_ = false;
    bool framesetOk_ = true;
    static constexpr int StackCapacity = 256;
    std::array<Foreign, StackCapacity> stack_;
    int depth_ = 0;              // may pass StackCapacity: deeper elements are plain svg ones

    // collect()
    bool collecting_ = false;
    QList<QByteArray> wanted_;
    QList<std::optional<QByteArray>> values_;
    QList<std::optional<QByteArray>> pending_; // the BODY tag being read
    QList<std::optional<QByteArray>> firstValues_;
    int bodyTags_ = 0;

    TagLocation found_;
};

} // namespace html
