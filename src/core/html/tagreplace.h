#pragma once

#include "core/platform/safewrite.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>

// Putting a new BODY tag in place of the BODY start tag of a page, by byte offsets, so that
// files of any size and lines of any length stream through a small buffer. Every byte outside
// the lines that hold the tag stays as it was, line ends included.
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

// Finds the first BODY start tag of the input, reading it from its current position.
// Gives nothing when there is none; error is set when reading failed.
std::optional<TagLocation> findBodyTag(QIODevice &input, QString *error);

// The new page as pieces: ranges of the old page and new bytes, in order. Before the tag's
// lines and after them the old bytes; then any text before the "<" on a line of its own, the
// new tag, any text after the ">" on a line of its own. These lines end with the line end
// that ended the tag's last line; when that line has none, with the page's first line end, or
// CR LF when it has none; a last line that had no line end keeps none. A byte order mark stays.
struct Piece
{
    qint64 from = 0;
    qint64 to = 0;
    QByteArray bytes;            // new bytes when from == to
};
QList<Piece> rewritePlan(const TagLocation &tag, qint64 inputSize, QByteArrayView tagLine);

// Writes the page with tagLine in place of the tag's lines (see rewritePlan()). Gives an empty
// text, or what went wrong.
QString rewritePage(QIODevice &input, QIODevice &output, const TagLocation &tag, QByteArrayView tagLine);

struct ApplyResult
{
    enum class Outcome { Replaced, NotFound, Failed };
    Outcome outcome;
    QString error;
};

// Putting the tag into one page in two steps, so that a batch of pages can be prepared, made
// durable together and then committed:
//
//   PageRewrite page = PageRewrite::prepare(path, tag, progress);  // reads, writes the new page aside
//   page.flush();                                                  // fsync of what was written
//   ApplyResult result = page.commit();                            // the page takes its new content
//
// prepare() changes nothing the user can see: the new page goes into a new file beside the
// page (renamed into place by commit()), or, where the page must be updated in place (more than
// one hard link, an owner or attribute a new file could not carry, a folder that takes no new
// files), a complete safety copy is kept elsewhere and commit() writes the page where it stands,
// putting the old content back if that fails. Either way the page keeps its owner, group, mode
// bits, ACLs and extended attributes; a symbolic link stays a link. progress gets the bytes of
// the page read so far (scanning and copying together, so up to the page's size plus the part
// scanned); returning false abandons the work and leaves the page untouched. A PageRewrite that
// is destroyed without commit() removes what it made.
class PageRewrite
{
public:
    using Progress = std::function<bool(qint64 bytesDone)>;

    // followLink false: a page that is a symbolic link is refused ("symbolic link: not followed")
    // and the page is opened without following one, even if a link is put in its place later.
    static PageRewrite prepare(const QString &path, QByteArrayView tagLine, const Progress &progress = {},
                               bool followLink = true);

    PageRewrite(PageRewrite &&other) noexcept;
    PageRewrite &operator=(PageRewrite &&other) noexcept;
    ~PageRewrite();

    // Replaced: ready to commit (after commit(): done). NotFound and Failed: nothing to commit.
    ApplyResult::Outcome outcome() const { return outcome_; }
    QString error() const { return error_; }
    // True when progress stopped the work (outcome Failed).
    bool cancelled() const { return cancelled_; }
    // The text of the tag found, as it stands in the page.
    QByteArray oldTag() const { return oldTag_; }

    // A page whose new tag takes exactly the bytes of the old lines is changed where it stands:
    // the old and new bytes are recorded in the journal, then written, flushed and marked done.
    struct Patch
    {
        qint64 offset = 0;
        QByteArray oldBytes;
        QByteArray newBytes;
        dev_t device = 0;
        ino_t inode = 0;
        quint64 record = 0;
        int fd = -1;          // the page, open for writing once the bytes are written
        bool flushed = false;
    };
    bool isPatch() const { return patch_.has_value(); }
    // True when commit() puts a new file in the page's place: the old file is never changed.
    bool replacesFile() const { return !patch_ && file_.method() == safewrite::SafeFile::Method::Replace; }
    const std::optional<Patch> &patch() const { return patch_; }
    // A batch of patches shares one journal flush and one file system flush: recordPatch(false)
    // for each page, one Journal::sync(), writePatch() for each, the flush, then commit(). On
    // failure the outcome is Failed and the page is as it was. Other pages: nothing to do.
    QString recordPatch(bool sync);
    QString writePatch();
    // After the batch's own flush of the pages' file systems.
    void patchFlushed()
    {
        if (patch_ && patch_->fd >= 0)
            patch_->flushed = true;
    }

    // Puts the prepared data on the disk (the new page, or the safety copy). False (and outcome
    // Failed) when that fails. A batch may flush its pages together instead (syncfs of the
    // pages' file systems and of the safety folder's); commit() flushes what is not yet flushed.
    bool flush();
    // After the batch's own syncfs of the pages' file systems: a page written beside is not
    // flushed again, nor its folder at commit (the batch flushes the renames together too).
    void flushedTogether() { file_.flushedTogether(); }
    // Gives the page its new content and keeps its attributes; on failure the page is as it was.
    // Once only: later calls give the same result.
    ApplyResult commit();
    // Removes what prepare() made; the page stays as it was.
    void abandon();

private:
    PageRewrite() = default;
    ApplyResult fail(const QString &error);
    void rollBackPatch();

    ApplyResult::Outcome outcome_ = ApplyResult::Outcome::Failed;
    QString error_;
    bool cancelled_ = false;
    bool committed_ = false;
    QByteArray oldTag_;
    QByteArray tagLine_;
    TagLocation tag_;
    qint64 size_ = 0;
    QString path_;
    bool followLink_ = true;
    std::optional<Patch> patch_;
    safewrite::SafeFile file_;
};

// Replaces the first BODY start tag of the file at path: prepare, flush and commit. On any
// failure the file is left as it was.
ApplyResult applyBodyTag(const QString &path, QByteArrayView tagLine);

// Writes the page at source, with the new tag, to target in one pass, replacing any file
// there: for a page that is shown once and thrown away, so nothing is flushed. The page at
// source is only read. When it holds no tag, target gets it unchanged (and NotFound).
ApplyResult applyBodyTagToCopy(const QString &source, const QString &target, QByteArrayView tagLine);

// A tag for any page whatever its encoding: ASCII, with a numeric character reference for
// every other character.
QByteArray asciiWithReferences(QStringView text);

} // namespace html
