#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace html {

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

    friend bool operator==(const TagLocation &, const TagLocation &) = default;
};

// Finds the tag a browser uses, fed the page in pieces of any size:
// - "<", then the letters B, O, D, Y in any case, spaces and line ends allowed between them
//   ("<BODYX" counts, "</BODY" never does); a partial match broken by a "<" starts again there.
// - Inside the tag a quote opens a value only as the first character after "=" (spaces and
//   line ends around "=" allowed); an unquoted value ends at white space or ">". A quoted value
//   is honoured only when it closes on the line where it opens; otherwise the tag ends at the
//   first ">" after "<BODY", which may leave text behind but never takes more than it should.
// - Skipped: comments "<!-- -->", "<![CDATA[ ]]>", other "<!...>" declarations such as
//   DOCTYPE, and the contents of script, style, title, textarea and xmp elements (their start
//   tag ends at its first ">", their end tag is "</" and the name, then white space, "/" or ">").
// - A UTF-8 byte order mark at the start is not text.
// Only the first complete tag counts.
class BodyTagScanner
{
public:
    void feed(const char *data, qsizetype size);
    // Call at the end of the input.
    void finish();
    // True once the tag and the rest of its last line have been seen.
    bool done() const { return mode_ == Mode::Done; }
    std::optional<TagLocation> location() const;

private:
    enum class Mode {
        Text, Lt, Body, InBody, Bang, Comment, CData, Declaration, RawName, RawTag, RawText, RawEnd, RawEndTag,
        Tail, Done
    };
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

    void step(char c);
    void lineEnd(char c);
    void tailByte(Tail &tail, char c);
    void startCandidate();
    void endTag(const Tail &tail);
    void passText(const char *data, qsizetype size);
    qsizetype fastForward(const char *data, qsizetype size);

    Mode mode_ = Mode::Text;
    qint64 offset_ = 0;          // offset of the next byte
    int bomSeen_ = 0;            // bytes of a byte order mark so far; -1 when there is none
    LineEnd firstLineEnd_ = LineEnd::None;
    qint64 lineStart_ = 0;
    bool lineHasText_ = false;   // a character other than a space since lineStart_

    qint64 candidateLine_ = 0;
    qint64 candidateOpen_ = 0;
    bool candidateTextBefore_ = false;

    int matched_ = 0;            // letters of the name being matched
    char name_[9] = {};          // a raw text element's name as typed so far (lower case)
    int rawElement_ = -1;        // which raw text element is open

    // Inside the tag
    bool plain_ = false;         // a quote failed: the first ">" ends the tag
    bool afterEquals_ = false;
    bool unquoted_ = false;
    char quote_ = 0;
    Tail firstGt_;               // the first ">" after "<BODY"
    Tail tail_;                  // the ">" that ended the tag

    TagLocation found_;
};

} // namespace html
