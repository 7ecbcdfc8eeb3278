#pragma once

#include "core/html/bodyscanner.h"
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

// Finds the first BODY start tag of the input, reading it from its current position.
// Gives nothing when there is none; error is set when reading failed; utf16, when given, tells
// whether the page starts with a UTF-16 byte order mark (and so was not read).
std::optional<TagLocation> findBodyTag(QIODevice &input, QString *error, bool *utf16 = nullptr);

// What is said of a page that starts with a UTF-16 byte order mark instead of "no BODY tag".
QString utf16Page();

// The new page as pieces: ranges of the old page and new bytes, in order. Before the tag's
// lines and after them the old bytes; then any text before the "<" on a line of its own, the
// new tag, any text after the ">" on a line of its own. These lines end with the line end
// that ended the tag's last line; when that line has none, with the page's first line end, or
// CR LF when it has none; a last line that had no line end keeps none. A byte order mark stays.
// The new tag is tagLine with the old tag's kept attributes (tag.kept) put before its closing
// " >", each after a space, as they stood in the old page.
struct Piece
{
    qint64 from = 0;
    qint64 to = 0;
    QByteArray bytes;            // new bytes when from == to
};
QList<Piece> rewritePlan(const TagLocation &tag, qint64 inputSize, QByteArrayView tagLine);

// The tag that rewritePlan() writes, read from input; nothing when it would be longer than limit
// (or input cannot be read).
std::optional<QByteArray> newTagText(QIODevice &input, const TagLocation &tag, QByteArrayView tagLine,
                                     qint64 limit);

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
    // Before commit(), a page written beside: a path that reads the new content (the new file may
    // have no name yet). Empty otherwise.
    QString newContent() const;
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
    // Once only: later calls give the same result. A page written where it stands calls written
    // once its new content is on the disk, before the journal marks the change done.
    ApplyResult commit(const std::function<void()> &written = {});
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
