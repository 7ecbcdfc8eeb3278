#include "core/batch/backup.h"
#include "core/batch/batch.h"
#include "core/batch/filecopy.h"
#include "core/batch/pagefinder.h"
#include "core/batch/undostore.h"
#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using Status = batch::PageResult::Status;

namespace {

const QByteArray Page("<html>\r\n<body bgcolor=red>\r\nhello\r\n</body>\r\n");
const QByteArray NewPage("<html>\r\n<BODY NEW>\r\nhello\r\n</body>\r\n");

// Writes pages in two phases like the real writer, failing or cancelling where told.
class ScriptedWriter final : public batch::PageWriter
{
public:
    class Pending final : public batch::PendingPage
    {
    public:
        Pending(QString path, QByteArray bytes) : path_(std::move(path)), bytes_(std::move(bytes)) {}
        QString commit() override { return writeFile(path_, bytes_) ? QString() : QStringLiteral("cannot write"); }
        void abandon() override {}

    private:
        QString path_;
        QByteArray bytes_;
    };

    Prepared prepare(const QString &path, const QByteArray &tagLine) override
    {
        ++prepared;
        if (path.endsWith(failOn))
            return {Outcome::Failed, QStringLiteral("disk full"), nullptr};
        if (path.endsWith(cancelOn) && batch)
            batch->cancel();
        QByteArray bytes = readFile(path);
        const qsizetype at = bytes.indexOf("<body bgcolor=red>");
        if (at < 0)
            return {Outcome::NotFound, QString(), nullptr};
        bytes.replace(at, 18, tagLine);
        return {Outcome::Ready, QString(), std::make_unique<Pending>(path, bytes)};
    }
    bool groupsFlushes() const override { return true; }

    QString failOn = QStringLiteral("\x01");
    QString cancelOn = QStringLiteral("\x01");
    batch::Batch *batch = nullptr;
    int prepared = 0;
};

struct Site
{
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    void page(const QString &name, const QByteArray &bytes = Page) const
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QVERIFY(writeFile(path(name), bytes));
    }
};

QStringList found(const QStringList &paths, const QString &base, QStringList *problems = nullptr)
{
    QStringList pages;
    batch::findPages(paths, [&](const QString &path, const QString &problem) {
        pages.append(QDir(base).relativeFilePath(path));
        if (problems)
            problems->append(problem);
    });
    return pages;
}

} // namespace

class TestBatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Undo records and the journal go under the user's cache folder: a private one here.
        QVERIFY(cache_.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
    }
    void pageNames_data();
    void pageNames();
    void folderSearch();
    void survey_data();
    void survey();
    void failingPageInTheMiddle();
    void cancelInTheMiddle();
    void backups_data();
    void backups();
    void backupNameTakenByFolder();
    void backupControlWords_data();
    void backupControlWords();
    void copyKeepsAttributes();
    void undo();
    void undoSkipsPagesChangedSince();

private:
    QTemporaryDir cache_;
};

void TestBatch::pageNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("page");
    QTest::newRow("html") << "a.html" << true;
    QTest::newRow("HTM upper case") << "A.HTM" << true;
    QTest::newRow("mixed case") << "a.HtMl" << true;
    QTest::newRow("text") << "a.txt" << false;
    QTest::newRow("html inside the name") << "a.html.bak" << false;
    QTest::newRow("backup") << "a.html~" << false;
    QTest::newRow("xhtml") << "a.xhtml" << false;
}

void TestBatch::pageNames()
{
    QFETCH(QString, name);
    QFETCH(bool, page);
    QCOMPARE(batch::isPageName(name), page);
}

void TestBatch::folderSearch()
{
    Site site;
    site.page("b/z.htm");
    site.page("b/deep/er/y.HTML");
    site.page("a.html");
    site.page("notes.txt");
    site.page(".git/hidden.html");
    QVERIFY(QFile::link(site.dir.path(), site.path("b/loop")));        // a loop back to the top
    QVERIFY(QFile::link(site.path("a.html"), site.path("b/link.html"))); // a link inside the folder
    QVERIFY(QFile::link(site.path("gone"), site.path("b/broken.html")));
    QVERIFY(::mkfifo(QFile::encodeName(site.path("pipe.html")).constData(), 0600) == 0);

    QStringList problems;
    const QStringList pages = found({site.dir.path(), site.path("missing.html")}, site.dir.path(), &problems);
    // Inside a folder a link is never followed, whether it leads to a page or nowhere.
    QCOMPARE(pages, QStringList({"a.html", "b/broken.html", "b/deep/er/y.HTML", "b/link.html", "b/z.htm", "pipe.html",
                                 "missing.html"}));
    QCOMPARE(problems, QStringList({"", "symbolic link: not followed", "", "symbolic link: not followed", "",
                                    "not a regular file", "No such file or folder"}));

    // A file named on its own is a page whatever its name.
    QCOMPARE(found({site.path("notes.txt")}, site.dir.path()), QStringList{"notes.txt"});
}

void TestBatch::survey_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("oldTag");
    QTest::addColumn<QString>("skipReason");
    QTest::newRow("tag over two lines") << QByteArray("<body\n  bgcolor=red>x") << "<body bgcolor=red>" << "";
    QTest::newRow("no tag") << QByteArray("<html></html>") << "" << "no BODY tag";
    QTest::newRow("empty") << QByteArray() << "" << "no BODY tag";
    QTest::newRow("long tag shortened") << QByteArray("<body " + QByteArray(200, 'a') + ">")
                                        << QString("<body " + QString(93, 'a') + QChar(0x2026)) << "";
}

void TestBatch::survey()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, oldTag);
    QFETCH(QString, skipReason);
    Site site;
    site.page("p.html", bytes);
    const batch::PagePlan plan = batch::surveyPage(site.path("p.html"));
    QCOMPARE(plan.oldTag, oldTag);
    QCOMPARE(plan.skipReason, skipReason);
    QCOMPARE(plan.size, bytes.size());
}

void TestBatch::failingPageInTheMiddle()
{
    Site site;
    for (const char *name : {"1.html", "2.html", "3.html", "4.html"})
        site.page(name);
    site.page("5.html", "no tag here");
    ScriptedWriter writer;
    writer.failOn = "3.html";
    batch::UndoStore undo;
    batch::Options options{"<BODY NEW>", false, {}, &undo, 2, {}};
    batch::Batch run(writer, options);
    QList<batch::PageResult> results;
    run.onResult = [&](const batch::PageResult &result) { results.append(result); };
    for (const char *name : {"1.html", "2.html", "3.html", "4.html", "5.html"})
        run.add(site.path(name));
    run.finish();

    QList<Status> statuses;
    for (const batch::PageResult &result : results)
        statuses.append(result.status);
    QCOMPARE(statuses, QList<Status>({Status::Changed, Status::Changed, Status::Failed, Status::Changed, Status::Skipped}));
    QCOMPARE(results[2].reason, "disk full");
    QCOMPARE(readFile(site.path("3.html")), Page);
    QCOMPARE(readFile(site.path("5.html")), QByteArray("no tag here"));
    for (const char *name : {"1.html", "2.html", "4.html"})
        QCOMPARE(readFile(site.path(name)), NewPage);
    QCOMPARE(results[4].reason, "no BODY tag");
    QCOMPARE(run.counts().changed, 3);
    QCOMPARE(run.counts().notChanged, 2);
    // Only the pages changed can be undone.
    QCOMPARE(undo.pages(), QStringList({site.path("1.html"), site.path("2.html"), site.path("4.html")}));
}

void TestBatch::cancelInTheMiddle()
{
    Site site;
    for (int i = 1; i <= 6; ++i)
        site.page(QString("%1.html").arg(i));
    ScriptedWriter writer;
    writer.cancelOn = "4.html"; // during the second group: 3 and 4 prepared, none of them put in place
    batch::Options options{"<BODY NEW>", false, {}, nullptr, 2, {}};
    batch::Batch run(writer, options);
    writer.batch = &run;
    QList<Status> statuses;
    run.onResult = [&](const batch::PageResult &result) { statuses.append(result.status); };
    for (int i = 1; i <= 6; ++i)
        run.add(site.path(QString("%1.html").arg(i)));
    run.finish();

    QCOMPARE(statuses, QList<Status>({Status::Changed, Status::Changed, Status::Cancelled, Status::Cancelled,
                                      Status::Cancelled, Status::Cancelled}));
    QCOMPARE(writer.prepared, 4); // nothing is even read after the cancel
    for (int i = 1; i <= 6; ++i)
        QCOMPARE(readFile(site.path(QString("%1.html").arg(i))), i <= 2 ? NewPage : Page);
}

void TestBatch::backups_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QStringList>("before");   // files beside a.html before two runs
    QTest::addColumn<QStringList>("after");    // every backup after them
    QTest::addColumn<QString>("newest");       // the one holding the page as the second run found it
    QTest::newRow("simple: the last one replaced") << "simple" << QStringList() << QStringList({"a.html~"}) << "a.html~";
    QTest::newRow("never is simple") << "never" << QStringList() << QStringList({"a.html~"}) << "a.html~";
    QTest::newRow("numbered twice") << "numbered" << QStringList() << QStringList({"a.html.~1~", "a.html.~2~"})
                                    << "a.html.~2~";
    QTest::newRow("t is numbered") << "t" << QStringList() << QStringList({"a.html.~1~", "a.html.~2~"}) << "a.html.~2~";
    QTest::newRow("existing without numbered: simple") << "existing" << QStringList() << QStringList({"a.html~"})
                                                       << "a.html~";
    QTest::newRow("existing with numbered: numbered")
        << "nil" << QStringList({"a.html.~7~"}) << QStringList({"a.html.~7~", "a.html.~8~", "a.html.~9~"}) << "a.html.~9~";
    QTest::newRow("numbered past names that are not numbers")
        << "numbered" << QStringList({"a.html.~x~", "a.html.~01~"})
        << QStringList({"a.html.~01~", "a.html.~1~", "a.html.~2~", "a.html.~x~"}) << "a.html.~2~";
}

void TestBatch::backups()
{
    QFETCH(QString, control);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, newest);
    Site site;
    site.page("a.html");
    for (const QString &name : before)
        site.page(name, "the user's own");
    const std::optional<batch::BackupMode> mode = batch::parseBackupControl(control);
    QVERIFY(mode);
    // Two runs: the first backs up the page as it was, the second the page the first wrote.
    for (const QByteArray &tag : {QByteArray("<BODY ONE>"), QByteArray("<BODY TWO>")}) {
        ScriptedWriter writer;
        batch::Options options{tag, false, {}, nullptr, 10, {*mode, QStringLiteral("~")}};
        batch::Batch run(writer, options);
        QStringList reasons;
        run.onResult = [&](const batch::PageResult &result) { reasons.append(result.reason); };
        run.add(site.path("a.html"));
        run.finish();
        QCOMPARE(reasons, QStringList({QString()}));
        if (tag == "<BODY ONE>")
            site.page("a.html", "<html><body bgcolor=red>again"); // someone puts the tag back
    }
    QStringList backups = QDir(site.dir.path()).entryList(QDir::Files | QDir::Hidden);
    backups.removeAll(QStringLiteral("a.html"));
    QCOMPARE(backups, after);
    // A user's file is never taken for a backup of ours.
    QCOMPARE(readFile(site.path(newest)), QByteArray("<html><body bgcolor=red>again"));
    for (const QString &name : before)
        QCOMPARE(readFile(site.path(name)), QByteArray("the user's own"));
}

void TestBatch::backupNameTakenByFolder()
{
    Site site;
    site.page("a.html");
    QVERIFY(QDir(site.dir.path()).mkdir("a.html~"));
    ScriptedWriter writer;
    batch::Batch run(writer, {"<BODY NEW>", false, {}, nullptr, 10, {batch::BackupMode::Simple, QStringLiteral("~")}});
    QStringList reasons;
    run.onResult = [&](const batch::PageResult &result) { reasons.append(result.reason); };
    run.add(site.path("a.html"));
    run.finish();
    QCOMPARE(reasons, QStringList({site.path("a.html~") + " already exists and is not a regular file"}));
    QCOMPARE(readFile(site.path("a.html")), Page);
}

void TestBatch::backupControlWords_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("mode"); // -1: refused
    QTest::newRow("none") << "none" << int(batch::BackupMode::None);
    QTest::newRow("off") << "off" << int(batch::BackupMode::None);
    QTest::newRow("abbreviation") << "num" << int(batch::BackupMode::Numbered);
    QTest::newRow("ambiguous abbreviation") << "n" << -1;
    QTest::newRow("bare: existing") << "" << int(batch::BackupMode::Existing);
    QTest::newRow("unknown") << "always" << -1;
}

void TestBatch::backupControlWords()
{
    QFETCH(QString, control);
    QFETCH(int, mode);
    const std::optional<batch::BackupMode> parsed = batch::parseBackupControl(control);
    QCOMPARE(parsed ? int(*parsed) : -1, mode);
}

void TestBatch::copyKeepsAttributes()
{
    Site site;
    site.page("a.html");
    const QByteArray from = QFile::encodeName(site.path("a.html"));
    QVERIFY(::chmod(from.constData(), 0640) == 0);
    const bool xattrs = ::setxattr(from.constData(), "user.note", "kept", 4, 0) == 0; // not every file system
    const struct timespec times[2] = {{1000000000, 5}, {1234567890, 123456789}};
    QVERIFY(::utimensat(AT_FDCWD, from.constData(), times, 0) == 0);

    QCOMPARE(batch::copyWithAttributes(site.path("a.html"), site.path("copy"), true), QString());
    struct stat status;
    QVERIFY(::stat(QFile::encodeName(site.path("copy")).constData(), &status) == 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0640));
    QCOMPARE(qint64(status.st_mtim.tv_sec), qint64(1234567890));
    QCOMPARE(qint64(status.st_mtim.tv_nsec), qint64(123456789));
    QCOMPARE(readFile(site.path("copy")), Page);
    if (xattrs) {
        char value[8] = {};
        QCOMPARE(::getxattr(QFile::encodeName(site.path("copy")).constData(), "user.note", value, sizeof value), ssize_t(4));
        QCOMPARE(QByteArray(value), QByteArray("kept"));
    }
    // An existing file is never overwritten.
    QVERIFY(!batch::copyWithAttributes(site.path("a.html"), site.path("copy"), false).isEmpty());
    QCOMPARE(readFile(site.path("copy")), Page);
}

void TestBatch::undo()
{
    Site site;
    site.page("a.html", "<body>\nunix line ends\n");
    site.page("b.html");
    QVERIFY(::link(QFile::encodeName(site.path("b.html")).constData(), QFile::encodeName(site.path("b-hard")).constData()) == 0);
    QVERIFY(::chmod(QFile::encodeName(site.path("a.html")).constData(), 0604) == 0);
    batch::UndoStore store;
    QVERIFY(!store.canUndo());
    store.begin();
    for (const char *name : {"a.html", "b.html"}) {
        QCOMPARE(store.keep(site.path(name)), QString());
        QVERIFY(writeFile(site.path(name), "new"));
        store.written(site.path(name));
    }
    store.finish();
    QVERIFY(store.canUndo());

    const batch::UndoStore::Result result = store.undo();
    QCOMPARE(result.restored.size(), 2);
    QVERIFY(result.notRestored.isEmpty());
    QCOMPARE(readFile(site.path("a.html")), QByteArray("<body>\nunix line ends\n"));
    struct stat status;
    QVERIFY(::stat(QFile::encodeName(site.path("a.html")).constData(), &status) == 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0604));
    // A hard-linked page is restored in place: every name sees the old content.
    QCOMPARE(readFile(site.path("b-hard")), Page);
    QVERIFY(!store.canUndo()); // one level
    // Nothing is left behind in the folders of the pages.
    QCOMPARE(QDir(site.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"a.html", "b-hard", "b.html"}));
}

void TestBatch::undoSkipsPagesChangedSince()
{
    Site site;
    site.page("a.html");
    site.page("b.html");
    batch::UndoStore store;
    store.begin();
    for (const char *name : {"a.html", "b.html"}) {
        QCOMPARE(store.keep(site.path(name)), QString());
        QVERIFY(writeFile(site.path(name), "written by the Apply"));
        store.written(site.path(name));
    }
    store.finish();
    // Same size, written again within the same moment: the hash tells.
    QVERIFY(writeFile(site.path("b.html"), "written by the user!"));
    const batch::UndoStore::Result result = store.undo();
    QCOMPARE(result.restored, QStringList{site.path("a.html")});
    QCOMPARE(result.notRestored.size(), 1);
    QCOMPARE(result.notRestored[0].first, site.path("b.html"));
    QCOMPARE(readFile(site.path("b.html")), QByteArray("written by the user!"));
    QCOMPARE(readFile(site.path("a.html")), Page);
}

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
