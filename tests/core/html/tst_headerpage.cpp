#include "core/html/headerpage.h"
#include "files.h"

#include "defaulttag.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using html::HeaderPage;

namespace {

const QString DefaultTag = QString::fromLatin1(DefaultTagText);

HeaderPage startUpPage()
{
    HeaderPage page;
    page.bodyTag = DefaultTag;
    page.title = QStringLiteral("Enter your title here");
    page.mail = QStringLiteral("you@example.com");
    page.sampleLink = QStringLiteral("https://maker.example/");
    page.major = 2;
    page.minor = 0;
    return page;
}

QByteArray crlf(const QList<QByteArray> &lines)
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    return bytes;
}

const QList<QByteArray> Head{
    "<HTML>",
    "<HEAD>",
    R"(<META http-equiv="Content-Type"; content="text/html; charset=iso-8859-1">)",
    R"(<meta name="GENERATOR" content="Tintwright 2.0">)",
    "<TITLE>Enter your title here</TITLE>",
    "</HEAD>",
    R"(<BODY BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >)",
};

const QList<QByteArray> PreviewBody{
    "<CENTER><H1>Tintwright Preview</H1></CENTER>",
    "This is how text will appear on your site.<P>",
    R"(<A HREF="https://maker.example/">This is how a link will appear.</a>)",
    "",
    "<P>",
    "",
    "To see how visited link would appear, click on the link above and then click on BACK on your browser to make the link visited.",
    "<p>",
    "To see how active link would appear, click and hold the left mouse button on the link above to make the link active.",
};


} // namespace

class TestHeaderPage : public QObject
{
    Q_OBJECT
private slots:
    void pages_data();
    void pages();
    void replacesLongerFile();
    void missingFolderThenValidPath();
    void refusesNonRegularFile();
    void diskFullKeepsOldPage();
    void safeReplace_data();
    void safeReplace();

private:
    QTemporaryDir cache_;
};

void TestHeaderPage::pages_data()
{
    QTest::addColumn<HeaderPage>("page");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("start-up, 12 lines") << startUpPage()
        << crlf(Head + QList<QByteArray>{"", "<!-- Put your code here -->", "", "</BODY>", "</HTML>"});
    HeaderPage preview = startUpPage();
    preview.preview = true;
    QTest::newRow("preview, 19 lines") << preview << crlf(Head + PreviewBody + QList<QByteArray>{"", "</BODY>", "</HTML>"});

    HeaderPage footer = startUpPage();
    footer.footer = true;
    footer.mail = QStringLiteral("M");
    const QList<QByteArray> footerLines{"", "<P>", "<HR WIDTH=75% SIZE=3>", "<CENTER>", R"(<A HREF="MAILTO:M">M</A>)", "</CENTER>"};
    QTest::newRow("footer with M, 18 lines") << footer
        << crlf(Head + QList<QByteArray>{"", "<!-- Put your code here -->", ""} + footerLines + QList<QByteArray>{"</BODY>", "</HTML>"});
    footer.preview = true;
    QTest::newRow("preview with footer, 25 lines") << footer
        << crlf(Head + PreviewBody + QList<QByteArray>{""} + footerLines + QList<QByteArray>{"</BODY>", "</HTML>"});

    HeaderPage emptyMail = startUpPage();
    emptyMail.footer = true;
    emptyMail.mail.clear();
    QList<QByteArray> emptyMailLines = footerLines;
    emptyMailLines[4] = R"(<A HREF="MAILTO:"></A>)";
    QTest::newRow("footer with empty mail") << emptyMail
        << crlf(Head + QList<QByteArray>{"", "<!-- Put your code here -->", ""} + emptyMailLines + QList<QByteArray>{"</BODY>", "</HTML>"});

    QList<QByteArray> titled = Head;
    HeaderPage special = startUpPage();
    special.title = QStringLiteral(R"(Fish & "Chips" <b>)");
    titled[4] = R"(<TITLE>Fish & "Chips" <b></TITLE>)";
    QTest::newRow("title written unchanged") << special
        << crlf(titled + QList<QByteArray>{"", "<!-- Put your code here -->", "", "</BODY>", "</HTML>"});

    special.title.clear();
    titled[4] = "<TITLE></TITLE>";
    QTest::newRow("empty title") << special
        << crlf(titled + QList<QByteArray>{"", "<!-- Put your code here -->", "", "</BODY>", "</HTML>"});

    HeaderPage foreign = startUpPage();
    foreign.title = QStringLiteral("Caf\u00e9 \u2013 \u6771 \U0001F600");
    foreign.bodyTag = QStringLiteral("<BODY BACKGROUND=\"\u00e9t\u00e9.gif\" >");
    titled[4] = "<TITLE>Caf\xe9 &#8211; &#26481; &#128512;</TITLE>";
    titled[6] = "<BODY BACKGROUND=\"\xe9t\xe9.gif\" >";
    QTest::newRow("Latin-1 bytes, references beyond") << foreign
        << crlf(titled + QList<QByteArray>{"", "<!-- Put your code here -->", "", "</BODY>", "</HTML>"});
}

void TestHeaderPage::pages()
{
    QFETCH(HeaderPage, page);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QCOMPARE(html::writeHeaderPage(path, page), QString());
    QCOMPARE(readFile(path), bytes);
}

void TestHeaderPage::replacesLongerFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.html"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));
    old.close();
    QCOMPARE(html::writeHeaderPage(path, startUpPage()), QString());
    const QByteArray bytes = readFile(path);
    QVERIFY(bytes.startsWith("<HTML>\r\n"));
    QVERIFY(bytes.endsWith("</BODY>\r\n</HTML>\r\n"));
    QVERIFY(!bytes.contains("xx"));
    QCOMPARE(bytes.count('\n'), 12);
}

void TestHeaderPage::missingFolderThenValidPath()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no-such-folder/page.html"));
    QCOMPARE(html::writeHeaderPage(missing, startUpPage()), QStringLiteral("No such file or directory"));
    QVERIFY(!QFile::exists(missing));
    const QString good = dir.filePath(QStringLiteral("page.html"));
    QCOMPARE(html::writeHeaderPage(good, startUpPage()), QString());
    QVERIFY(readFile(good).startsWith("<HTML>\r\n"));
}

void TestHeaderPage::refusesNonRegularFile()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!html::writeHeaderPage(fifo, startUpPage()).isEmpty());
    QVERIFY(!html::writeHeaderPage(dir.path(), startUpPage()).isEmpty());
}

void TestHeaderPage::diskFullKeepsOldPage()
{
    SmallDisk disk(QStringLiteral("64k"));
    if (disk.path().isEmpty())
        QSKIP("cannot mount a small tmpfs here (needs root)");
    const QString path = disk.path() + QStringLiteral("/page.html");
    const QByteArray old = crlf({"<HTML>", "<BODY>", "My own words.", "</BODY>", "</HTML>"});
    QVERIFY(writeFile(path, old));
    QVERIFY(disk.fill());
    const QStringList names = entries(disk.path());
    QCOMPARE(html::writeHeaderPage(path, startUpPage()), QStringLiteral("No space left on device"));
    QCOMPARE(readFile(path), old);
    QCOMPARE(entries(disk.path()), names);
}

void TestHeaderPage::safeReplace_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("new file: the usual mode") << "new";
    QTest::newRow("hard link: both names") << "hardlink";
    QTest::newRow("symbolic link stays a link") << "symlink";
    QTest::newRow("read-only folder, writable file: in place") << "lockedfolder";
}

void TestHeaderPage::safeReplace()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("lockedfolder") && geteuid() == 0)
        QSKIP("root may write anything; the unprivileged run of this test covers it");
    QVERIFY(cache_.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QString other = dir.filePath(QStringLiteral("other.html"));
    const mode_t umaskWas = umask(022);
    if (kind != QLatin1String("new")) {
        QVERIFY(writeFile(path, QByteArray(5000, 'x')));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    }
    if (kind == QLatin1String("hardlink"))
        QCOMPARE(link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    if (kind == QLatin1String("symlink"))
        QVERIFY(QFile::link(path, other));
    const QStringList names = kind == QLatin1String("new") ? QStringList{QStringLiteral("page.html")} : entries(dir.path());
    const QString written = kind == QLatin1String("symlink") ? other : path;
    if (kind == QLatin1String("lockedfolder"))
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const QString error = html::writeHeaderPage(written, startUpPage());
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    umask(umaskWas);
    QCOMPARE(error, QString());
    const QByteArray expected = crlf(Head + QList<QByteArray>{"", "<!-- Put your code here -->", "", "</BODY>", "</HTML>"});
    QCOMPARE(readFile(path), expected);
    if (kind == QLatin1String("hardlink") || kind == QLatin1String("symlink"))
        QCOMPARE(readFile(other), expected);
    QCOMPARE(QFileInfo(other).isSymLink(), kind == QLatin1String("symlink"));
    struct stat info {};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, kind == QLatin1String("new") ? mode_t(0644) : mode_t(0600));
    QCOMPARE(entries(dir.path()), names);
    QCOMPARE(entries(cache_.path() + QStringLiteral("/tintwright/safety")), QStringList());
}

QTEST_GUILESS_MAIN(TestHeaderPage)
#include "tst_headerpage.moc"
