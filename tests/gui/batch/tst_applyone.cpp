#include "core/html/tagreplace.h"
#include "fakeservices.h"
#include "files.h"
#include "gui/batch/pagecommands.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Page("<html>\r\n<body bgcolor=red>\r\nhello\r\n</body>\r\n");
const QByteArray SameLength("<BODY BGCOLOR=RED>"); // as long as "<body bgcolor=red>"
const QByteArray Longer("<BODY BGCOLOR=\"#000080\" TEXT=\"#FFFFFF\">");

struct stat statOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

} // namespace

// The window's Apply to one page keeps for its undo what the command line keeps: the old bytes
// of a change of the same length, the old file itself when a new one takes its place, and a copy
// only when the page is written where it stands.
class TestApplyOne : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void undoKeepsNoMoreThanNeeded_data();
    void undoKeepsNoMoreThanNeeded();

private:
    // One for the whole run: the process's journal stays in the cache folder it was made in.
    QTemporaryDir cache_;
};

void TestApplyOne::initTestCase()
{
    QVERIFY(cache_.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
}

void TestApplyOne::undoKeepsNoMoreThanNeeded_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<bool>("hardLink");
    QTest::addColumn<QString>("kept"); // what the undo folder holds: nothing, the old file, a copy
    QTest::newRow("same length: the old bytes only") << SameLength << false << "nothing";
    QTest::newRow("another length: the old file itself") << Longer << false << "old file";
    QTest::newRow("hard-linked, written in place: a copy") << Longer << true << "copy";
}

void TestApplyOne::undoKeepsNoMoreThanNeeded()
{
    QFETCH(QByteArray, tag);
    QFETCH(bool, hardLink);
    QFETCH(QString, kept);
    QTemporaryDir site;

    const QString page = site.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(page, Page));
    if (hardLink)
        QCOMPARE(::link(QFile::encodeName(page).constData(), QFile::encodeName(site.filePath("other.html")).constData()), 0);
    const ino_t oldInode = statOf(page).st_ino;

    QWidget owner;
    FakeServices services;
    {
        PageCommands commands(&owner, services);
        bool cancelled = true;
        const html::ApplyResult result = commands.applyOne(page, QString::fromLatin1(tag), false, QString(), &cancelled);
        QCOMPARE(result.outcome, html::ApplyResult::Outcome::Replaced);
        QVERIFY(!cancelled);
        QCOMPARE(readFile(page), QByteArray(Page).replace("<body bgcolor=red>", tag));
        QVERIFY(commands.canUndo());

        QStringList files;
        const QDir undo(cache_.filePath(QStringLiteral("tintwright/undo")));
        for (const QString &record : undo.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString &file : QDir(undo.filePath(record)).entryList(QDir::Files))
                files.append(undo.filePath(record) + u'/' + file);
        if (kept == u"nothing") {
            QCOMPARE(files, QStringList());
        } else {
            QCOMPARE(files.size(), 1);
            QCOMPARE(readFile(files[0]), Page);
            QCOMPARE(statOf(files[0]).st_ino == oldInode, kept == u"old file");
        }

        services.questionAnswers.enqueue(0); // Restore
        commands.undo();
        QCOMPARE(readFile(page), Page);
        QVERIFY(!commands.canUndo());
        if (hardLink)
            QCOMPARE(readFile(site.filePath("other.html")), Page);
    }
    // The window's copies go with it.
    QCOMPARE(QDir(cache_.filePath(QStringLiteral("tintwright/undo"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_MAIN(TestApplyOne)
#include "tst_applyone.moc"
