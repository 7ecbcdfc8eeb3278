/*
 * Gives each PreviewPage a private folder for one HTML page, and clears such folders left behind
 * by earlier runs. path() makes the folder on its first call, under the first base folder that
 * accepts it, puts a lock file inside, and returns the page's path. Later calls return that same
 * path until remove() deletes the page, the lock and the folder. removeLeftovers() scans the same
 * bases for folders named in this form and owned by the effective user, and empties and removes
 * only those whose lock it can take. error_ holds the reason when no base would take a folder.
 */
#include "gui/platform/previewpage.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString FolderPrefix = QStringLiteral("Tintwright preview ");
constexpr int RandomLength = 6;
const char LockName[] = "lock";
const char PageName[] = "twtemp.html";

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString randomPart()
{
    // 62 characters; sizeof less one leaves out the terminating null, so bounded() picks an index
    // from 0 to 61.
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString part;
    for (int i = 0; i < RandomLength; ++i)
        part += QLatin1Char(Alphabet[QRandomGenerator::system()->bounded(int(sizeof Alphabet - 1))]);
    return part;
}

bool isPreviewFolderName(const QString &name)
{
    // The anchored, escaped pattern accepts "Tintwright preview aB3xZ9" but not "Tintwright
    // preview abc" or a name with anything after the six characters.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(FolderPrefix) + QStringLiteral("[A-Za-z0-9]{%1}").arg(RandomLength)));
    return pattern.match(name).hasMatch();
}

// A new folder only this user may enter; mkdir never reuses an existing name.
QString makePrivateFolder(const QString &base, QString *why)
{
    // Only a name clash leads to another random name; after 100 clashes the reason given is
    // EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString folder = base + QLatin1Char('/') + FolderPrefix + randomPart();
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0)
            return folder;
        // Any other failure gives up on this base at once, so path() moves on to the next base.
        if (errno != EEXIST) {
            *why = systemError(errno);
            return QString();
        }
    }
    *why = systemError(EEXIST);
    return QString();
}

QString cacheBase()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // An empty result makes baseFolders() skip the cache.
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/tintwright");
}

// Inside a leftover folder, opened without following links: removes the page and the lock,
// and only these, when each is a plain file or a link (a link goes, never what it points to).
void removeOwnFiles(int folder, QLockFile &lock)
{
    struct stat st;
    if (::fstatat(folder, PageName, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        ::unlinkat(folder, PageName, 0);
    lock.unlock();
}

void removeLeftoversIn(const QString &base)
{
    // NoSymLinks leaves out links named like a preview folder; Hidden keeps hidden entries in the
    // scan.
    const QStringList names = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    for (const QString &name : names) {
        if (!isPreviewFolderName(name))
            continue;
        const QString path = base + QLatin1Char('/') + name;
        // O_NOFOLLOW and O_DIRECTORY refuse a link or a plain file. The checks below go through
        // this descriptor, so they test the folder that was actually opened.
        const int folder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        struct stat st;
        struct stat lockStat;
        const bool ours = ::fstat(folder, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
            && ::fstatat(folder, LockName, &lockStat, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(lockStat.st_mode);
        if (ours) {
            QLockFile lock(path + QLatin1Char('/') + QLatin1String(LockName));
            lock.setStaleLockTime(0);
            qint64 pid = 0;
            QString host, app;
            // Only a lock in the program's own form, whose process has ended, can be taken.
            if (lock.getLockInfo(&pid, &host, &app) && lock.tryLock(0)) {
                removeOwnFiles(folder, lock);
                ::rmdir(QFile::encodeName(path).constData()); // only when nothing else is left
            }
        }
        ::close(folder);
    }
}

} // namespace

PreviewPage::PreviewPage() = default;

PreviewPage::~PreviewPage()
{
    remove();
}

QStringList PreviewPage::baseFolders()
{
    QStringList bases;
    // The order sets the preference: downloads first, then the program's cache, then the temporary
    // folder. cleanPath lets two equal locations count once.
    for (const QString &base : {QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), cacheBase(), QDir::tempPath()})
        if (!base.isEmpty() && !bases.contains(QDir::cleanPath(base)))
            bases << QDir::cleanPath(base);
    return bases;
}

QString PreviewPage::path()
{
    if (folder_.isEmpty()) {
        const QString cache = cacheBase();
        if (!cache.isEmpty()) {
            // Failures here are not checked: if the cache folder cannot be made, makePrivateFolder
            // fails there and the next base is tried.
            QDir().mkpath(QFileInfo(cache).path());
            ::mkdir(QFile::encodeName(cache).constData(), 0700);
        }
        QStringList failures;
        for (const QString &base : baseFolders()) {
            QString why;
            folder_ = makePrivateFolder(base, &why);
            if (!folder_.isEmpty())
                break;
            failures << QDir::toNativeSeparators(base) + QStringLiteral(": ") + why;
        }
        if (folder_.isEmpty()) {
            // One line per base tried, each giving the base and its reason.
            error_ = QStringLiteral("Cannot make a folder for the preview page.\n") + failures.join(QLatin1Char('\n'));
            return QString();
        }
        error_.clear();
        // The lock tells a later run whether this folder's owner is still alive.
        lock_ = std::make_unique<QLockFile>(folder_ + QLatin1Char('/') + QLatin1String(LockName));
        // With a stale time of 0, the lock's age plays no part; another run can take it only once
        // this process has ended.
        lock_->setStaleLockTime(0);
        lock_->tryLock(0);
    }
    return folder_ + QLatin1Char('/') + QLatin1String(PageName);
}

void PreviewPage::remove()
{
    if (folder_.isEmpty())
        return;
    QFile::remove(folder_ + QLatin1Char('/') + QLatin1String(PageName));
    // Destroying the QLockFile releases it and deletes the lock file. The page and the lock must
    // be gone first, because rmdir removes only an empty folder.
    lock_.reset();
    ::rmdir(QFile::encodeName(folder_).constData());
    // With folder_ cleared, a second remove() (as from the destructor) does nothing, and the next
    // path() makes a new folder.
    folder_.clear();
}

void PreviewPage::removeLeftovers()
{
    for (const QString &base : baseFolders())
        removeLeftoversIn(base);
}
