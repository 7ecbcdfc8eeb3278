#include "core/batch/pagefinder.h"
#include "core/batch/journal.h"
#include "core/platform/fsname.h"
#include "core/platform/safewrite.h"

#include <QByteArrayList>
#include <QDir>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batch {

namespace {

const QString NotFound = QStringLiteral("No such file or folder");
const QString NotRegular = QStringLiteral("not a regular file");
const QString LinkInFolder = QStringLiteral("symbolic link: not followed");
const QString HiddenFolder = QStringLiteral("hidden folder");

bool isPageBytes(QByteArrayView name)
{
    const auto ends = [name](QByteArrayView suffix) {
        return name.size() > suffix.size() && name.last(suffix.size()).compare(suffix, Qt::CaseInsensitive) == 0;
    };
    return ends(".htm") || ends(".html");
}

// The path with symbolic links resolved, to take each page once; the path itself when that fails.
QByteArray canonical(const QByteArray &path)
{
    if (char *real = ::realpath(path.constData(), nullptr)) {
        QByteArray resolved(real);
        std::free(real);
        return resolved;
    }
    return path;
}

// Pages found in a folder are named from the root, whatever the folder's own name's encoding.
QString absolute(const QString &path)
{
    if (path.startsWith(u'/'))
        return QDir::cleanPath(path);
    char *here = ::getcwd(nullptr, 0);
    const QString folder = here ? fsname::decode(here) : QString();
    std::free(here);
    return QDir::cleanPath(folder + u'/' + path);
}

class Finder
{
public:
    Finder(const std::function<void(const FoundPage &)> &visit, const std::function<void(const QString &)> &removed,
           const std::function<void(const PassedOver &)> &passedOver)
        : visit_(visit), removed_(removed), passedOver_(passedOver)
    {
    }

    void path(const QString &path)
    {
        const QByteArray bytes = fsname::encode(path);
        struct stat info {};
        if (::stat(bytes.constData(), &info) != 0) {
            // A dangling link the user named is as missing as a page that is not there.
            visit_({path, NotFound, true});
        } else if (S_ISDIR(info.st_mode)) {
            folder(canonical(bytes), absolute(path));
        } else {
            page(canonical(bytes), path, S_ISREG(info.st_mode) ? QString() : NotRegular, true);
        }
    }

private:
    // real: the folder's resolved bytes; shown: the folder as the user named it, to name its pages.
    void folder(const QByteArray &real, const QString &shown)
    {
        if (removed_) {
            for (const QString &file : journal::removeDebris(fsname::decode(real)))
                removed_(file);
        } else {
            journal::removeDebris(fsname::decode(real));
        }
        // Entries one folder at a time: memory follows the widest folder, not the whole tree.
        struct Entry
        {
            QByteArray name;
            unsigned char type;
            QString passedOver; // a folder not searched: why
        };
        std::vector<Entry> entries;
        DIR *dir = ::opendir(real.constData());
        if (!dir) {
            passOver(shown, QStringLiteral("cannot be read: %1").arg(safewrite::systemError(errno)));
            return;
        }
        const int dirFd = ::dirfd(dir);
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArrayView name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : S_ISREG(info.st_mode) ? DT_REG : DT_FIFO;
            }
            if (isPageBytes(name) && type != DT_DIR) {
                entries.push_back({name.toByteArray(), type, QString()});
            } else if (type == DT_DIR) {
                entries.push_back({name.toByteArray(), type, name.startsWith('.') ? HiddenFolder : QString()});
            } else if (type == DT_LNK && passedOver_) {
                // A link that leads to a folder is one the user may have meant us to search.
                struct stat info {};
                if (::fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode))
                    entries.push_back({name.toByteArray(), type, LinkInFolder});
            }
        }
        ::closedir(dir);
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
        const QString prefix = shown.endsWith(u'/') ? shown : shown + u'/';
        for (const Entry &entry : entries) {
            const QString path = prefix + fsname::decode(entry.name);
            if (!entry.passedOver.isEmpty()) {
                passOver(path, entry.passedOver);
            } else if (entry.type == DT_DIR) {
                folder(real + '/' + entry.name, path);
            } else {
                // Inside a folder a link is never followed: it may lead anywhere.
                const QString problem = entry.type == DT_LNK ? LinkInFolder : entry.type == DT_REG ? QString() : NotRegular;
                page(real + '/' + entry.name, path, problem, false);
            }
        }
    }

    void passOver(const QString &path, const QString &reason)
    {
        if (passedOver_)
            passedOver_({path, reason});
    }

    void page(const QByteArray &real, const QString &path, const QString &problem, bool followLink)
    {
        if (seen_.contains(real))
            return;
        seen_.insert(real);
        visit_({path, problem, followLink});
    }

    const std::function<void(const FoundPage &)> &visit_;
    const std::function<void(const QString &)> &removed_;
    const std::function<void(const PassedOver &)> &passedOver_;
    QSet<QByteArray> seen_;
};

} // namespace

bool isPageName(QStringView name)
{
    return name.endsWith(u".htm", Qt::CaseInsensitive) || name.endsWith(u".html", Qt::CaseInsensitive);
}

void findPages(const QStringList &paths, const std::function<void(const FoundPage &)> &visit,
               const std::function<void(const QString &)> &removed, const std::function<void(const PassedOver &)> &passedOver)
{
    Finder finder(visit, removed, passedOver);
    for (const QString &path : paths)
        finder.path(path);
}

void findPages(const QStringList &paths, const std::function<void(const QString &, const QString &)> &visit)
{
    findPages(paths, [&visit](const FoundPage &page) { visit(page.path, page.problem); });
}

} // namespace batch
