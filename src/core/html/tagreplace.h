#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <optional>

// Putting a new BODY tag in place of the first BODY start tag of a page, by byte offsets, so
// that files of any size and lines of any length stream through a small buffer.
namespace html {

// Where the first BODY start tag stands. Offsets are bytes from the start of the input.
struct TagLocation
{
    qint64 startLine = 0;        // start of the line holding the "<"
    qint64 open = 0;             // the "<"
    qint64 close = 0;            // the ">" that ends the tag
    qint64 endOfLine = 0;        // end of the text of the line holding the ">"
    qint64 nextLine = 0;         // start of the line after it (the end of the input when none)
    bool textBefore = false;     // a character other than a space stands before the "<" on its line
    bool textAfter = false;      // ... or after the ">" on its line

    friend bool operator==(const TagLocation &, const TagLocation &) = default;
};

// Scans a page fed in pieces. Spaces between the letters are skipped and letter case is
// ignored; a tag may run across lines; a ">" inside a quoted attribute value does not end it.
class BodyTagScanner
{
public:
    void feed(const char *data, qsizetype size);
    // Call at the end of the input.
    void finish();
    // True once the tag and the rest of its last line have been seen.
    bool done() const { return phase_ == Phase::Done; }
    std::optional<TagLocation> location() const;

private:
    enum class Phase { Searching, RestOfLine, AfterCr, Done };

    void search(char c);

    Phase phase_ = Phase::Searching;
    int state_ = 0;              // 0 outside a tag, 1 "<" seen, 2..4 "B", "O", "D" seen, 5 inside the tag
    char quote_ = 0;             // the quote of an attribute value being passed over in state 5
    qint64 offset_ = 0;          // offset of the next byte
    qint64 lineStart_ = 0;
    bool lineHasText_ = false;   // a character other than a space since lineStart_
    qint64 candidateLine_ = 0;
    qint64 candidateOpen_ = 0;
    bool candidateTextBefore_ = false;
    TagLocation found_;
};

// Finds the first BODY start tag of the input, reading it from its current position.
// Gives nothing when there is none; error is set when reading failed.
std::optional<TagLocation> findBodyTag(QIODevice &input, QString *error);

// Writes the page with tagLine in place of the tag's lines: text before the "<" and after the
// ">" each stay on a line of their own, every other line is copied byte for byte, and every
// line written ends with CR LF. Gives an empty text, or what went wrong.
QString rewritePage(QIODevice &input, QIODevice &output, const TagLocation &tag, QByteArrayView tagLine);

struct ApplyResult
{
    enum class Outcome { Replaced, NotFound, Failed };
    Outcome outcome;
    QString error;
};

// Replaces the first BODY start tag of the file at path. The file is rewritten through a new
// file beside it that takes its place in one rename; on any failure it is left as it was.
ApplyResult applyBodyTag(const QString &path, QByteArrayView tagLine);

// A tag for any page whatever its encoding: ASCII, with a numeric character reference for
// every other character.
QByteArray asciiWithReferences(QStringView text);

} // namespace html
