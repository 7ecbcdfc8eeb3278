#include "core/html/headerpage.h"
#include "files.h"
#include "core/html/tagreplace.h"

#include "defaulttag.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using html::ApplyResult;
using Outcome = html::ApplyResult::Outcome;

namespace {

const QByteArray Tag("<BODY NEW>");
const QByteArray DefaultTag(DefaultTagText);



// A device that takes only so many bytes, like a disk that fills up.
class FullDevice : public QIODevice
{
public:
    explicit FullDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        if (size > room_) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        room_ -= size;
        return size;
    }

private:
    qint64 room_;
};

} // namespace

class TestTagReplace : public QObject
{
    Q_OBJECT
private slots:
    void replace_data();
    void replace();
    void notFound_data();
    void notFound();
    void headerPageAppliedTwice();
    void crLfAcrossReadBoundaries();
    void symlinkStaysLink();
    void permissionsKept();
    void faults_data();
    void faults();
    void unwritable_data();
    void unwritable();
    void diskFull();
    void failingWriterReportsError();
    void tagTextForAnyEncoding();
};

void TestTagReplace::replace_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("worked example")
        << QByteArray("<HTML>\r\n<HEAD><TITLE>Home</TITLE></HEAD>\r\n<body bgcolor=white\r\ntext=black>Welcome, friend\r\n</BODY></HTML>\r\n")
        << DefaultTag
        << QByteArray("<HTML>\r\n<HEAD><TITLE>Home</TITLE></HEAD>\r\n" + DefaultTag + "\r\nWelcome, friend\r\n</BODY></HTML>\r\n");
    QTest::newRow("spaces and lower case") << QByteArray("a\n< body >\nb\n") << Tag << QByteArray("a\r\n<BODY NEW>\r\nb\r\n");
    QTest::newRow("tag on line 1") << QByteArray("<BODY>\nx\n") << Tag << QByteArray("<BODY NEW>\r\nx\r\n");
    QTest::newRow("tag across lines") << QByteArray("top\n<BO\nDY\n bgcolor=1\n>rest\nz\n") << Tag
                                      << QByteArray("top\r\n<BODY NEW>\r\nrest\r\nz\r\n");
    QTest::newRow("<HTML><BODY> on one line") << QByteArray("<HTML><BODY>\nx\n") << Tag << QByteArray("<HTML>\r\n<BODY NEW>\r\nx\r\n");
    QTest::newRow("<B<BODY>") << QByteArray("<B<BODY>\n") << Tag << QByteArray("<B\r\n<BODY NEW>\r\n");
    QTest::newRow("</BODY> before the tag") << QByteArray("</BODY>\n<BODY>\n") << Tag << QByteArray("</BODY>\r\n<BODY NEW>\r\n");
    QTest::newRow("text after the tag kept exactly") << QByteArray("<BODY>Hello,  my  \"world\"\n") << Tag
                                                     << QByteArray("<BODY NEW>\r\nHello,  my  \"world\"\r\n");
    QTest::newRow("only spaces after >") << QByteArray("<BODY>   \nx\n") << Tag << QByteArray("<BODY NEW>\r\nx\r\n");
    QTest::newRow("tab after > is text") << QByteArray("<BODY>\t\n") << Tag << QByteArray("<BODY NEW>\r\n\t\r\n");
    QTest::newRow("last line without line end") << QByteArray("a\n<BODY>\nlast") << Tag << QByteArray("a\r\n<BODY NEW>\r\nlast\r\n");
    QTest::newRow("tag ends the file") << QByteArray("a\n<BODY>") << Tag << QByteArray("a\r\n<BODY NEW>\r\n");
    QTest::newRow("lone CR and mixed ends") << QByteArray("a\rb\r\n<BODY>\rc\nd\r") << Tag
                                            << QByteArray("a\r\nb\r\n<BODY NEW>\r\nc\r\nd\r\n");
    QTest::newRow("rest after > ended by lone CR") << QByteArray("<BODY>rest\rnext") << Tag
                                                   << QByteArray("<BODY NEW>\r\nrest\r\nnext\r\n");
    QTest::newRow("line ending in < then P>") << QByteArray("x <\nP>\n<BODY>\n") << Tag << QByteArray("x <\r\nP>\r\n<BODY NEW>\r\n");
    QTest::newRow("text before the tag kept") << QByteArray("Welcome <BODY>\n") << Tag << QByteArray("Welcome \r\n<BODY NEW>\r\n");
    QTest::newRow("only spaces before the tag") << QByteArray("   <BODY>\n") << Tag << QByteArray("<BODY NEW>\r\n");
    QTest::newRow("> inside double quotes") << QByteArray("<body onload=\"if(a>b)x()\">after\n") << Tag
                                            << QByteArray("<BODY NEW>\r\nafter\r\n");
    QTest::newRow("> inside single quotes, across lines") << QByteArray("<body title='a\n>b'\n>\n") << Tag
                                                          << QByteArray("<BODY NEW>\r\n");
    QTest::newRow("<BODYX> matches") << QByteArray("<BODYX>\n") << Tag << QByteArray("<BODY NEW>\r\n");
    QTest::newRow("only the first tag") << QByteArray("<BODY>\n<BODY>\n") << Tag << QByteArray("<BODY NEW>\r\n<BODY>\r\n");
    QTest::newRow("lines copied as they are") << QByteArray(" a, \"b\" \n\n<BODY>\n  c,d  \n\n") << Tag
                                              << QByteArray(" a, \"b\" \r\n\r\n<BODY NEW>\r\n  c,d  \r\n\r\n");
    QTest::newRow("any bytes copied") << QByteArray("\xff\0\t<\xfe\n<BODY>\n\x80\0", 15) << Tag
                                      << QByteArray("\xff\0\t<\xfe\r\n<BODY NEW>\r\n\x80\0\r\n", 23);
}

void TestTagReplace::replace()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, output);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(path, input));
    const ApplyResult result = html::applyBodyTag(path, tag);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.outcome, Outcome::Replaced);
    QCOMPARE(readFile(path), output);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("page.html")});

    // The scanner finds the same place however the input is cut into pieces.
    QBuffer buffer(&input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const auto whole = html::findBodyTag(buffer, nullptr);
    QVERIFY(whole);
    html::BodyTagScanner bytewise;
    for (char c : input)
        bytewise.feed(&c, 1);
    bytewise.finish();
    QVERIFY(bytewise.location() == whole);
}

void TestTagReplace::notFound_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("end tag only") << QByteArray("<HTML>\n</BODY>\n</HTML>\n");
    QTest::newRow("unclosed tag") << QByteArray("<BODY bgcolor=white\n");
    QTest::newRow("tab inside the name") << QByteArray("<\tBODY>\n");
    QTest::newRow("> only inside an unclosed quote") << QByteArray("<BODY title=\"a>b\n");
    QTest::newRow("BOD then Y on a later tag") << QByteArray("<BOD>\n<Y>\n");
}

void TestTagReplace::notFound()
{
    QFETCH(QByteArray, input);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(path, input));
    QCOMPARE(html::applyBodyTag(path, Tag).outcome, Outcome::NotFound);
    QCOMPARE(readFile(path), input);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestTagReplace::headerPageAppliedTwice()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    html::HeaderPage page;
    page.bodyTag = QString::fromLatin1(DefaultTag);
    page.title = QStringLiteral("T");
    QCOMPARE(html::writeHeaderPage(path, page), QString());
    const QByteArray written = readFile(path);
    QCOMPARE(html::applyBodyTag(path, "<BODY FIRST>").outcome, Outcome::Replaced);
    QByteArray expected = written;
    expected.replace(DefaultTag, "<BODY FIRST>");
    QCOMPARE(readFile(path), expected);
    QCOMPARE(html::applyBodyTag(path, "<BODY SECOND>").outcome, Outcome::Replaced);
    expected.replace("<BODY FIRST>", "<BODY SECOND>");
    QCOMPARE(readFile(path), expected);
    QCOMPARE(readFile(path).split('\n').at(6), QByteArray("<BODY SECOND>\r"));
}

void TestTagReplace::crLfAcrossReadBoundaries()
{
    // The page is read in pieces of 1 MiB: put a CR at the very end of a piece, before and
    // after the tag, once followed by its LF and once alone.
    const qsizetype piece = 1024 * 1024;
    const QByteArray before(piece - 1, 'a');
    const QByteArray after(piece - 1, 'b');
    const QByteArray input = before + "\r\n<BODY old>\r\n" + after + "\rnext\nlast";
    const QByteArray expected = before + "\r\n" + Tag + "\r\n" + after + "\r\nnext\r\nlast\r\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.html"));
    QVERIFY(writeFile(path, input));
    QCOMPARE(html::applyBodyTag(path, Tag).outcome, Outcome::Replaced);
    QVERIFY(readFile(path) == expected);

    const QByteArray crLfSplit = after + "\r\nend";
    QVERIFY(writeFile(path, "<BODY>\n" + crLfSplit));
    QCOMPARE(html::applyBodyTag(path, Tag).outcome, Outcome::Replaced);
    QVERIFY(readFile(path) == Tag + "\r\n" + after + "\r\nend\r\n");
}

void TestTagReplace::symlinkStaysLink()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("real.html"));
    const QString link = dir.filePath(QStringLiteral("link.html"));
    QVERIFY(writeFile(target, "<BODY>\n"));
    QVERIFY(QFile::link(target, link));
    QCOMPARE(html::applyBodyTag(link, Tag).outcome, Outcome::Replaced);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(target), QByteArray("<BODY NEW>\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

void TestTagReplace::permissionsKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(path, "<BODY>\n"));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ExeOther));
    QCOMPARE(html::applyBodyTag(path, Tag).outcome, Outcome::Replaced);
    struct stat info;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0641));
}

void TestTagReplace::faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("folder") << "folder";
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("device") << "device";
}

void TestTagReplace::faults()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("page.html"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("page.html")));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("device"))
        path = QStringLiteral("/dev/null");
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const ApplyResult result = html::applyBodyTag(path, Tag);
    QCOMPARE(result.outcome, Outcome::Failed);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), before);
}

void TestTagReplace::unwritable_data()
{
    QTest::addColumn<bool>("lockFile");
    QTest::newRow("read-only file") << true;
    QTest::newRow("read-only folder") << false;
}

void TestTagReplace::unwritable()
{
    QFETCH(bool, lockFile);
    if (geteuid() == 0)
        QSKIP("root may write anything; the unprivileged run of this test covers it");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QByteArray original("<HTML>\n<BODY>\nx");
    QVERIFY(writeFile(path, original));
    const QString locked = lockFile ? path : dir.path();
    const QFile::Permissions was = QFile::permissions(locked);
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    const ApplyResult result = html::applyBodyTag(path, Tag);
    QVERIFY(QFile::setPermissions(locked, was));
    QCOMPARE(result.outcome, Outcome::Failed);
    QCOMPARE(result.error, QStringLiteral("Permission denied"));
    QCOMPARE(readFile(path), original);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("page.html")});
}

void TestTagReplace::diskFull()
{
    if (geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    if (mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("cannot mount a tmpfs here");
    const QString path = dir.filePath(QStringLiteral("page.html"));
    // 40 KiB of LF lines grow by a CR each: the rewrite needs more room than is left.
    QByteArray original("<BODY>\n");
    while (original.size() < 40 * 1024)
        original += "line\n";
    const bool written = writeFile(path, original);
    const ApplyResult result = written ? html::applyBodyTag(path, Tag) : ApplyResult{Outcome::Replaced, {}};
    const QByteArray after = readFile(path);
    const QStringList entries = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    umount(mountPoint.constData());
    QVERIFY(written);
    QCOMPARE(result.outcome, Outcome::Failed);
    QCOMPARE(result.error, QStringLiteral("No space left on device"));
    QVERIFY(after == original);
    QCOMPARE(entries, QStringList{QStringLiteral("page.html")});
}

void TestTagReplace::failingWriterReportsError()
{
    QByteArray input("a\n<BODY>\n" + QByteArray(3 * 1024 * 1024, 'z') + "\n");
    QBuffer buffer(&input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const auto tag = html::findBodyTag(buffer, nullptr);
    QVERIFY(tag);
    FullDevice full(1024 * 1024);
    QCOMPARE(html::rewritePage(buffer, full, *tag, Tag), QStringLiteral("No space left on device"));
}

void TestTagReplace::tagTextForAnyEncoding()
{
    QCOMPARE(html::asciiWithReferences(QStringLiteral("<BODY BACKGROUND=\"\u00e9\u6771\U0001F600.gif\" >")),
             QByteArray("<BODY BACKGROUND=\"&#233;&#26481;&#128512;.gif\" >"));
}

QTEST_GUILESS_MAIN(TestTagReplace)
#include "tst_tagreplace.moc"
