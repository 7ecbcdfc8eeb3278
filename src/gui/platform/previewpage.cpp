#include "gui/platform/previewpage.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

const QString FolderPrefix = QStringLiteral("Tintwright preview ");
const QString LockName = QStringLiteral("lock");
const QString PageName = QStringLiteral("twtemp.html");

} // namespace

PreviewPage::PreviewPage() = default;

PreviewPage::~PreviewPage()
{
    remove();
}

QString PreviewPage::baseFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QDir(downloads).exists())
        return downloads;
    return QDir::tempPath();
}

QString PreviewPage::path()
{
    if (!folder_) {
        auto folder = std::make_unique<QTemporaryDir>(baseFolder() + QLatin1Char('/') + FolderPrefix + QStringLiteral("XXXXXX"));
        if (!folder->isValid())
            return QString();
        // The lock tells a later run whether this folder's owner is still alive.
        auto lock = std::make_unique<QLockFile>(folder->filePath(LockName));
        lock->setStaleLockTime(0);
        lock->tryLock(0);
        folder_ = std::move(folder);
        lock_ = std::move(lock);
    }
    return folder_->filePath(PageName);
}

void PreviewPage::remove()
{
    if (!folder_)
        return;
    QFile::remove(folder_->filePath(PageName));
    lock_.reset();
    folder_->remove();
    folder_.reset();
}

void PreviewPage::removeLeftovers()
{
    const QDir base(baseFolder());
    const QStringList folders = base.entryList({FolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : folders) {
        QDir folder(base.filePath(name));
        QLockFile lock(folder.filePath(LockName));
        lock.setStaleLockTime(0);
        // A lock whose process is gone is stale and can be taken; a live run keeps its own.
        if (!lock.tryLock(0))
            continue;
        lock.unlock();
        folder.removeRecursively();
    }
}
