#include "core/html/css.h"
#include "core/html/html5page.h"
#include "core/platform/safewrite.h"
#include "browser.h"
#include "files.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace colour;

namespace {

html::Html5Page defaultPage()
{
    html::Html5Page page;
    page.table = defaultTable();
    page.title = QStringLiteral("Enter your title here");
    page.mail = QStringLiteral("you@example.com");
    page.major = 2;
    page.minor = 0;
    return page;
}

const QByteArray DefaultPage = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="generator" content="Tintwright 2.0">
<title>Enter your title here</title>
<style>
body { color: #000000; background-color: #FFFFFF; }
a:link { color: #FF00FF; }
a:visited { color: #0000FF; }
a:active { color: #FF0000; }
</style>
</head>
<body>

<!-- Put your code here -->

</body>
</html>
)";

} // namespace

// The style rules of "Copy as CSS" and the modern page that carries them.
class TestHtml5Page : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cssRules_data();
    void cssRules();
    void defaultPageByteForByte();
    void textIsEscaped_data();
    void textIsEscaped();
    void tidyFindsNothing_data();
    void tidyFindsNothing();
    void replacesAFileWhole();
    void failuresLeaveTheFile_data();
    void failuresLeaveTheFile();
    void unwritable_data();
    void unwritable();

private:
    QTemporaryDir cache_;
};

void TestHtml5Page::initTestCase()
{
    // Safety copies go under the user's cache folder: a private one for the test.
    QVERIFY(cache_.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
    QVERIFY(safewrite::safetyFolder().startsWith(cache_.path()));
}

void TestHtml5Page::cleanup()
{
    // Whatever a test did, no safety copy outlives it.
    QCOMPARE(QDir(safewrite::safetyFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestHtml5Page::cssRules_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("bodyRule");
    const QString plain = QStringLiteral("body { color: #000000; background-color: #FFFFFF;");
    QTest::newRow("no image") << QString() << plain + QStringLiteral(" }");
    QTest::newRow("image") << QStringLiteral("bg01.gif") << plain + QStringLiteral(" background-image: url(\"bg01.gif\"); }");
    QTest::newRow("quote and backslash")
        << QStringLiteral("C:\\pics\\\"old\".gif") << plain + QStringLiteral(" background-image: url(\"C:\\\\pics\\\\\\\"old\\\".gif\"); }");
    QTest::newRow("line ends and a tab")
        << QStringLiteral("a\nb\r\tc") << plain + QStringLiteral(" background-image: url(\"a\\A b\\D \\9 c\"); }");
    QTest::newRow("cannot end a style element")
        << QStringLiteral("</style>") << plain + QStringLiteral(" background-image: url(\"\\3C /style>\"); }");
    QTest::newRow("spaces only") << QStringLiteral("   ") << plain + QStringLiteral(" background-image: url(\"   \"); }");
    QTest::newRow("beyond ASCII as it stands")
        << QStringLiteral("caf\u00e9 \u2615.gif") << plain + QStringLiteral(" background-image: url(\"caf\u00e9 \u2615.gif\"); }");
}

void TestHtml5Page::cssRules()
{
    QFETCH(QString, image);
    QFETCH(QString, bodyRule);
    QCOMPARE(html::cssRules(defaultTable(), image), bodyRule + QStringLiteral("\n"
                                                                              "a:link { color: #FF00FF; }\n"
                                                                              "a:visited { color: #0000FF; }\n"
                                                                              "a:active { color: #FF0000; }\n"));
}

void TestHtml5Page::defaultPageByteForByte()
{
    QCOMPARE(html::html5Page(defaultPage()), DefaultPage);

    // The footer comes after the placeholder, as on the header page.
    html::Html5Page page = defaultPage();
    page.footer = true;
    QByteArray expected = DefaultPage;
    expected.replace("\n</body>", "\n<footer>\n<hr style=\"width: 75%; height: 1px;\">\n"
                                  "<div style=\"text-align: center;\"><a href=\"mailto:you@example.com\">you@example.com</a></div>\n"
                                  "</footer>\n</body>");
    QCOMPARE(html::html5Page(page), expected);
}

void TestHtml5Page::textIsEscaped_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QByteArray>("titleLine");
    QTest::addColumn<QByteArray>("link");
    QTest::newRow("markup characters") << QStringLiteral("<b>Tom & \"Jerry\"</b>") << QStringLiteral("a&b@x.org")
                                       << QByteArray("<title>&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;</title>")
                                       << QByteArray("<a href=\"mailto:a&amp;b@x.org\">a&amp;b@x.org</a>");
    QTest::newRow("UTF-8, spaces and quotes in the address")
        << QStringLiteral("Caf\u00e9 \u2615") << QStringLiteral("J\u00f6rg \"J\" <j@x.org>")
        << QByteArray("<title>Caf\xc3\xa9 \xe2\x98\x95</title>")
        << QByteArray("<a href=\"mailto:J%C3%B6rg%20%22J%22%20%3Cj@x.org%3E\">J\xc3\xb6rg &quot;J&quot; &lt;j@x.org&gt;</a>");
    QTest::newRow("empty") << QString() << QString() << QByteArray("<title></title>") << QByteArray("<a href=\"mailto:\"></a>");
    QTest::newRow("character references in the title kept as typed")
        << QStringLiteral("Caf&eacute; &#233;&#xE9; & &amp;") << QStringLiteral("a@x.org")
        << QByteArray("<title>Caf&eacute; &#233;&#xE9; &amp; &amp;</title>")
        << QByteArray("<a href=\"mailto:a@x.org\">a@x.org</a>");
    QTest::newRow("control characters") << QStringLiteral("a\x01" "b") << QStringLiteral("c\x7f" "d")
                                        << QByteArray("<title>a\xef\xbf\xbd" "b</title>")
                                        << QByteArray("<a href=\"mailto:c%EF%BF%BDd\">c\xef\xbf\xbd" "d</a>");
}

void TestHtml5Page::textIsEscaped()
{
    QFETCH(QString, title);
    QFETCH(QString, mail);
    QFETCH(QByteArray, titleLine);
    QFETCH(QByteArray, link);
    html::Html5Page page = defaultPage();
    page.title = title;
    page.mail = mail;
    page.footer = true;
    const QList<QByteArray> lines = html::html5Page(page).split('\n');
    QCOMPARE(lines.value(5), titleLine);
    QVERIFY2(lines.contains("<div style=\"text-align: center;\">" + link + "</div>"), html::html5Page(page).constData());
}

void TestHtml5Page::tidyFindsNothing_data()
{
    QTest::addColumn<html::Html5Page>("page");
    QTest::newRow("default") << defaultPage();
    html::Html5Page page = defaultPage();
    page.footer = true;
    QTest::newRow("footer") << page;
    page.title = QStringLiteral("<Caf\u00e9> & \"\u2615\"");
    page.mail = QStringLiteral("J\u00f6rg & \"J\" <j@x.org>");
    page.image = QStringLiteral("C:\\pics\\\"old\"</style>\n.gif");
    QTest::newRow("awkward title, address and image") << page;
    page.title.clear();
    page.mail.clear();
    QTest::newRow("empty title and address") << page;
}

void TestHtml5Page::tidyFindsNothing()
{
    QFETCH(html::Html5Page, page);
    TW_REQUIRE_TOOL(tidy, "tidy");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(path, html::html5Page(page)));
    QProcess run;
    run.start(tidy, {QStringLiteral("-e"), QStringLiteral("-q"), path});
    QVERIFY(run.waitForFinished(30000));
    const QString said = QString::fromUtf8(run.readAllStandardOutput() + run.readAllStandardError());
    QCOMPARE(said, QString());
    QCOMPARE(run.exitCode(), 0);
}

void TestHtml5Page::replacesAFileWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.html"));
    QVERIFY(writeFile(path, QByteArray(100000, 'x')));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QCOMPARE(html::writeHtml5Page(path, defaultPage()), QString());
    QCOMPARE(readFile(path), DefaultPage);
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::ReadGroup);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.html")});
}

void TestHtml5Page::failuresLeaveTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing folder") << QStringLiteral("nowhere/page.html");
    QTest::newRow("a folder") << QStringLiteral("folder");
}

void TestHtml5Page::failuresLeaveTheFile()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(!html::writeHtml5Page(dir.filePath(name), defaultPage()).isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("folder")});
}

void TestHtml5Page::unwritable_data()
{
    QTest::addColumn<bool>("lockFile");
    QTest::addColumn<bool>("lockFolder");
    QTest::addColumn<QString>("error");
    QTest::newRow("read-only file") << true << false << "Permission denied";
    QTest::newRow("read-only folder, writable file: written in place") << false << true << "";
    QTest::newRow("read-only folder and file") << true << true << "Permission denied";
}

void TestHtml5Page::unwritable()
{
    QFETCH(bool, lockFile);
    QFETCH(bool, lockFolder);
    QFETCH(QString, error);
    if (geteuid() == 0)
        QSKIP("root may write anything; the unprivileged run of this test covers it");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(path, "mine"));
    const QFile::Permissions fileWas = QFile::permissions(path);
    const QFile::Permissions folderWas = QFile::permissions(dir.path());
    if (lockFile)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    if (lockFolder)
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const QString said = html::writeHtml5Page(path, defaultPage());
    QVERIFY(QFile::setPermissions(dir.path(), folderWas));
    QVERIFY(QFile::setPermissions(path, fileWas));
    QCOMPARE(said, error);
    QCOMPARE(readFile(path), error.isEmpty() ? DefaultPage : QByteArray("mine"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("page.html")});
}

QTEST_GUILESS_MAIN(TestHtml5Page)
#include "tst_html5page.moc"
