#include "fakeservices.h"
#include "mainwindow/frmhtml.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray DefaultTag(R"(<BODY BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >)");

struct Fixture
{
    QTemporaryDir dir;
    FakeServices services;
    Module1 module;
    frmHtml window{module, services};

    QString path(const char *name) const { return dir.filePath(QLatin1StringView(name)); }
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

class TestFileCommands : public QObject
{
    Q_OBJECT
private slots:
    void headerPageFromWindow();
    void headerPageFailureIsReported();
    void applyMakesFileTheDocument();
    void applyPreviewKeepsDocument();
    void applyFailuresAreReported_data();
    void applyFailuresAreReported();
    void applyEmptyPathDoesNothing();
};

void TestFileCommands::headerPageFromWindow()
{
    Fixture f;
    f.window.mnuEditMail_Click();
    f.window.txtMail->setText(QStringLiteral("M"));
    f.window.txtTitle->setText(QStringLiteral("Home"));
    const QString page = f.path("page.html");
    f.window.WriteHeaderFile(page, true);
    const QList<QByteArray> lines = readFile(page).split('\n');
    QCOMPARE(lines.size(), 26); // 25 lines and what follows the last line end
    QCOMPARE(lines.at(4), QByteArray("<TITLE>Home</TITLE>\r"));
    QCOMPARE(lines.at(6), DefaultTag + '\r');
    const QByteArray link("<A HREF=\"https://tintwright.example.org/\">This is how a link will appear.</a>\r");
    QCOMPARE(lines.at(9), link);
    const QByteArray mail("<A HREF=\"MAILTO:M\">M</A>\r");
    QCOMPARE(lines.at(21), mail);
    QVERIFY(f.services.messages.isEmpty());
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Tintwright"));
    QVERIFY(f.module.CurrentFile.isEmpty());
}

void TestFileCommands::headerPageFailureIsReported()
{
    Fixture f;
    f.window.WriteHeaderFile(f.path("missing/page.html"), false);
    QCOMPARE(f.services.messages.size(), 1);
    QCOMPARE(f.services.messages[0].text, QStringLiteral("No such file or directory"));
    QCOMPARE(f.services.messages[0].title, QStringLiteral("Cannot Save File"));
    QCOMPARE(f.services.messages[0].icon, Services::Icon::Critical);
    f.window.WriteHeaderFile(f.path("page.html"), false);
    QCOMPARE(f.services.messages.size(), 1);
    QCOMPARE(readFile(f.path("page.html")).count('\n'), 12);
}

void TestFileCommands::applyMakesFileTheDocument()
{
    Fixture f;
    const QString page = f.path("page.html");
    QVERIFY(writeFile(page, "<html>\n<body>\n</html>\n"));
    f.window.ApplyBodyTag(page, false);
    QVERIFY(f.services.messages.isEmpty());
    QCOMPARE(readFile(page), "<html>\r\n" + DefaultTag + "\r\n</html>\r\n");
    QVERIFY(f.module.AppliedMode);
    QCOMPARE(f.module.CurrentFile, page);
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Tintwright - ") + page);
}

void TestFileCommands::applyPreviewKeepsDocument()
{
    Fixture f;
    const QString page = f.path("page.html");
    QVERIFY(writeFile(page, "<body>\n"));
    f.window.ApplyBodyTag(page, true);
    QCOMPARE(readFile(page), DefaultTag + "\r\n");
    QVERIFY(!f.module.AppliedMode);
    QVERIFY(f.module.CurrentFile.isEmpty());
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Tintwright"));
}

void TestFileCommands::applyFailuresAreReported_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Services::Icon>("icon");
    QTest::newRow("no tag") << QByteArray("<html></html>\n") << "<BODY> Not Found" << "Error Reading File" << Services::Icon::Exclamation;
    QTest::newRow("missing file") << QByteArray() << "No such file or directory" << "Cannot Open File" << Services::Icon::Critical;
}

void TestFileCommands::applyFailuresAreReported()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(Services::Icon, icon);
    Fixture f;
    const QString page = f.path("page.html");
    if (!content.isEmpty())
        QVERIFY(writeFile(page, content));
    f.window.ApplyBodyTag(page, false);
    QCOMPARE(f.services.messages.size(), 1);
    QCOMPARE(f.services.messages[0].text, text);
    QCOMPARE(f.services.messages[0].title, title);
    QCOMPARE(f.services.messages[0].icon, icon);
    QVERIFY(!f.module.AppliedMode);
    QVERIFY(f.module.CurrentFile.isEmpty());
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Tintwright"));
    if (!content.isEmpty())
        QCOMPARE(readFile(page), content);

    // Nothing was left open: the next file works.
    const QString other = f.path("other.html");
    QVERIFY(writeFile(other, "<BODY>"));
    f.window.ApplyBodyTag(other, false);
    QCOMPARE(f.services.messages.size(), 1);
    QCOMPARE(f.module.CurrentFile, other);
}

void TestFileCommands::applyEmptyPathDoesNothing()
{
    Fixture f;
    f.window.ApplyBodyTag(QString(), false);
    QVERIFY(f.services.messages.isEmpty());
    QVERIFY(!f.module.AppliedMode);
}

QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
