#include "core/batch/pagefinder.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace batch {

namespace {

class Finder
{
public:
    explicit Finder(const std::function<void(const QString &, const QString &)> &visit) : visit_(visit) {}

    void path(const QString &path)
    {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            visit_(path, QStringLiteral("No such file or folder"));
        } else if (info.isDir()) {
            folder(info.absoluteFilePath());
        } else {
            page(info);
        }
    }

private:
    void folder(const QString &path)
    {
        // Entries one folder at a time: memory follows the widest folder, not the whole tree.
        const QFileInfoList entries = QDir(path).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir()) {
                if (!entry.isSymLink())
                    folder(entry.absoluteFilePath());
            } else if (isPageName(entry.fileName())) {
                page(entry);
            }
        }
    }

    void page(const QFileInfo &info)
    {
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty()) {
            if (seen_.contains(canonical))
                return;
            seen_.insert(canonical);
        }
        const QString path = info.filePath();
        if (!info.exists())
            visit_(path, QStringLiteral("No such file or folder"));
        else if (!info.isFile())
            visit_(path, QStringLiteral("not a regular file"));
        else
            visit_(path, QString());
    }

    const std::function<void(const QString &, const QString &)> &visit_;
    QSet<QString> seen_;
};

} // namespace

bool isPageName(QStringView name)
{
    return name.endsWith(u".htm", Qt::CaseInsensitive) || name.endsWith(u".html", Qt::CaseInsensitive);
}

void findPages(const QStringList &paths, const std::function<void(const FoundPage &)> &visit)
{
    findPages(paths, [&visit](const QString &path, const QString &problem) { visit({path, problem, true}); });
}

void findPages(const QStringList &paths, const std::function<void(const QString &, const QString &)> &visit)
{
    Finder finder(visit);
    for (const QString &path : paths)
        finder.path(path);
}

} // namespace batch
