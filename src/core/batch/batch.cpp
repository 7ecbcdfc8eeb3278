#include "core/batch/batch.h"
#include "core/batch/filecopy.h"
#include "core/batch/undostore.h"
#include "core/batch/journal.h"
#include "core/batch/journalfile.h"
#include "core/html/tagreplace.h"
#include "core/platform/fsname.h"
#include "core/platform/safewrite.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batch {

namespace {

constexpr qsizetype ShownTagLength = 100;
constexpr qint64 LongestTagRead = 4096;

// One line however the tag was spread, cut to a length that fits a row.
QString shownTag(const QByteArray &bytes, bool cut)
{
    QString text = QString::fromUtf8(bytes).simplified();
    if (text.size() > ShownTagLength) {
        text.truncate(ShownTagLength - 1);
        cut = true;
    }
    if (cut)
        text += QChar(0x2026);
    return text;
}

// A page rewritten in two steps: written aside, put in place by commit().
class TwoStepPage final : public PendingPage
{
public:
    explicit TwoStepPage(html::PageRewrite rewrite) : rewrite_(std::move(rewrite)) {}
    QString record() override { return rewrite_.recordPatch(false); }
    bool recorded() const override { return rewrite_.isPatch(); }
    QString newContent() const override { return rewrite_.newContent(); }
    QString write() override { return rewrite_.writePatch(); }
    QString flush() override { return rewrite_.flush() ? QString() : rewrite_.error(); }
    void flushed() override
    {
        rewrite_.flushedTogether();
        rewrite_.patchFlushed();
    }
    bool isPatch() const { return rewrite_.isPatch(); }
    bool replacesFile() const { return rewrite_.replacesFile(); }
    const html::PageRewrite &rewrite() const { return rewrite_; }
    void whenWritten(std::function<void()> hook) override { written_ = std::move(hook); }
    QString commit() override
    {
        const html::ApplyResult result = rewrite_.commit(written_);
        return result.outcome == html::ApplyResult::Outcome::Replaced ? QString() : result.error;
    }
    void abandon() override { rewrite_.abandon(); }

private:
    html::PageRewrite rewrite_;
    std::function<void()> written_;
};

// Every guarantee of the single-page Apply; the batch flushes a whole group at once before
// the pages are put in place, far cheaper than a flush per page.
class StandardWriter final : public PageWriter
{
public:
    bool groupsFlushes() const override { return true; }

    Prepared prepare(const QString &path, const QByteArray &tagLine) override { return prepare(path, tagLine, true); }
    Prepared prepare(const QString &path, const QByteArray &tagLine, bool followLink) override
    {
        html::PageRewrite rewrite = html::PageRewrite::prepare(path, tagLine, {}, followLink);
        switch (rewrite.outcome()) {
        case html::ApplyResult::Outcome::Replaced:
            return {Outcome::Ready, QString(), std::make_unique<TwoStepPage>(std::move(rewrite))};
        case html::ApplyResult::Outcome::NotFound:
            return {Outcome::NotFound, rewrite.error(), nullptr};
        case html::ApplyResult::Outcome::Failed:
            break;
        }
        return {Outcome::Failed, rewrite.error(), nullptr};
    }
};

const QString NoTag = QStringLiteral("no BODY tag");

} // namespace

PagePlan surveyPage(const QString &path, const QString &problem, bool followLink, const QByteArray &tagLine)
{
    PagePlan plan;
    plan.path = path;
    plan.followLink = followLink;
    if (!problem.isEmpty()) {
        plan.skipReason = problem;
        return plan;
    }
    const QByteArray name = fsname::encode(path);
    struct stat info {};
    if ((followLink ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0) {
        plan.skipReason = errno == ENOENT ? QStringLiteral("No such file or folder") : safewrite::fileError(errno);
        return plan;
    }
    if (S_ISLNK(info.st_mode)) {
        plan.skipReason = QStringLiteral("symbolic link: not followed");
        return plan;
    }
    // Reading a FIFO or a device could block or never end.
    if (!S_ISREG(info.st_mode)) {
        plan.skipReason = QStringLiteral("not a regular file");
        return plan;
    }
    plan.size = info.st_size;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        plan.skipReason = QStringLiteral("unreadable: %1").arg(safewrite::fileError(errno));
        if (fd >= 0)
            ::close(fd);
        return plan;
    }
    QString error;
    bool utf16 = false;
    const std::optional<html::TagLocation> tag = html::findBodyTag(file, &error, &utf16);
    if (!error.isEmpty()) {
        plan.skipReason = QStringLiteral("unreadable: %1").arg(error);
        return plan;
    }
    if (!tag) {
        plan.skipReason = utf16 ? html::utf16Page() : NoTag;
        return plan;
    }
    const qint64 length = tag->close + 1 - tag->open;
    if (file.seek(tag->open))
        plan.oldTag = shownTag(file.read(qMin(length, LongestTagRead)), length > LongestTagRead);
    if (!tagLine.isEmpty()) {
        const std::optional<QByteArray> newTag = html::newTagText(file, *tag, tagLine, LongestTagRead);
        // Whole, as the view elides it and its tip shows it all.
        plan.newTag = newTag ? QString::fromUtf8(*newTag) : QString::fromUtf8(tagLine) + QChar(0x2026);
    }
    if (::access(name.constData(), W_OK) != 0)
        plan.skipReason = errno == EROFS ? safewrite::fileError(errno) : QStringLiteral("not writable");
    return plan;
}

std::unique_ptr<PageWriter> standardWriter()
{
    return std::make_unique<StandardWriter>();
}

struct Batch::Queued
{
    QString path;
    qint64 size = 0;
    QString backup;       // the backup made of the page, removed if the page is not changed
    QString backupTemp;   // a simple backup that replaces an older one: put in place at commit
    std::unique_ptr<PendingPage> pending;
    std::optional<PageResult> settled; // known at once, reported in its turn
};

Batch::Batch(PageWriter &writer, Options options) : writer_(writer), options_(std::move(options))
{
    // A page waiting in a group holds two files open: stay well inside what the process may open.
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        options_.groupSize = int(qBound<rlim_t>(1, (limit.rlim_cur - 64) / 3, rlim_t(options_.groupSize)));
    if (options_.backup.mode == BackupMode::None && !options_.backupSuffix.isEmpty())
        options_.backup = {BackupMode::Simple, options_.backupSuffix};
    if (options_.undo)
        undoError_ = options_.undo->begin();
}

Batch::~Batch() = default;

void Batch::settle(const PageResult &result, qint64 bytes)
{
    // Results go out in the order of the pages, after those still waiting in the group.
    if (!group_.empty() && !writing_) {
        group_.push_back(Queued{result.path, bytes, QString(), QString(), nullptr, result});
        return;
    }
    if (result.status == PageResult::Status::Changed || result.status == PageResult::Status::WouldChange)
        ++counts_.changed;
    else
        ++counts_.notChanged;
    ++pagesDone_;
    bytesDone_ += bytes;
    if (onResult)
        onResult(result);
    if (onProgress)
        onProgress(pagesDone_, bytesDone_);
}

QString Batch::makeBackup(Queued &page)
{
    const QString name = backupName(page.path, options_.backup);
    if (name.isEmpty())
        return QString();
    const QByteArray bytes = fsname::encode(name);
    struct stat info {};
    if (::lstat(bytes.constData(), &info) == 0) {
        // Only a simple backup has a fixed name: the last one is replaced, as GNU tools do, but
        // never something that is not a plain file.
        if (!S_ISREG(info.st_mode))
            return QStringLiteral("%1 already exists and is not a regular file").arg(fsname::display(name));
        const qsizetype slash = bytes.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray() : bytes.left(slash + 1);
        if (journal::Journal *log = journal::Journal::current())
            log->usingFolder(fsname::decode(slash < 0 ? QByteArray(".") : bytes.left(qMax<qsizetype>(slash, 1))));
        page.backupTemp = fsname::decode(folder + journal::debrisName(::getpid()));
        const QString error = copyWithAttributes(page.path, page.backupTemp, false);
        if (!error.isEmpty())
            page.backupTemp.clear();
        else
            page.backup = name;
        return error;
    }
    const QString error = copyWithAttributes(page.path, name, false);
    if (error.isEmpty())
        page.backup = name;
    return error;
}

void Batch::dropBackup(Queued &page)
{
    // Only what this run made goes.
    if (!page.backupTemp.isEmpty())
        ::unlink(fsname::encode(page.backupTemp).constData());
    else if (!page.backup.isEmpty())
        ::unlink(fsname::encode(page.backup).constData());
    page.backup.clear();
    page.backupTemp.clear();
}

void Batch::add(const QString &path, const QString &problem, bool followLink)
{
    using Status = PageResult::Status;
    if (cancelled_) {
        settle({path, Status::Cancelled, QStringLiteral("cancelled"), {}}, 0);
        return;
    }
    if (options_.dryRun || !problem.isEmpty()) {
        const PagePlan plan = surveyPage(path, problem, followLink, options_.tagLine);
        settle({path, plan.ready() ? Status::WouldChange : Status::Skipped, plan.skipReason, plan.oldTag}, plan.size);
        return;
    }
    if (options_.undo && !undoError_.isEmpty()) {
        settle({path, Status::Failed, QStringLiteral("no copy could be kept to undo: %1").arg(undoError_), {}}, 0);
        return;
    }
    struct stat info {};
    Queued page{path, ::stat(fsname::encode(path).constData(), &info) == 0 ? qint64(info.st_size) : 0, {}, {}, nullptr,
                std::nullopt};
    // A writer that changes the page as it prepares it needs its copies first; ours prepares
    // aside, so a page that cannot be changed costs no copy.
    const bool copiesFirst = !writer_.groupsFlushes();
    const auto keepCopies = [&](bool patch, bool replaced) -> bool {
        QString error = makeBackup(page);
        if (!error.isEmpty()) {
            settle({path, Status::Failed, error, {}}, page.size);
            return false;
        }
        if (options_.undo) {
            const html::PageRewrite *rewrite = nullptr;
            if (patch)
                rewrite = &static_cast<TwoStepPage *>(page.pending.get())->rewrite();
            error = rewrite ? options_.undo->keepBytes(path, rewrite->patch()->offset, rewrite->patch()->oldBytes,
                                                        rewrite->patch()->newBytes)
                            : options_.undo->keep(path, replaced);
            if (!error.isEmpty()) {
                dropBackup(page);
                settle({path, Status::Failed, QStringLiteral("no copy could be kept to undo: %1").arg(error), {}}, page.size);
                return false;
            }
        }
        return true;
    };
    if (copiesFirst && !keepCopies(false, false))
        return;
    PageWriter::Prepared prepared = writer_.prepare(path, options_.tagLine, followLink);
    if (prepared.outcome != PageWriter::Outcome::Ready) {
        dropBackup(page);
        if (options_.undo && copiesFirst)
            options_.undo->forget(path);
        if (prepared.outcome == PageWriter::Outcome::NotFound) {
            settle({path, Status::Skipped, prepared.error == html::utf16Page() ? prepared.error : NoTag, {}}, page.size);
        } else {
            fail(page, Status::Failed, prepared.error);
            settle(*page.settled, page.size);
        }
        return;
    }
    page.pending = std::move(prepared.pending);
    if (!copiesFirst) {
        auto *twoStep = dynamic_cast<TwoStepPage *>(page.pending.get());
        if (!keepCopies(twoStep && twoStep->isPatch(), twoStep && twoStep->replacesFile())) {
            page.pending->abandon();
            return;
        }
    }
    group_.push_back(std::move(page));
    if (qsizetype(group_.size()) >= options_.groupSize || group_.back().pending->inPlace())
        writeGroup();
}

void Batch::finish()
{
    writeGroup();
    // Every page is on the disk when the batch ends.
    syncFileSystems(unsynced_);
    unsynced_.clear();
    if (options_.undo)
        options_.undo->finish();
}

void Batch::fail(Queued &page, PageResult::Status status, QString reason)
{
    // A page found a moment ago and gone now was deleted meanwhile: say that, not what the
    // step that noticed it makes of it.
    struct stat info {};
    if (status == PageResult::Status::Failed && ::lstat(fsname::encode(page.path).constData(), &info) != 0 && errno == ENOENT)
        reason = QStringLiteral("the page was deleted while the batch ran");
    if (page.pending)
        page.pending->abandon();
    page.pending.reset();
    dropBackup(page);
    if (options_.undo)
        options_.undo->forget(page.path);
    page.settled = PageResult{page.path, status, reason, {}};
}

void Batch::writeGroup()
{
    using Status = PageResult::Status;
    if (group_.empty())
        return;
    qsizetype waiting = 0;
    for (const Queued &page : group_)
        waiting += page.pending ? 1 : 0;
    if (cancelled_) {
        for (Queued &page : group_)
            if (page.pending && !page.pending->inPlace())
                fail(page, Status::Cancelled, QStringLiteral("cancelled"));
    }
    // Changes made where the pages stand: recorded, one journal flush, then written.
    bool recorded = false;
    for (Queued &page : group_) {
        if (!page.pending)
            continue;
        const QString error = page.pending->record();
        if (!error.isEmpty())
            fail(page, Status::Failed, error);
        else
            recorded = recorded || page.pending->recorded();
    }
    if (recorded) {
        QString error;
        journal::Journal *log = journal::Journal::current(&error);
        if (!log || !log->sync(&error)) {
            for (Queued &page : group_)
                if (page.pending)
                    fail(page, Status::Failed, QStringLiteral("The change could not be recorded: %1").arg(error));
        }
    }
    for (Queued &page : group_) {
        if (!page.pending)
            continue;
        const QString error = page.pending->write();
        if (!error.isEmpty())
            fail(page, Status::Failed, error);
    }

    // Everything the pages need reaches the disk before any page takes its new content; a flush
    // that fails means the pages it covers keep their old content.
    QStringList paths;
    for (const Queued &page : group_)
        if (page.pending) {
            paths.append(page.path);
            if (!page.backup.isEmpty())
                paths.append(page.backupTemp.isEmpty() ? page.backup : page.backupTemp);
        }
    if (writer_.groupsFlushes() && !paths.isEmpty()) {
        if (waiting < options_.syncfsFrom) {
            for (Queued &page : group_) {
                if (!page.pending)
                    continue;
                QString error = page.pending->flush();
                if (error.isEmpty() && !page.backup.isEmpty())
                    error = flushFile(page.backupTemp.isEmpty() ? page.backup : page.backupTemp);
                if (error.isEmpty() && options_.undo)
                    error = options_.undo->flush(page.path);
                if (!error.isEmpty())
                    fail(page, Status::Failed, error);
            }
        } else {
            if (options_.undo)
                paths.append(options_.undo->folder());
            const QList<std::pair<QString, QString>> failures = syncFileSystems(paths + unsynced_);
            unsynced_.clear();
            if (!failures.isEmpty()) {
                const QString error = failures.first().second;
                for (Queued &page : group_)
                    if (page.pending)
                        fail(page, Status::Failed, error);
            } else {
                for (Queued &page : group_)
                    if (page.pending) {
                        page.pending->flushed();
                        if (options_.undo)
                            options_.undo->flushed(page.path);
                    }
            }
        }
    }
    writing_ = true;
    QStringList renamed;
    for (Queued &page : group_) {
        if (page.settled) {
            settle(*page.settled, page.size);
            continue;
        }
        if (options_.undo) {
            options_.undo->aboutToWrite(page.path, page.pending->newContent());
            // Listed before the journal marks it done, so that no kill leaves it changed and unlisted.
            page.pending->whenWritten([undo = options_.undo, path = page.path] { undo->written(path); });
        }
        const QString error = page.pending->commit();
        if (!error.isEmpty()) {
            fail(page, Status::Failed, error);
            settle(*page.settled, page.size);
            continue;
        }
        if (!page.backupTemp.isEmpty()
            && ::rename(fsname::encode(page.backupTemp).constData(), fsname::encode(page.backup).constData()) != 0)
            ::unlink(fsname::encode(page.backupTemp).constData());
        if (options_.undo)
            options_.undo->written(page.path);
        renamed.append(page.path);
        settle({page.path, Status::Changed, QString(), {}}, page.size);
    }
    writing_ = false;
    if (writer_.groupsFlushes() && waiting >= options_.syncfsFrom)
        unsynced_ = renamed;
    group_.clear();
}

} // namespace batch
