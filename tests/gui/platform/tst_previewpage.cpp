/*
 * Tests where PreviewPage makes its folder and what it cleans up. A Home object points HOME, the
 * XDG config and cache folders and TMPDIR into a temporary directory. Each test then arranges
 * Downloads, the cache and temp as folders, files or missing. The tests check the fallback order
 * Downloads, cache, temp, the private permissions of the folder, and the error message when all
 * three fail. They also check that removeLeftovers deletes only preview folders whose lock names a
 * process that has ended.
 */
#include "fakeservices.h"
#include "files.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/platform/previewpage.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <unistd.h>

namespace {

// A home of the test's own: Downloads, the cache and the temporary folder all inside it.
struct Home
{
    // Declared first so that the paths below can be built from it during member initialisation.
    QTemporaryDir dir;
    QString downloads = dir.filePath(QStringLiteral("Downloads"));
    QString cacheHome = dir.filePath(QStringLiteral(".cache"));
    // The cache candidate lies one level below XDG_CACHE_HOME, so making cacheHome a file blocks
    // it.
    QString cache = cacheHome + QStringLiteral("/tintwright");
    QString temp = dir.filePath(QStringLiteral("tmp"));

    // The environment is set before any PreviewPage or window is made, so the folders they look up
    // land inside dir.
    Home()
    {
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
        qputenv("TMPDIR", QFile::encodeName(temp));
        QDir().mkpath(temp);
    }

    QString base(const QString &which) const
    {
        // Any name other than "downloads" or "cache" maps to temp.
        return which == QLatin1String("downloads") ? downloads : which == QLatin1String("cache") ? cache : temp;
    }
};

// The folder a preview folder was made in.
QString baseOf(const QString &page)
{
    // A page lies at base/preview folder/page, so two steps up give the base it was made in.
    return QFileInfo(QFileInfo(page).absolutePath()).absolutePath();
}

// The lock file of a run that has ended.
QByteArray staleLock()
{
    // Runs a process that ends at once so its id belongs to no running process.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ended.waitForStarted();
    const qint64 pid = ended.processId();
    ended.waitForFinished();
    // Three lines: the ended process's id, the application name and the host name. This gives a
    // lock whose owner is known to be gone.
    return QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n'
        + QSysInfo::machineHostName().toUtf8() + '\n';
}

// name=content for each file in a folder, sorted; what a sweep must leave alone.
QStringList contents(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    // Hidden files are listed too and names are sorted, so the comparison with the expected list
    // does not depend on directory order.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        out << name + QLatin1Char('=') + QString::fromUtf8(readFile(dir.filePath(name)));
    return out;
}

} // namespace

class TestPreviewPage : public QObject
{
    Q_OBJECT
private slots:
    void folderFallsBack_data();
    void folderFallsBack();
    void readOnlyDownloads();
    void nothingWorksSaysWhy();
    void sweepTouchesOnlyWhatTheProgramMade_data();
    void sweepTouchesOnlyWhatTheProgramMade();
    void removeLeavesForeignFiles();
};

void TestPreviewPage::folderFallsBack_data()
{
    QTest::addColumn<QString>("downloads"); // "folder", "missing" or "file"
    QTest::addColumn<bool>("cacheHomeIsFile");
    QTest::addColumn<QString>("expected");
    // The expected column names a Home::base key, which the test turns into a path.
    QTest::newRow("Downloads") << "folder" << false << "downloads";
    QTest::newRow("no Downloads") << "missing" << false << "cache";
    QTest::newRow("Downloads is a file") << "file" << false << "cache";
    // Downloads is missing and the cache's parent is a file, so the cache folder cannot be made
    // either and temp is used.
    QTest::newRow("no Downloads, no cache") << "missing" << true << "temp";
}

void TestPreviewPage::folderFallsBack()
{
    QFETCH(QString, downloads);
    QFETCH(bool, cacheHomeIsFile);
    QFETCH(QString, expected);
    Home home;
    if (downloads == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(home.downloads));
    else if (downloads == QLatin1String("file"))
        QVERIFY(writeFile(home.downloads, "mine"));
    if (cacheHomeIsFile)
        QVERIFY(writeFile(home.cacheHome, "mine"));

    PreviewPage preview;
    // An empty path means no folder could be made; errorString then says why.
    const QString page = preview.path();
    QVERIFY2(!page.isEmpty(), qPrintable(preview.errorString()));
    QCOMPARE(baseOf(page), home.base(expected));
    QVERIFY(writeFile(page, "<BODY>"));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // The preview folder must give no access to group or others, for example mode 0700.
    QCOMPARE(QFileInfo(QFileInfo(page).absolutePath()).permissions() & others, QFile::Permissions());
    if (downloads == QLatin1String("file"))
        QCOMPARE(readFile(home.downloads), QByteArray("mine"));
    preview.remove();
    QVERIFY(!QFileInfo::exists(QFileInfo(page).absolutePath()));
}

void TestPreviewPage::readOnlyDownloads()
{
    // Root ignores permission bits, so the read-only Downloads would still be writable and the
    // cache fallback would not happen.
    if (::geteuid() == 0)
        QSKIP("permissions do not bind root; run as an ordinary user");
    Home home;
    QVERIFY(QDir().mkpath(home.downloads));
    // Read and search only, with no write: a folder can't be made inside it.
    QVERIFY(QFile::setPermissions(home.downloads, QFile::ReadOwner | QFile::ExeOwner));

    // The window's Preview writes the page and opens it from the cache folder.
    FakeServices services;
    Module1 module;
    frmHtml window(module, services);
    window.mnuFilePreview_Click();
    QVERIFY(services.messages.isEmpty());
    const QString page = window.previewPagePath();
    QCOMPARE(baseOf(page), home.cache);
    QCOMPARE(services.openedUrls, QList<QUrl>{QUrl::fromLocalFile(page)});
    // The written page must have 19 newline characters.
    QCOMPARE(readFile(page).count('\n'), 19);
    // The failed attempt must leave nothing behind in Downloads.
    QCOMPARE(QDir(home.downloads).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // Gives write access back so QTemporaryDir can delete the tree.
    QFile::setPermissions(home.downloads, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestPreviewPage::nothingWorksSaysWhy()
{
    Home home;
    QVERIFY(writeFile(home.cacheHome, "mine"));
    const QString tempFile = home.dir.filePath(QStringLiteral("tmpfile"));
    QVERIFY(writeFile(tempFile, "mine"));
    // Replaces the temp folder set by Home with a file, so all three candidates fail.
    qputenv("TMPDIR", QFile::encodeName(tempFile));

    FakeServices services;
    Module1 module;
    frmHtml window(module, services);
    window.mnuFilePreview_Click();
    QCOMPARE(services.messages.size(), 1);
    QCOMPARE(services.messages[0].title, QStringLiteral("Cannot Save File"));
    QCOMPARE(services.messages[0].icon, Services::Icon::Critical);
    // Each candidate appears on its own line with its reason: Downloads does not exist, and both
    // cache and temp sit under a file.
    QCOMPARE(services.messages[0].text,
             QStringLiteral("Cannot make a folder for the preview page.\n%1: No such file or directory\n%2: Not a directory\n%3: Not a directory")
                 .arg(home.downloads, home.cache, tempFile));
    QVERIFY(services.openedUrls.isEmpty());
    // A failed preview must leave the main window usable.
    QVERIFY(window.isEnabled());
    QCOMPARE(readFile(home.cacheHome), QByteArray("mine"));
    QCOMPARE(readFile(tempFile), QByteArray("mine"));
}

void TestPreviewPage::sweepTouchesOnlyWhatTheProgramMade_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("link");   // the entry is a symbolic link to a folder elsewhere
    // An empty string means no lock file is written at all.
    QTest::addColumn<QString>("lock"); // "", "stale", "live" or "junk"
    QTest::addColumn<QStringList>("files");
    // Compared after each lock's content has been turned into "lock=?".
    QTest::addColumn<QStringList>("left"); // files left in the folder (or the link's target)
    QTest::addColumn<bool>("stays");

    const QStringList page{QStringLiteral("twtemp.html=<BODY>")};
    const QStringList pictures{QStringLiteral("a.jpg=1"), QStringLiteral("twtemp.html=mine")};
    // A stale lock beside the program's page: the whole folder is removed.
    QTest::newRow("stale, Downloads") << "downloads" << "Tintwright preview dead01" << false << "stale" << page << QStringList() << false;
    QTest::newRow("stale, cache") << "cache" << "Tintwright preview Qx7zPa" << false << "stale" << page << QStringList() << false;
    QTest::newRow("stale, temp") << "temp" << "Tintwright preview abcdef" << false << "stale" << QStringList() << QStringList() << false;
    // The lock is held by this process for the rest of the test, so the folder and its page stay.
    QTest::newRow("live run") << "downloads" << "Tintwright preview live01" << false << "live" << page
                              << QStringList{QStringLiteral("lock=?"), page[0]} << true;
    // The entry is a link; the sweep must keep both the link and everything in its target, lock
    // included.
    QTest::newRow("link to the user's folder") << "downloads" << "Tintwright preview link01" << true << "stale" << pictures
                                               << QStringList{QStringLiteral("a.jpg=1"), QStringLiteral("lock=?"), QStringLiteral("twtemp.html=mine")} << true;
    QTest::newRow("user's folder with a longer name") << "downloads" << "Tintwright preview photos (unzipped)" << false << "stale"
                                                      << pictures << QStringList{QStringLiteral("a.jpg=1"), QStringLiteral("lock=?"), QStringLiteral("twtemp.html=mine")} << true;
    QTest::newRow("user's folder named exactly so") << "downloads" << "Tintwright preview photos" << false << "" << pictures << pictures << true;
    // The stale lock and the page are removed, but the user's a.jpg keeps the folder.
    QTest::newRow("user's files beside a stale lock") << "downloads" << "Tintwright preview photo2" << false << "stale" << pictures
                                                      << QStringList{QStringLiteral("a.jpg=1")} << true;
    // A lock file not in the program's form is left alone with everything beside it.
    QTest::newRow("a lock not of the program's form") << "downloads" << "Tintwright preview junk01" << false << "junk" << page
                                                      << QStringList{QStringLiteral("lock=not a lock"), page[0]} << true;
}

void TestPreviewPage::sweepTouchesOnlyWhatTheProgramMade()
{
    QFETCH(QString, base);
    QFETCH(QString, name);
    QFETCH(bool, link);
    QFETCH(QString, lock);
    QFETCH(QStringList, files);
    QFETCH(QStringList, left);
    QFETCH(bool, stays);
    Home home;
    QVERIFY(QDir().mkpath(home.base(base)));
    const QString entry = home.base(base) + QLatin1Char('/') + name;
    // With link set, the files go into a folder outside the base, and entry becomes a link to it.
    const QString folder = link ? home.dir.filePath(QStringLiteral("precious")) : entry;
    QVERIFY(QDir().mkpath(folder));
    if (link)
        QVERIFY(QFile::link(folder, entry));
    for (const QString &file : files)
        QVERIFY(writeFile(folder + QLatin1Char('/') + file.section(QLatin1Char('='), 0, 0), file.section(QLatin1Char('='), 1).toUtf8()));
    const QString lockPath = folder + QStringLiteral("/lock");
    // Held in an optional so that a live lock, once taken, stays locked until the test returns.
    std::optional<QLockFile> liveLock;
    if (lock == QLatin1String("stale"))
        QVERIFY(writeFile(lockPath, staleLock()));
    else if (lock == QLatin1String("junk"))
        QVERIFY(writeFile(lockPath, "not a lock"));
    else if (lock == QLatin1String("live"))
        QVERIFY(liveLock.emplace(lockPath).tryLock(0));

    // Sweeps every base in the home at once, not just the one this row filled.
    PreviewPage::removeLeftovers();

    // exists() follows links, so isSymLink is also checked to count a link whose target is gone as
    // still there.
    QCOMPARE(QFileInfo::exists(entry) || QFileInfo(entry).isSymLink(), stays);
    QCOMPARE(QFileInfo(entry).isSymLink(), link);
    if (stays) {
        QStringList now = contents(folder);
        // A lock's content is the run's; only whether it is there counts.
        now.replaceInStrings(QRegularExpression(QStringLiteral("^lock=\\d[\\s\\S]*")), QStringLiteral("lock=?"));
        QCOMPARE(now, left);
    }
}

void TestPreviewPage::removeLeavesForeignFiles()
{
    // Something put into the preview folder while the program ran is not the program's.
    Home home;
    QVERIFY(QDir().mkpath(home.downloads));
    PreviewPage preview;
    const QString page = preview.path();
    QVERIFY(writeFile(page, "<BODY>"));
    const QString other = QFileInfo(page).absolutePath() + QStringLiteral("/saved.html");
    QVERIFY(writeFile(other, "mine"));
    // remove() must delete the page and the lock it made but not the foreign saved.html, which
    // also keeps the folder.
    preview.remove();
    QVERIFY(!QFile::exists(page));
    QVERIFY(!QFile::exists(QFileInfo(page).absolutePath() + QStringLiteral("/lock")));
    QCOMPARE(readFile(other), QByteArray("mine"));
}

QTEST_MAIN(TestPreviewPage)
#include "tst_previewpage.moc"
