#include "core/batch/batch.h"
#include "core/batch/filecopy.h"
#include "core/batch/undostore.h"
#include "core/html/tagreplace.h"

#include <QFile>
#include <QFileInfo>
#include <sys/resource.h>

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
    void flushed() override { rewrite_.flushedTogether(); }
    QString commit() override
    {
        const html::ApplyResult result = rewrite_.commit();
        return result.outcome == html::ApplyResult::Outcome::Replaced ? QString() : result.error;
    }
    void abandon() override { rewrite_.abandon(); }

private:
    html::PageRewrite rewrite_;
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
    const QFileInfo info(path);
    if (!info.exists()) {
        plan.skipReason = QStringLiteral("No such file or folder");
        return plan;
    }
    // Reading a FIFO or a device could block or never end.
    if (!info.isFile()) {
        plan.skipReason = QStringLiteral("not a regular file");
        return plan;
    }
    plan.size = info.size();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        plan.skipReason = QStringLiteral("unreadable: %1").arg(file.errorString());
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
    if (!info.isWritable())
        plan.skipReason = QStringLiteral("not writable");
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
    QString backup;
    std::unique_ptr<PendingPage> pending;
    std::optional<PageResult> settled; // known at once, reported in its turn
};

Batch::Batch(PageWriter &writer, Options options) : writer_(writer), options_(std::move(options))
{
    // A page waiting in a group holds two files open: stay well inside what the process may open.
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        options_.groupSize = int(qBound<rlim_t>(1, (limit.rlim_cur - 64) / 3, rlim_t(options_.groupSize)));
    if (options_.undo)
        options_.undo->begin();
}

Batch::~Batch() = default;

void Batch::settle(const PageResult &result, qint64 bytes)
{
    // Results go out in the order of the pages, after those still waiting in the group.
    if (!group_.empty() && !writing_) {
        group_.push_back(Queued{result.path, bytes, QString(), nullptr, result});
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
    Queued page{path, QFileInfo(path).size(), QString(), nullptr, std::nullopt};
    // Copies come first: a writer without a second phase changes the page as it prepares it.
    if (!options_.backupSuffix.isEmpty()) {
        page.backup = path + options_.backupSuffix;
        if (QFileInfo::exists(page.backup) || QFileInfo(page.backup).isSymLink()) {
            settle({path, Status::Skipped, QStringLiteral("%1 already exists").arg(page.backup), {}}, page.size);
            return;
        }
        const QString error = copyWithAttributes(path, page.backup, !writer_.groupsFlushes());
        if (!error.isEmpty()) {
            settle({path, Status::Failed, error, {}}, page.size);
            return;
        }
    }
    if (options_.undo) {
        const QString error = options_.undo->keep(path);
        if (!error.isEmpty()) {
            if (!page.backup.isEmpty())
                QFile::remove(page.backup);
            settle({path, Status::Failed, QStringLiteral("no copy could be kept to undo: %1").arg(error), {}}, page.size);
            return;
        }
    }
    PageWriter::Prepared prepared = writer_.prepare(path, options_.tagLine, followLink);
    if (prepared.outcome != PageWriter::Outcome::Ready) {
        if (!page.backup.isEmpty())
            QFile::remove(page.backup);
        if (options_.undo)
            options_.undo->forget(path);
        if (prepared.outcome == PageWriter::Outcome::NotFound)
            settle({path, Status::Skipped, prepared.error.isEmpty() ? NoTag : prepared.error, {}}, page.size);
        else
            settle({path, Status::Failed, prepared.error, {}}, page.size);
        return;
    }
    page.pending = std::move(prepared.pending);
    group_.push_back(std::move(page));
    if (qsizetype(group_.size()) >= options_.groupSize || group_.back().pending->inPlace())
        writeGroup();
}

void Batch::finish()
{
    writeGroup();
    syncFileSystems(unsynced_); // every page is on the disk when the batch ends
    unsynced_.clear();
    if (options_.undo)
        options_.undo->finish();
}

void Batch::writeGroup()
{
    using Status = PageResult::Status;
    if (group_.empty())
        return;
    QStringList paths;
    for (const Queued &page : group_)
        if (!page.settled)
            paths.append(page.path);
    // The new files, the backups and the last group's renames reach the disk together.
    if (writer_.groupsFlushes() && !cancelled_) {
        syncFileSystems(paths + unsynced_);
        for (Queued &page : group_)
            if (page.pending)
                page.pending->flushed();
    }
    unsynced_.clear();
    writing_ = true;
    for (Queued &page : group_) {
        if (page.settled) {
            settle(*page.settled, page.size);
            continue;
        }
        if (!page.pending->inPlace() && cancelled_) {
            page.pending->abandon();
            if (!page.backup.isEmpty())
                QFile::remove(page.backup);
            if (options_.undo)
                options_.undo->forget(page.path);
            settle({page.path, Status::Cancelled, QStringLiteral("cancelled"), {}}, page.size);
            continue;
        }
        const QString error = page.pending->commit();
        if (!error.isEmpty()) {
            page.pending->abandon();
            if (!page.backup.isEmpty())
                QFile::remove(page.backup);
            if (options_.undo)
                options_.undo->forget(page.path);
            settle({page.path, Status::Failed, error, {}}, page.size);
            continue;
        }
        if (options_.undo)
            options_.undo->written(page.path);
        settle({page.path, Status::Changed, QString(), {}}, page.size);
    }
    writing_ = false;
    if (writer_.groupsFlushes())
        unsynced_ = paths;
    group_.clear();
}

} // namespace batch
