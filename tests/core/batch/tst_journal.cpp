#include "core/batch/batch.h"
#include "core/batch/journal.h"
#include "core/batch/pagefinder.h"
#include "core/batch/undostore.h"
#include "core/html/tagreplace.h"
#include "core/platform/fsname.h"
#include "files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Old and new pages: the new tag is longer, or of the same length, as the old one.
const QByteArray OldPage("<html>\n<head><title>t</title></head>\n<body bgcolor=red>\n<p>text</p>\n</body></html>\n");
const QByteArray LongerTag("<BODY BGCOLOR=\"#000080\" TEXT=\"#FFFFFF\">");
const QByteArray SameTag("<BODY BGCOLOR=RED>");
QByteArray applied(const QByteArray &tag)
{
    return QByteArray(OldPage).replace("<body bgcolor=red>", tag);
}

struct Run
{
    bool killed = false;
    int exitCode = -1;
    QStringList lines;
};

// Bytes of a path, for the calls that Qt's classes cannot make with names that are not UTF-8.
QByteArray readBytes(const QString &path)
{
    QByteArray bytes;
    const int fd = ::open(fsname::encode(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "(missing)";
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    ::close(fd);
    return bytes;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(fsname::encode(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool done = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    return done;
}

QStringList names(const QString &folder)
{
    QStringList list;
    if (DIR *dir = ::opendir(fsname::encode(folder).constData())) {
        while (const dirent *entry = ::readdir(dir))
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                list.append(fsname::decode(entry->d_name));
        ::closedir(dir);
    }
    list.sort();
    return list;
}

// A process id that no process has: a child that has exited and been reaped.
int deadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return int(child);
}

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void killBetweenSteps_data();
    void killBetweenSteps();
    void killedRunCanBeUndone_data();
    void killedRunCanBeUndone();
    void flushesOfOnePage_data();
    void flushesOfOnePage();
    void killedUndo_data();
    void killedUndo();
    void killedUndoBetweenGroups_data();
    void killedUndoBetweenGroups();
    void undoBringsBackTheOldFile();
    void flushesOfUndo_data();
    void flushesOfUndo();
    void undoFailingFlush_data();
    void undoFailingFlush();
    void recordWhoseNameWasLostIsKept();
    void failingFlush_data();
    void failingFlush();
    void fileSizeLimitInPlace();
    void undoOnFullDiskKeepsPage();
    void longNameThroughApplyAndUndo_data();
    void longNameThroughApplyAndUndo();
    void namesAsBytesInFolder();
    void linkInFolderNotFollowed();
    void linkSwappedInAfterReview_data();
    void linkSwappedInAfterReview();
    void debrisOfDeadRunsRemoved();
    void noCacheFolderNoCopyElsewhere();
    void deletedPageSaysSo();
    void undoLeavesChangedPagesAndCanBeCancelled();
    void undoLeavesPageChangedAfterItsCheck();
    void readOnlyFileSystemSaysSo();
    void undoOnRealFullDisk();

private:
    // A small file system of its own, for the faults only a real one shows; false where this
    // process may not mount one.
    bool mountSmall(const QString &folder, const char *options);
    // openFiles: a limit on the files it may open, which makes the batches' groups small.
    Run driver(const QStringList &arguments, const QStringList &environment = {}, qint64 fileSizeLimit = -1,
               int openFiles = -1);
    // Pages of OldPage, applied with tag; hard-linked ones have a twin. Gives every file's name.
    QStringList appliedSite(int pages, const QByteArray &tag, bool hardLink);
    // After a run and the next start: nothing of ours left in the site or the cache.
    void checkNoDebris(const QStringList &pages);

    std::unique_ptr<QTemporaryDir> cache_;
    std::unique_ptr<QTemporaryDir> site_;
};

void TestJournal::init()
{
    cache_ = std::make_unique<QTemporaryDir>();
    site_ = std::make_unique<QTemporaryDir>();
    QVERIFY(cache_->isValid() && site_->isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_->path()));
}

Run TestJournal::driver(const QStringList &arguments, const QStringList &environment, qint64 fileSizeLimit, int openFiles)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache_->path());
    for (const QString &setting : environment) {
        const qsizetype at = setting.indexOf(u'=');
        if (at < 0)
            env.remove(setting);
        else
            env.insert(setting.left(at), setting.mid(at + 1));
    }
    process.setProcessEnvironment(env);
    if (fileSizeLimit >= 0 || openFiles >= 0) {
        process.setChildProcessModifier([fileSizeLimit, openFiles] {
            if (fileSizeLimit >= 0) {
                const struct rlimit limit = {rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (openFiles >= 0) {
                const struct rlimit limit = {rlim_t(openFiles), rlim_t(openFiles)};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
        });
    }
    process.start(QStringLiteral(APPLY_DRIVER), arguments);
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.killed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            run.lines.append(QString::fromUtf8(line));
    return run;
}

void TestJournal::checkNoDebris(const QStringList &pages)
{
    QStringList expected = pages;
    expected.sort();
    QCOMPARE(names(site_->path()), expected);
    const QString cache = cache_->path() + QStringLiteral("/tintwright");
    QCOMPARE(names(cache + QStringLiteral("/safety")), QStringList());
    QCOMPARE(names(cache + QStringLiteral("/journal")), QStringList());
    for (const QString &record : names(cache + QStringLiteral("/undo")))
        QVERIFY2(record.startsWith(u"run-"), qPrintable(record)); // only finished records stay
}

void TestJournal::killBetweenSteps_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<bool>("hardLink");
    QTest::addColumn<QString>("killAt");
    // Written beside and renamed.
    QTest::newRow("beside: before the new page's flush") << LongerTag << false << "fdatasync:1";
    QTest::newRow("beside: before the rename") << LongerTag << false << "renameat:1";
    QTest::newRow("beside: before the folder's flush") << LongerTag << false << "fsync:1";
    QTest::newRow("beside: the journal made, not yet named") << LongerTag << false << "rename:1";
    // The same length: patched where it stands.
    QTest::newRow("patch: before the journal's flush") << SameTag << false << "fdatasync:1";
    QTest::newRow("patch: before the write") << SameTag << false << "pwrite:1";
    QTest::newRow("patch: before the page's flush") << SameTag << false << "fdatasync:2";
    // A hard-linked page, in place behind a safety copy.
    QTest::newRow("in place: making the copy") << LongerTag << true << "copy_file_range:1";
    QTest::newRow("in place: before the record's flush") << LongerTag << true << "fdatasync:3";
    QTest::newRow("in place: tag written, tail not") << LongerTag << true << "copy_file_range:2";
    QTest::newRow("in place: before the page's flush") << LongerTag << true << "fsync:1";
    QTest::newRow("in place: before the done mark") << LongerTag << true << "fdatasync:4";
}

void TestJournal::killBetweenSteps()
{
    QFETCH(QByteArray, tag);
    QFETCH(bool, hardLink);
    QFETCH(QString, killAt);
    const QString page = site_->filePath(QStringLiteral("page.html"));
    QVERIFY(writeBytes(page, OldPage));
    QStringList pages{QStringLiteral("page.html")};
    if (hardLink) {
        QCOMPARE(::link(QFile::encodeName(page).constData(), QFile::encodeName(site_->filePath("other.html")).constData()), 0);
        pages.append(QStringLiteral("other.html"));
    }
    const Run killed = driver({QStringLiteral("apply"), QString::fromLatin1(tag), page},
                              {QStringLiteral("LD_PRELOAD=" SYNC_FAULT), QStringLiteral("TW_KILL_AT=") + killAt});
    QVERIFY2(killed.killed, qPrintable(killed.lines.join(u'\n')));

    const Run next = driver({QStringLiteral("recover")});
    QCOMPARE(next.exitCode, 0);
    const QByteArray now = readBytes(page);
    QVERIFY2(now == OldPage || now == applied(tag), now.constData());
    if (hardLink)
        QCOMPARE(readBytes(site_->filePath("other.html")), now);
    if (killAt == u"copy_file_range:2")
        QCOMPARE(next.lines.mid(0, 1), QStringList({QStringLiteral("recovery: restored after an interrupted change: ") + page}));
    checkNoDebris(pages);
    // A second start finds nothing more to do.
    QCOMPARE(driver({QStringLiteral("recover")}).lines, QStringList());
}

// A run killed between its pages: the pages it changed stay changed, and undo puts them back.
void TestJournal::killedRunCanBeUndone_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<bool>("hardLink");
    QTest::addColumn<QString>("killAt");
    QTest::addColumn<int>("changed"); // pages new after the kill, at least
    // Beside: each page's new file and its undo copy are flushed, then the pages are renamed in turn.
    QTest::newRow("beside: before the first rename") << LongerTag << false << "renameat:1" << 0;
    QTest::newRow("beside: before the second rename") << LongerTag << false << "renameat:2" << 1;
    QTest::newRow("beside: second renamed, its folder not flushed") << LongerTag << false << "fsync:2" << 2;
    QTest::newRow("beside: all renamed, before the record's flush") << LongerTag << false << "fdatasync:7" << 3;
    // Patched: one journal flush, the bytes written, each page flushed.
    QTest::newRow("patch: before the journal's flush") << SameTag << false << "fdatasync:1" << 0;
    QTest::newRow("patch: first page's bytes written") << SameTag << false << "pwrite:2" << 1;
    QTest::newRow("patch: before the second page's flush") << SameTag << false << "fdatasync:3" << 3;
    QTest::newRow("patch: all flushed, before the record's flush") << SameTag << false << "fdatasync:5" << 3;
    // Hard-linked pages, in place behind safety copies: the copies and undo copies are flushed
    // (fdatasync 1-6), then for each page the record, the page, the done mark.
    QTest::newRow("in place: first page's done mark written, not flushed") << LongerTag << true << "fdatasync:8" << 0;
    QTest::newRow("in place: first page done, second not begun") << LongerTag << true << "fdatasync:9" << 1;
    QTest::newRow("in place: third page written, not flushed") << LongerTag << true << "fsync:3" << 2;
}

void TestJournal::killedRunCanBeUndone()
{
    QFETCH(QByteArray, tag);
    QFETCH(bool, hardLink);
    QFETCH(QString, killAt);
    QFETCH(int, changed);
    const QStringList files{QStringLiteral("a.html"), QStringLiteral("b.html"), QStringLiteral("c.html")};
    QStringList pages;
    QStringList all = files;
    for (const QString &name : files) {
        pages.append(site_->filePath(name));
        QVERIFY(writeBytes(pages.last(), OldPage));
        if (hardLink) {
            all.append(name + QStringLiteral(".twin"));
            QCOMPARE(::link(QFile::encodeName(pages.last()).constData(), QFile::encodeName(site_->filePath(all.last())).constData()), 0);
        }
    }
    const Run killed = driver(QStringList{QStringLiteral("apply"), QString::fromLatin1(tag)} + pages,
                              {QStringLiteral("LD_PRELOAD=" SYNC_FAULT), QStringLiteral("TW_KILL_AT=") + killAt});
    QVERIFY2(killed.killed, qPrintable(killed.lines.join(u'\n')));

    const Run next = driver({QStringLiteral("recover")});
    QCOMPARE(next.exitCode, 0);
    QStringList changedPages;
    for (const QString &page : pages) {
        const QByteArray now = readBytes(page);
        QVERIFY2(now == OldPage || now == applied(tag), now.constData());
        if (now != OldPage)
            changedPages.append(page);
    }
    QVERIFY2(changedPages.size() >= changed, qPrintable(changedPages.join(u' ')));
    const bool kept = next.lines.join(u'\n').contains(u"kept the undo record of an interrupted run");
    QVERIFY2(kept || changedPages.isEmpty(), qPrintable(next.lines.join(u'\n')));

    const Run undo = driver({QStringLiteral("undo")});
    if (changedPages.isEmpty() && !kept) {
        QCOMPARE(undo.exitCode, 2); // nothing to undo
    } else {
        QCOMPARE(undo.exitCode, 0);
        QStringList restored;
        for (const QString &line : undo.lines)
            if (line.startsWith(u"restored: "))
                restored.append(line.mid(10));
        QCOMPARE(restored, changedPages);
    }
    for (const QString &name : all)
        QCOMPARE(readBytes(site_->filePath(name)), OldPage);
    checkNoDebris(all);
    QVERIFY(names(cache_->path() + QStringLiteral("/tintwright/undo")).isEmpty());
}

// One page flushes only what it wrote, never the whole file system, each call counted: a kill
// at the last one stops the run, a kill one past it finds none.
void TestJournal::flushesOfOnePage_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<int>("fdatasyncs");
    QTest::addColumn<int>("fsyncs");
    // The journal's record, the page; the undo record.
    QTest::newRow("patch") << SameTag << 3 << 0;
    // The new page, the undo copy (the old file itself); the page's folder; the undo record.
    QTest::newRow("beside") << LongerTag << 3 << 1;
}

void TestJournal::flushesOfOnePage()
{
    QFETCH(QByteArray, tag);
    QFETCH(int, fdatasyncs);
    QFETCH(int, fsyncs);
    const QString page = site_->filePath(QStringLiteral("page.html"));
    for (const auto &[call, count] : {std::pair{QStringLiteral("fdatasync"), fdatasyncs}, {QStringLiteral("fsync"), fsyncs}}) {
        for (const int at : {count, count + 1}) {
            if (at == 0)
                continue;
            QVERIFY(writeBytes(page, OldPage));
            const Run run = driver({QStringLiteral("apply"), QString::fromLatin1(tag), page},
                                   {QStringLiteral("LD_PRELOAD=" SYNC_FAULT),
                                    QStringLiteral("TW_KILL_AT=%1:%2").arg(call).arg(at), QStringLiteral("TW_FAIL=syncfs")});
            QVERIFY2(run.killed == (at == count), qPrintable(QStringLiteral("%1:%2 ").arg(call).arg(at) + run.lines.join(u'\n')));
            if (!run.killed) {
                QCOMPARE(run.exitCode, 0);
                QCOMPARE(readBytes(page), applied(tag));
            }
            QCOMPARE(driver({QStringLiteral("recover")}).exitCode, 0);
        }
    }
}

QStringList TestJournal::appliedSite(int pages, const QByteArray &tag, bool hardLink)
{
    QStringList files;
    QStringList paths;
    for (int i = 0; i < pages; ++i) {
        files.append(QStringLiteral("p%1.html").arg(i, 3, 10, QLatin1Char('0')));
        paths.append(site_->filePath(files.last()));
        if (!writeBytes(paths.last(), OldPage))
            return {};
        if (hardLink) {
            files.append(files.last() + QStringLiteral(".twin"));
            if (::link(QFile::encodeName(paths.last()).constData(), QFile::encodeName(site_->filePath(files.last())).constData()) != 0)
                return {};
        }
    }
    const Run run = driver(QStringList{QStringLiteral("apply"), QString::fromLatin1(tag)} + paths);
    if (run.exitCode != 0)
        return {};
    for (const QString &name : std::as_const(files))
        if (readBytes(site_->filePath(name)) != applied(tag))
            return {};
    return files;
}

// An Undo killed at any step: after the next start every page is old or new, and Undo asked
// again puts back the rest, with nothing of ours left.
void TestJournal::killedUndo_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<bool>("hardLink");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("killAt");
    // Beside, few pages: the copies themselves go back, each linked beside its page and flushed,
    // then the renames (the first rename is the journal's), the folder's flush, the copies' names go.
    QTest::newRow("beside: before the first page's flush") << LongerTag << false << 3 << "fdatasync:1";
    QTest::newRow("beside: all flushed, before the first rename") << LongerTag << false << 3 << "rename:2";
    QTest::newRow("beside: between the renames") << LongerTag << false << 3 << "rename:4";
    QTest::newRow("beside: renamed, before the folder's flush") << LongerTag << false << 3 << "fsync:1";
    QTest::newRow("beside: flushed, before the first copy goes") << LongerTag << false << 3 << "unlink:1";
    QTest::newRow("beside: one copy gone") << LongerTag << false << 3 << "unlink:2";
    // Beside, a large group: one flush of the file system.
    QTest::newRow("many: before the group's flush") << LongerTag << false << 70 << "syncfs:1";
    QTest::newRow("many: half renamed") << LongerTag << false << 70 << "rename:36";
    QTest::newRow("many: half the copies gone") << LongerTag << false << 70 << "unlink:35";
    // Patched: the journal's flush, the bytes, each page's flush, the copies' record.
    QTest::newRow("patch: before the journal's flush") << SameTag << false << 3 << "fdatasync:1";
    QTest::newRow("patch: first page's bytes written") << SameTag << false << 3 << "pwrite:2";
    QTest::newRow("patch: before the second page's flush") << SameTag << false << 3 << "fdatasync:3";
    QTest::newRow("patch: before the record goes") << SameTag << false << 3 << "unlink:1";
    // Hard-linked, each in place behind its safety copy.
    QTest::newRow("in place: second page written, not flushed") << LongerTag << true << 3 << "fsync:2";
    QTest::newRow("in place: tail of the first page not written") << LongerTag << true << 3 << "copy_file_range:3";
}

void TestJournal::killedUndo()
{
    QFETCH(QByteArray, tag);
    QFETCH(bool, hardLink);
    QFETCH(int, pages);
    QFETCH(QString, killAt);
    const QStringList files = appliedSite(pages, tag, hardLink);
    QVERIFY(!files.isEmpty());
    const Run killed = driver({QStringLiteral("undo")}, {QStringLiteral("LD_PRELOAD=" SYNC_FAULT), QStringLiteral("TW_KILL_AT=") + killAt});
    QVERIFY2(killed.killed, qPrintable(killed.lines.join(u'\n')));

    QCOMPARE(driver({QStringLiteral("recover")}).exitCode, 0);
    for (const QString &name : files) {
        const QByteArray now = readBytes(site_->filePath(name));
        QVERIFY2(now == OldPage || now == applied(tag), qPrintable(name + u' ' + QString::fromLatin1(now)));
    }
    for (int i = 0; hardLink && i < files.size(); i += 2)
        QCOMPARE(readBytes(site_->filePath(files[i + 1])), readBytes(site_->filePath(files[i])));

    // Every page is listed as back, whether the killed Undo or this one put it back; a record
    // that the killed Undo had done with is gone.
    bool allBack = true;
    for (const QString &name : files)
        allBack = allBack && readBytes(site_->filePath(name)) == OldPage;
    const Run again = driver({QStringLiteral("undo")});
    if (!allBack || again.exitCode != 2) {
        QVERIFY2(again.exitCode == 0, qPrintable(again.lines.join(u'\n')));
        QCOMPARE(again.lines.size(), pages);
        for (const QString &line : again.lines)
            QVERIFY2(line.startsWith(u"restored: "), qPrintable(line));
    }
    for (const QString &name : files)
        QCOMPARE(readBytes(site_->filePath(name)), OldPage);
    checkNoDebris(files);
    QCOMPARE(names(cache_->path() + QStringLiteral("/tintwright/undo")), QStringList());
}

// An Undo of several groups killed after one group: the record no longer names the pages put
// back once their copies may be gone; before that, it still does and they count as back.
void TestJournal::killedUndoBetweenGroups_data()
{
    QTest::addColumn<QString>("killAt");
    QTest::addColumn<int>("namedAfter"); // pages the next Undo lists
    // 76 files open at most: groups of three pages. Renames: the journal's, three pages, the
    // record, three pages, the record, the last page, the record's folder.
    QTest::newRow("first group back, its record not yet rewritten") << "rename:5" << 7;
    QTest::newRow("first group's copies going") << "unlink:2" << 4;
    QTest::newRow("second group beside its pages, not renamed") << "rename:6" << 4;
    QTest::newRow("last group back, its record not yet gone") << "rename:11" << 1;
}

void TestJournal::killedUndoBetweenGroups()
{
    QFETCH(QString, killAt);
    QFETCH(int, namedAfter);
    const int pages = 7;
    const QStringList files = appliedSite(pages, LongerTag, false);
    QVERIFY(!files.isEmpty());
    const Run killed = driver({QStringLiteral("undo")}, {QStringLiteral("LD_PRELOAD=" SYNC_FAULT), QStringLiteral("TW_KILL_AT=") + killAt},
                              -1, 76);
    QVERIFY2(killed.killed, qPrintable(killed.lines.join(u'\n')));
    QCOMPARE(driver({QStringLiteral("recover")}).exitCode, 0);
    // Groups go back whole and in turn.
    int back = 0;
    for (const QString &name : files) {
        const QByteArray now = readBytes(site_->filePath(name));
        QVERIFY(now == OldPage || now == applied(LongerTag));
        back += now == OldPage ? 1 : 0;
    }
    QVERIFY2(back % 3 == 0 || back == pages, qPrintable(QString::number(back)));
    const Run again = driver({QStringLiteral("undo")});
    QVERIFY2(again.exitCode == 0, qPrintable(again.lines.join(u'\n')));
    QCOMPARE(again.lines.size(), namedAfter);
    for (int i = 0; i < namedAfter; ++i)
        QCOMPARE(again.lines[i], QStringLiteral("restored: ") + site_->filePath(files[pages - namedAfter + i]));
    for (const QString &name : files)
        QCOMPARE(readBytes(site_->filePath(name)), OldPage);
    checkNoDebris(files);
    QCOMPARE(names(cache_->path() + QStringLiteral("/tintwright/undo")), QStringList());
}

// Undo gives back the page's own old file, its times and mode with it, where the Apply kept that
// file; a page whose mode was changed since gets the old content written beside it, keeping
// the mode it has now.
void TestJournal::undoBringsBackTheOldFile()
{
    QStringList paths;
    QList<struct stat> before;
    for (const char *name : {"kept.html", "chmod.html"}) {
        paths.append(site_->filePath(QString::fromLatin1(name)));
        QVERIFY(writeBytes(paths.last(), OldPage));
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(paths.last()).constData(), old, 0), 0);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(paths.last()).constData(), &info), 0);
        before.append(info);
    }
    QCOMPARE(driver({QStringLiteral("apply"), QString::fromLatin1(LongerTag), site_->path()}).exitCode, 0);
    QCOMPARE(::chmod(QFile::encodeName(paths[1]).constData(), 0640), 0);
    const Run undo = driver({QStringLiteral("undo")});
    QCOMPARE(undo.exitCode, 0);
    QCOMPARE(undo.lines.size(), 2);
    struct stat kept {};
    struct stat changed {};
    QCOMPARE(::stat(QFile::encodeName(paths[0]).constData(), &kept), 0);
    QCOMPARE(::stat(QFile::encodeName(paths[1]).constData(), &changed), 0);
    QCOMPARE(readBytes(paths[0]), OldPage);
    QCOMPARE(readBytes(paths[1]), OldPage);
    QCOMPARE(kept.st_ino, before[0].st_ino);
    QCOMPARE(kept.st_nlink, nlink_t(1));
    QCOMPARE(kept.st_mtim.tv_sec, before[0].st_mtim.tv_sec);
    QCOMPARE(kept.st_mode, before[0].st_mode);
    QVERIFY(changed.st_ino != before[1].st_ino);
    QCOMPARE(changed.st_mode & 07777, mode_t(0640));
    QCOMPARE(changed.st_mtim.tv_sec, before[1].st_mtim.tv_sec);
    checkNoDebris({QStringLiteral("chmod.html"), QStringLiteral("kept.html")});
    QCOMPARE(names(cache_->path() + QStringLiteral("/tintwright/undo")), QStringList());
}

// Undo flushes once per page and once per folder, never per page and folder: a kill at the
// last call stops it, a kill one past it finds none.
void TestJournal::flushesOfUndo_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("fdatasyncs");
    QTest::addColumn<int>("fsyncs");
    QTest::addColumn<int>("syncfses");
    // Each new file; the folder.
    QTest::newRow("beside, few") << LongerTag << 3 << 3 << 1 << 0;
    // The journal's records once, each page.
    QTest::newRow("patch, few") << SameTag << 3 << 4 << 0 << 0;
    // The file system once; the folder.
    QTest::newRow("beside, many") << LongerTag << 70 << 0 << 1 << 1;
    QTest::newRow("patch, many") << SameTag << 70 << 1 << 0 << 1;
}

void TestJournal::flushesOfUndo()
{
    QFETCH(QByteArray, tag);
    QFETCH(int, pages);
    QFETCH(int, fdatasyncs);
    QFETCH(int, fsyncs);
    QFETCH(int, syncfses);
    for (const auto &[call, count] : {std::pair{QStringLiteral("fdatasync"), fdatasyncs}, {QStringLiteral("fsync"), fsyncs},
                                      {QStringLiteral("syncfs"), syncfses}}) {
        for (const int at : {count, count + 1}) {
            if (at == 0)
                continue;
            init();
            const QStringList files = appliedSite(pages, tag, false);
            QVERIFY(!files.isEmpty());
            const Run run = driver({QStringLiteral("undo")}, {QStringLiteral("LD_PRELOAD=" SYNC_FAULT),
                                                              QStringLiteral("TW_KILL_AT=%1:%2").arg(call).arg(at)});
            QVERIFY2(run.killed == (at == count), qPrintable(QStringLiteral("%1:%2 ").arg(call).arg(at) + run.lines.join(u'\n')));
            if (!run.killed) {
                QCOMPARE(run.exitCode, 0);
                for (const QString &name : files)
                    QCOMPARE(readBytes(site_->filePath(name)), OldPage);
            }
        }
    }
}

// A flush that fails leaves every page of its group as the Apply left it, each said with the
// reason, and its copy for a later Undo.
void TestJournal::undoFailingFlush_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QByteArray>("tag");
    QTest::newRow("few pages: fdatasync") << "fdatasync" << 3 << LongerTag;
    QTest::newRow("many pages: syncfs") << "syncfs" << 70 << LongerTag;
    QTest::newRow("same length: fdatasync") << "fdatasync" << 2 << SameTag;
    QTest::newRow("same length, many: syncfs") << "syncfs" << 70 << SameTag;
}

void TestJournal::undoFailingFlush()
{
    QFETCH(QString, failing);
    QFETCH(int, pages);
    QFETCH(QByteArray, tag);
    const QStringList files = appliedSite(pages, tag, false);
    QVERIFY(!files.isEmpty());
    const Run run = driver({QStringLiteral("undo")}, {QStringLiteral("LD_PRELOAD=" SYNC_FAULT), QStringLiteral("TW_FAIL=") + failing});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.lines.size(), pages);
    for (const QString &line : run.lines)
        QVERIFY2(line.startsWith(u"left: ") && line.endsWith(u"Input/output error"), qPrintable(line));
    for (const QString &name : files)
        QCOMPARE(readBytes(site_->filePath(name)), applied(tag));
    QCOMPARE(driver({QStringLiteral("recover")}).lines, QStringList());
    checkNoDebris(files);

    const Run again = driver({QStringLiteral("undo")});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.lines.size(), pages);
    for (const QString &name : files)
        QCOMPARE(readBytes(site_->filePath(name)), OldPage);
    QCOMPARE(names(cache_->path() + QStringLiteral("/tintwright/undo")), QStringList());
}

// The record's folder gets its final name unflushed: a power cut may leave the name it had
// while the run went on, and the record must still serve.
void TestJournal::recordWhoseNameWasLostIsKept()
{
    const QString page = site_->filePath(QStringLiteral("page.html"));
    QVERIFY(writeBytes(page, OldPage));
    QCOMPARE(driver({QStringLiteral("apply"), QString::fromLatin1(LongerTag), page}).exitCode, 0);
    const QString undo = cache_->path() + QStringLiteral("/tintwright/undo");
    const QStringList records = names(undo);
    QCOMPARE(records.size(), 1);
    const QString partial = QStringLiteral("partial-%1-lost").arg(deadPid());
    QVERIFY(QDir(undo).rename(records[0], partial));

    const Run next = driver({QStringLiteral("recover")});
    QVERIFY2(next.lines.join(u'\n').contains(u"kept the undo record of an interrupted run"), qPrintable(next.lines.join(u'\n')));
    const Run undone = driver({QStringLiteral("undo")});
    QCOMPARE(undone.lines, QStringList({QStringLiteral("restored: ") + page}));
    QCOMPARE(readBytes(page), OldPage);
    checkNoDebris({QStringLiteral("page.html")});
}

void TestJournal::failingFlush_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("few pages: fdatasync") << "fdatasync" << 3 << LongerTag << false;
    QTest::newRow("many pages: syncfs") << "syncfs" << 70 << LongerTag << false;
    QTest::newRow("same length: fdatasync") << "fdatasync" << 2 << SameTag << false;
    QTest::newRow("hard link: fdatasync") << "fdatasync" << 1 << LongerTag << true;
}

void TestJournal::failingFlush()
{
    QFETCH(QString, failing);
    QFETCH(int, pages);
    QFETCH(QByteArray, tag);
    QFETCH(bool, hardLink);
    QStringList files;
    for (int i = 0; i < pages; ++i) {
        const QString name = QStringLiteral("p%1.html").arg(i, 3, 10, QLatin1Char('0'));
        QVERIFY(writeBytes(site_->filePath(name), OldPage));
        files.append(name);
    }
    if (hardLink) {
        QCOMPARE(::link(QFile::encodeName(site_->filePath(files[0])).constData(),
                        QFile::encodeName(site_->filePath("twin.htm~")).constData()), 0);
        files.append(QStringLiteral("twin.htm~"));
    }
    const Run run = driver({QStringLiteral("apply"), QString::fromLatin1(tag), site_->path()},
                           {QStringLiteral("LD_PRELOAD=" SYNC_FAULT), QStringLiteral("TW_FAIL=") + failing});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.lines.size(), pages);
    for (const QString &line : run.lines)
        QVERIFY2(line.startsWith(u"failed: ") && line.endsWith(u"Input/output error"), qPrintable(line));
    for (const QString &name : files)
        QCOMPARE(readBytes(site_->filePath(name)), OldPage);
    QCOMPARE(driver({QStringLiteral("recover")}).lines, QStringList());
    checkNoDebris(files);
}

void TestJournal::fileSizeLimitInPlace()
{
    // A hard-linked page is written in place; a file size limit stops the write half way.
    const QString page = site_->filePath(QStringLiteral("page.html"));
    QVERIFY(writeBytes(page, OldPage));
    QCOMPARE(::link(QFile::encodeName(page).constData(), QFile::encodeName(site_->filePath("other.html")).constData()), 0);
    const Run run = driver({QStringLiteral("apply"), QString::fromLatin1(LongerTag), page}, {}, OldPage.size() + 4);
    QVERIFY(!run.killed);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.lines.size(), 1);
    QVERIFY2(run.lines[0].startsWith(u"failed: ") && run.lines[0].contains(u"File too large"), qPrintable(run.lines[0]));
    QCOMPARE(readBytes(page), OldPage);
    QCOMPARE(driver({QStringLiteral("recover")}).lines, QStringList());
    checkNoDebris({QStringLiteral("other.html"), QStringLiteral("page.html")});
}

void TestJournal::undoOnFullDiskKeepsPage()
{
    // Undo writes a hard-linked page back in place; when that cannot finish (the old page is
    // longer than the room left), the page keeps what it holds and its copy stays for a later Undo.
    const QByteArray longPage = QByteArray(OldPage).replace("<body bgcolor=red>", "<body bgcolor=red text=white link=blue alink=teal>");
    const QByteArray shortTag("<BODY>");
    const QString page = site_->filePath(QStringLiteral("page.html"));
    QVERIFY(writeBytes(page, longPage));
    QCOMPARE(::link(QFile::encodeName(page).constData(), QFile::encodeName(site_->filePath("other.html")).constData()), 0);
    QCOMPARE(driver({QStringLiteral("apply"), QString::fromLatin1(shortTag), page}).exitCode, 0);
    const QByteArray newPage = readBytes(page);
    QCOMPARE(newPage, QByteArray(longPage).replace("<body bgcolor=red text=white link=blue alink=teal>", shortTag));

    const Run full = driver({QStringLiteral("undo")}, {}, newPage.size() + 4);
    QCOMPARE(full.exitCode, 1);
    QVERIFY2(full.lines.value(0).startsWith(u"left: ") && full.lines.value(0).contains(u"File too large"),
             qPrintable(full.lines.join(u'\n')));
    QCOMPARE(readBytes(page), newPage);
    QCOMPARE(readBytes(site_->filePath("other.html")), newPage);

    const Run again = driver({QStringLiteral("undo")});
    QCOMPARE(again.lines, QStringList({QStringLiteral("restored: ") + page}));
    QCOMPARE(readBytes(page), longPage);
    QCOMPARE(readBytes(site_->filePath("other.html")), longPage);
    QCOMPARE(names(cache_->path() + QStringLiteral("/tintwright/undo")), QStringList());
    checkNoDebris({QStringLiteral("other.html"), QStringLiteral("page.html")});
}

void TestJournal::longNameThroughApplyAndUndo_data()
{
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("beside") << false;
    QTest::newRow("in place") << true;
}

void TestJournal::longNameThroughApplyAndUndo()
{
    QFETCH(bool, hardLink);
    const QString name = QString(245, u'n') + QStringLiteral(".html"); // 250 bytes
    const QString page = site_->filePath(name);
    QVERIFY(writeBytes(page, OldPage));
    QStringList pages{name};
    if (hardLink) {
        QCOMPARE(::link(QFile::encodeName(page).constData(), QFile::encodeName(site_->filePath("l")).constData()), 0);
        pages.append(QStringLiteral("l"));
    }
    QCOMPARE(driver({QStringLiteral("apply"), QString::fromLatin1(LongerTag), page}).lines,
             QStringList({QStringLiteral("changed: ") + page}));
    QCOMPARE(readBytes(page), applied(LongerTag));
    QCOMPARE(driver({QStringLiteral("undo")}).lines, QStringList({QStringLiteral("restored: ") + page}));
    QCOMPARE(readBytes(page), OldPage);
    checkNoDebris(pages);
}

void TestJournal::namesAsBytesInFolder()
{
    const QString latin1 = fsname::decode("caf\xe9.html");
    const QString newline = QStringLiteral("two\nlines.html");
    for (const QString &name : {latin1, newline})
        QVERIFY(writeBytes(site_->filePath(name), OldPage));
    const Run run = driver({QStringLiteral("apply"), QString::fromLatin1(LongerTag), site_->path()});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines, QStringList({QStringLiteral("changed: %1/caf\\xE9.html").arg(site_->path()),
                                     QStringLiteral("changed: %1/two\\nlines.html").arg(site_->path())}));
    for (const QString &name : {latin1, newline})
        QCOMPARE(readBytes(site_->filePath(name)), applied(LongerTag));
    const Run undo = driver({QStringLiteral("undo")});
    QVERIFY2(undo.exitCode == 0, qPrintable(undo.lines.join(u'\n')));
    for (const QString &name : {latin1, newline})
        QCOMPARE(readBytes(site_->filePath(name)), OldPage);
    checkNoDebris({latin1, newline});
    // QTemporaryDir could not remove a name that is not UTF-8.
    QCOMPARE(::unlink(fsname::encode(site_->filePath(latin1)).constData()), 0);
}

void TestJournal::linkInFolderNotFollowed()
{
    QTemporaryDir outside;
    const QString secret = outside.filePath(QStringLiteral("secret.html"));
    QVERIFY(writeBytes(secret, OldPage));
    const QString link = site_->filePath(QStringLiteral("link.html"));
    QVERIFY(QFile::link(secret, link));
    const Run run = driver({QStringLiteral("apply"), QString::fromLatin1(LongerTag), site_->path()});
    QCOMPARE(run.lines, QStringList({QStringLiteral("skipped: %1: symbolic link: not followed").arg(link)}));
    QCOMPARE(readBytes(secret), OldPage);
    // Named by the user, the link is followed as before.
    QCOMPARE(driver({QStringLiteral("apply"), QString::fromLatin1(LongerTag), link}).lines,
             QStringList({QStringLiteral("changed: ") + link}));
    QCOMPARE(readBytes(secret), applied(LongerTag));
    QVERIFY(QFileInfo(link).isSymLink());
}

void TestJournal::linkSwappedInAfterReview_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::newRow("written beside") << LongerTag;
    QTest::newRow("same length, in place") << SameTag;
}

void TestJournal::linkSwappedInAfterReview()
{
    QFETCH(QByteArray, tag);
    QTemporaryDir outside;
    const QString secret = outside.filePath(QStringLiteral("secret.html"));
    QVERIFY(writeBytes(secret, OldPage));
    const QString page = site_->filePath(QStringLiteral("page.html"));
    QVERIFY(writeBytes(page, OldPage));
    html::PageRewrite rewrite = html::PageRewrite::prepare(page, tag, {}, false);
    QCOMPARE(rewrite.outcome(), html::ApplyResult::Outcome::Replaced);
    // Someone puts a link to another file in the page's place before the change is made.
    const QString swap = site_->filePath(QStringLiteral("swap"));
    QVERIFY(QFile::link(secret, swap));
    QCOMPARE(::rename(QFile::encodeName(swap).constData(), QFile::encodeName(page).constData()), 0);
    QVERIFY(!rewrite.flush() || rewrite.commit().outcome == html::ApplyResult::Outcome::Failed);
    QCOMPARE(readBytes(secret), OldPage);
    QVERIFY(QFileInfo(page).isSymLink());
    rewrite.abandon();
    QCOMPARE(names(site_->path()), QStringList({QStringLiteral("page.html")}));
}

void TestJournal::debrisOfDeadRunsRemoved()
{
    const int dead = deadPid();
    const QString left = QStringLiteral(".tw-%1-abcdef.tmp").arg(dead);
    const QString mine = QStringLiteral(".tw-%1-abcdef.tmp").arg(::getpid()); // a running process's
    const QString users = QStringLiteral(".tw-notours.tmp");
    QDir(site_->path()).mkdir(QStringLiteral("sub"));
    for (const QString &name : {left, mine, users, QStringLiteral("sub/") + left})
        QVERIFY(writeBytes(site_->filePath(name), "partial"));
    QVERIFY(QDir().mkpath(cache_->path() + QStringLiteral("/tintwright/safety")));
    const QString copy = cache_->path() + QStringLiteral("/tintwright/safety/%1-abcdefgh.copy").arg(dead);
    QVERIFY(writeBytes(copy, "copy"));

    QCOMPARE(driver({QStringLiteral("recover")}).lines,
             QStringList({QStringLiteral("recovery: removed a file left by an interrupted run: ") + copy}));
    const Run run = driver({QStringLiteral("apply"), QString::fromLatin1(LongerTag), site_->path()});
    QCOMPARE(run.lines, QStringList({QStringLiteral("removed: ") + site_->filePath(left),
                                     QStringLiteral("removed: ") + site_->filePath(QStringLiteral("sub/") + left)}));
    QStringList kept{users, mine, QStringLiteral("sub")};
    kept.sort();
    QCOMPARE(names(site_->path()), kept);
}

void TestJournal::noCacheFolderNoCopyElsewhere()
{
    // Without a cache folder there is nowhere private to keep copies: a clear error, never the
    // temporary folder (nor the root of the file system).
    QTemporaryDir temp;
    const QString page = site_->filePath(QStringLiteral("page.html"));
    QVERIFY(writeBytes(page, OldPage));
    const Run run = driver({QStringLiteral("apply"), QString::fromLatin1(LongerTag), page},
                           {QStringLiteral("XDG_CACHE_HOME=/dev/null/cache"), QStringLiteral("TMPDIR=") + temp.path()});
    QCOMPARE(run.lines, QStringList({QStringLiteral("failed: %1: no copy could be kept to undo: "
                                                    "/dev/null/cache: Not a directory").arg(page)}));
    QCOMPARE(readBytes(page), OldPage);
    QCOMPARE(names(temp.path()), QStringList());
}

void TestJournal::deletedPageSaysSo()
{
    QVERIFY(writeBytes(site_->filePath(QStringLiteral("a.html")), OldPage));
    QVERIFY(writeBytes(site_->filePath(QStringLiteral("b.html")), OldPage));
    std::vector<batch::FoundPage> found;
    batch::findPages({site_->path()}, [&](const batch::FoundPage &page) { found.push_back(page); });
    QCOMPARE(found.size(), size_t(2));
    QVERIFY(QFile::remove(site_->filePath(QStringLiteral("a.html"))));
    const std::unique_ptr<batch::PageWriter> writer = batch::standardWriter();
    batch::UndoStore undo(batch::UndoOwner::Window);
    batch::Options options;
    options.tagLine = LongerTag;
    options.undo = &undo;
    batch::Batch run(*writer, options);
    QStringList reasons;
    run.onResult = [&](const batch::PageResult &result) { reasons.append(result.reason); };
    for (const batch::FoundPage &page : found)
        run.add(page.path, page.problem, page.followLink);
    run.finish();
    QCOMPARE(reasons, QStringList({QStringLiteral("the page was deleted while the batch ran"), QString()}));
}

void TestJournal::undoLeavesChangedPagesAndCanBeCancelled()
{
    // Three pages, one of them patched in place; someone edits another after the Apply.
    QVERIFY(writeBytes(site_->filePath(QStringLiteral("a.html")), OldPage));
    QVERIFY(writeBytes(site_->filePath(QStringLiteral("b.html")), OldPage));
    QVERIFY(writeBytes(site_->filePath(QStringLiteral("c.html")), QByteArray(OldPage).replace("red", "RED")));
    QCOMPARE(driver({QStringLiteral("apply"), QString::fromLatin1(SameTag), site_->path()}).exitCode, 0);
    QVERIFY(writeBytes(site_->filePath(QStringLiteral("b.html")), "edited by hand"));

    batch::UndoStore store(batch::UndoOwner::CommandLine);
    QString error;
    QVERIFY2(store.loadLast(&error), qPrintable(error));
    QCOMPARE(store.pages().size(), 3);
    std::atomic<bool> cancel = false;
    QList<qint64> progress;
    batch::UndoStore::Result first = store.undo([&](qint64 done, qint64) {
        progress.append(done);
        cancel = true;
    }, &cancel);
    QVERIFY(first.cancelled);
    QCOMPARE(first.restored, QStringList({site_->filePath(QStringLiteral("a.html"))}));
    QCOMPARE(progress, QList<qint64>({1}));
    QCOMPARE(readBytes(site_->filePath(QStringLiteral("a.html"))), OldPage);

    // What the cancel left can be undone later, from the record on the disk.
    batch::UndoStore later(batch::UndoOwner::CommandLine);
    QVERIFY(later.loadLast(&error));
    const batch::UndoStore::Result second = later.undo();
    QCOMPARE(second.restored, QStringList({site_->filePath(QStringLiteral("c.html"))}));
    QCOMPARE(second.notRestored.size(), 1);
    QCOMPARE(second.notRestored[0].first, site_->filePath(QStringLiteral("b.html")));
    QCOMPARE(second.notRestored[0].second, QStringLiteral("changed since the Apply"));
    QCOMPARE(readBytes(site_->filePath(QStringLiteral("b.html"))), QByteArray("edited by hand"));
    QCOMPARE(readBytes(site_->filePath(QStringLiteral("c.html"))), QByteArray(OldPage).replace("red", "RED"));
    QCOMPARE(names(cache_->path() + QStringLiteral("/tintwright/undo")), QStringList());
}

// A page is read to check it well before it goes back (the next group's pages are read while
// the last group's go back): an edit after that check, even one that keeps its size and time,
// is still left alone.
void TestJournal::undoLeavesPageChangedAfterItsCheck()
{
    QStringList pages;
    for (int i = 0; i < 7; ++i) {
        pages.append(site_->filePath(QStringLiteral("p%1.html").arg(i)));
        QVERIFY(writeBytes(pages.last(), OldPage));
    }
    QCOMPARE(driver(QStringList{QStringLiteral("apply"), QString::fromLatin1(LongerTag)} + pages).exitCode, 0);
    batch::UndoStore store(batch::UndoOwner::CommandLine);
    QString error;
    QVERIFY2(store.loadLast(&error), qPrintable(error));
    // Groups of three pages.
    struct rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const struct rlimit small = {76, saved.rlim_max};
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &small), 0);
    const auto restoreLimit = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &saved); });
    const QByteArray edit = QByteArray(applied(LongerTag)).replace("text", "TEXT");
    struct stat before {};
    const batch::UndoStore::Result result = store.undo([&](qint64 done, qint64) {
        if (done != 4)
            return;
        // The second group is being made ready: its last page was checked already.
        QCOMPARE(::stat(QFile::encodeName(pages[5]).constData(), &before), 0);
        QVERIFY(writeBytes(pages[5], edit));
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(pages[5]).constData(), times, 0), 0);
    });
    QCOMPARE(result.restored.size(), 6);
    QCOMPARE(result.notRestored.size(), 1);
    QCOMPARE(result.notRestored[0].first, pages[5]);
    QCOMPARE(result.notRestored[0].second, QStringLiteral("changed since the Apply"));
    QCOMPARE(readBytes(pages[5]), edit);
    for (int i = 0; i < 7; ++i)
        if (i != 5)
            QCOMPARE(readBytes(pages[i]), OldPage);
}

bool TestJournal::mountSmall(const QString &folder, const char *options)
{
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QString::fromLatin1(options), QStringLiteral("none"), folder});
    return mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
}

void TestJournal::readOnlyFileSystemSaysSo()
{
    const QString folder = site_->filePath(QStringLiteral("mnt"));
    QVERIFY(QDir().mkdir(folder));
    if (!mountSmall(folder, "size=1m"))
        QSKIP("no file system of its own can be mounted here (needs root)");
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {folder}); });
    QVERIFY(writeBytes(folder + QStringLiteral("/a.html"), OldPage));
    QVERIFY(writeBytes(folder + QStringLiteral("/b.html"), QByteArray(OldPage).replace("red", "RED")));
    QCOMPARE(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), folder}), 0);
    // Written beside (a.html) or patched in place (b.html already has a tag of that length).
    const Run run = driver({QStringLiteral("apply"), QString::fromLatin1(SameTag), folder});
    QCOMPARE(run.lines, QStringList({QStringLiteral("failed: %1/a.html: the file system is read-only").arg(folder),
                                     QStringLiteral("failed: %1/b.html: the file system is read-only").arg(folder)}));
}

void TestJournal::undoOnRealFullDisk()
{
    const QString folder = site_->filePath(QStringLiteral("mnt"));
    QVERIFY(QDir().mkdir(folder));
    if (!mountSmall(folder, "size=256k"))
        QSKIP("no file system of its own can be mounted here (needs root)");
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {folder}); });
    // A hard-linked page shrinks on Apply; then the disk fills up, so Undo cannot grow it back.
    // A picture the new tag does not name: its attribute goes, so the page shrinks.
    const QByteArray longTag = "<body bgcolor=red background=\"" + QByteArray(16 * 1024, 'x') + ".gif\">";
    const QByteArray longPage = QByteArray(OldPage).replace("<body bgcolor=red>", longTag);
    const QString page = folder + QStringLiteral("/page.html");
    QVERIFY(writeBytes(page, longPage));
    QCOMPARE(::link(QFile::encodeName(page).constData(), QFile::encodeName(folder + "/other.html").constData()), 0);
    const QByteArray shortPage = QByteArray(longPage).replace(longTag, "<BODY>");
    QCOMPARE(driver({QStringLiteral("apply"), QStringLiteral("<BODY>"), page}).exitCode, 0);
    QCOMPARE(readBytes(page), shortPage);
    QByteArray filler(4096, 'f');
    const int fd = ::open(QFile::encodeName(folder + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    while (::write(fd, filler.constData(), size_t(filler.size())) > 0) {
    }
    ::close(fd);

    const Run full = driver({QStringLiteral("undo")});
    QCOMPARE(full.exitCode, 1);
    QVERIFY2(full.lines.value(0).contains(u"No space left on device"), qPrintable(full.lines.join(u'\n')));
    QCOMPARE(readBytes(page), shortPage);
    QCOMPARE(readBytes(folder + QStringLiteral("/other.html")), shortPage);

    QVERIFY(QFile::remove(folder + QStringLiteral("/filler")));
    QCOMPARE(driver({QStringLiteral("undo")}).lines, QStringList({QStringLiteral("restored: ") + page}));
    QCOMPARE(readBytes(page), longPage);
    QCOMPARE(readBytes(folder + QStringLiteral("/other.html")), longPage);
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
