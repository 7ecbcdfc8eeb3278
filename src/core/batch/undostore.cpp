#include "core/batch/undostore.h"
#include "core/batch/filecopy.h"

#include <QDir>
#include <QFile>

namespace batch {

UndoStore::UndoStore() = default;

UndoStore::~UndoStore() = default; // the folder and every copy in it go with it

void UndoStore::begin()
{
    remove(pending_);
    pending_.clear();
}

QString UndoStore::keep(const QString &page)
{
    if (!folder_) {
        // Private to this user (mode 0700) and removed with the store.
        folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tintwright-undo-XXXXXX"));
        if (!folder_->isValid()) {
            const QString error = folder_->errorString();
            folder_.reset();
            return error;
        }
    }
    const QString copy = folder_->filePath(QString::number(++counter_));
    // Not flushed: the copies only have to outlive this run.
    const QString error = copyWithAttributes(page, copy, false);
    if (error.isEmpty())
        pending_.append({page, copy, std::nullopt});
    return error;
}

void UndoStore::written(const QString &page)
{
    for (Entry &entry : pending_)
        if (entry.page == page)
            entry.after = FileStamp::of(page);
}

void UndoStore::forget(const QString &page)
{
    for (qsizetype i = 0; i < pending_.size(); ++i)
        if (pending_[i].page == page) {
            QFile::remove(pending_[i].copy);
            pending_.removeAt(i);
            return;
        }
}

void UndoStore::finish()
{
    QList<Entry> written;
    QList<Entry> unused;
    for (const Entry &entry : std::as_const(pending_))
        (entry.after ? written : unused).append(entry);
    remove(unused);
    pending_.clear();
    if (written.isEmpty())
        return;
    remove(level_);
    level_ = written;
}

void UndoStore::clear()
{
    remove(level_);
    level_.clear();
    if (pending_.isEmpty())
        folder_.reset();
}

QStringList UndoStore::pages() const
{
    QStringList pages;
    for (const Entry &entry : level_)
        pages.append(entry.page);
    return pages;
}

UndoStore::Result UndoStore::undo()
{
    Result result;
    for (const Entry &entry : std::as_const(level_)) {
        if (!entry.after || !entry.after->matches(entry.page)) {
            result.notRestored.append({entry.page, QStringLiteral("changed since the Apply")});
            continue;
        }
        const QString error = restoreWithAttributes(entry.copy, entry.page);
        if (error.isEmpty())
            result.restored.append(entry.page);
        else
            result.notRestored.append({entry.page, error});
    }
    remove(level_);
    level_.clear();
    return result;
}

void UndoStore::remove(const QList<Entry> &entries)
{
    for (const Entry &entry : entries)
        QFile::remove(entry.copy);
}

} // namespace batch
