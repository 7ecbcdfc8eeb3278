#include "gui/mainwindow/colorpanel.h"
#include "files.h"
#include "fakeservices.h"
#include "gui/mainwindow/frmhtml.h"
#include "core/html/basehref.h"
#include "core/platform/filefilter.h"
#include "gui/platform/previewpage.h"

#include "defaulttag.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QPointer>
#include <QScrollBar>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray DefaultTag(DefaultTagText);

struct Fixture
{
    QTemporaryDir dir;
    FakeServices services;
    Module1 module;
    frmHtml window{module, services};

    QString path(const char *name) const { return dir.filePath(QLatin1StringView(name)); }

    // A command as the user gives it, a dialog's answer scripted ("" cancels).
    void command(const QString &name, const QString &answer = QString())
    {
        services.fileAnswers.enqueue(answer);
        if (name == QLatin1String("New"))
            window.mnuFileNew_Click();
        else if (name == QLatin1String("Save"))
            window.mnuFileSave_Click();
        else if (name == QLatin1String("SaveAs"))
            window.mnuFileSaveAs_Click();
        else if (name == QLatin1String("ApplyTo"))
            window.mnuFileApplyTo_Click();
        else if (name == QLatin1String("Preview"))
            window.mnuFilePreview_Click();
        else if (name == QLatin1String("Copy"))
            window.mnuEditCopy_Click();
        else if (name == QLatin1String("Email"))
            window.mnuEditMail_Click();
        else
            QFAIL(qPrintable(QStringLiteral("unknown command ") + name));
        // A command that asked nothing leaves its answer unused.
        services.fileAnswers.clear();
    }

    void setRed(int value) { window.panel->ScrollColor[0]->setValue(value); }
};



// The folder a preview folder was made in.
QString PreviewPageBase(const QString &page)
{
    return QFileInfo(QFileInfo(page).absolutePath()).absolutePath();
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
    void fileFilter();
    void stateTable_data();
    void stateTable();
    void saveAsNamesFileEvenWhenWritingFails();
    void saveAfterApplyNeverWritesHeaderPage();
    void saveAsInAppliedModeThenSave();
    void newAfterApplyThenSave();
    void newResetsButKeepsTitleAndFooter();
    void previewHeaderMode();
    void previewAppliedModeLeavesUserFileAlone();
    void previewAppliedModeWithMissingFile();
    void unloadDeletesPreviewPage();
    void copyPutsExactlyTheTag();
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
    QCOMPARE(readFile(page), "<html>\n" + DefaultTag + "\n</html>\n"); // the page's own line ends
    QVERIFY(f.module.AppliedMode);
    QCOMPARE(f.module.CurrentFile, page);
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Tintwright - ") + page);
}

void TestFileCommands::applyPreviewKeepsDocument()
{
    Fixture f;
    // A preview page is made from the document's page, which stays as it is.
    const QString user = f.path("user.html");
    const QString page = f.path("preview.html");
    QVERIFY(writeFile(user, "<body>\n"));
    f.module.CurrentFile = user;
    f.window.ApplyBodyTag(page, true);
    QCOMPARE(readFile(page), DefaultTag + "\n");
    QCOMPARE(readFile(user), QByteArray("<body>\n"));
    QVERIFY(!f.module.AppliedMode);
    QCOMPARE(f.module.CurrentFile, user);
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

void TestFileCommands::fileFilter()
{
    QCOMPARE(qtFileFilter(QStringLiteral("Text File (*.txt) |*.txt | HTML Document (*.html;*.htm) |*.htm;*.html| All Files (*.*) | *.*")),
             QStringLiteral("Text File (*.txt);;HTML Document (*.htm *.html);;All Files (*)"));
    Fixture f;
    f.command(QStringLiteral("SaveAs"));
    f.command(QStringLiteral("ApplyTo"));
    QCOMPARE(f.services.fileDialogs.size(), 2);
    QCOMPARE(f.services.fileDialogs[0].save, true);
    QCOMPARE(f.services.fileDialogs[0].title, QStringLiteral("Save HTML Header File As.."));
    QCOMPARE(f.services.fileDialogs[1].save, false);
    QCOMPARE(f.services.fileDialogs[1].title, QStringLiteral("Apply BODY Settings To.."));
    for (const auto &dialog : f.services.fileDialogs)
        QCOMPARE(dialog.filter,
                 QStringLiteral("Text File (*.txt) |*.txt | HTML Document (*.html;*.htm) |*.htm;*.html| All Files (*.*) | *.*"));
}

// Rows: the state to start from, a command with its dialog's answer, and the state after it.
// States: "unnamed", "header P", "applied P"; P and Q are files in the test's folder. Q is an
// existing page with a BODY tag; "bad" is one without.
void TestFileCommands::stateTable_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("messages");

    const QStringList starts{"unnamed", "header P", "applied P"};
    for (const QString &start : starts) {
        auto row = [&start](const char *what, const char *command, const char *answer, const QString &to, int messages = 0) {
            QTest::addRow("%s: %s", qPrintable(start), what) << start << command << answer << to << messages;
        };
        row("New", "New", "", QStringLiteral("unnamed"));
        row("Save As Q", "SaveAs", "Q", start == QLatin1String("applied P") ? QStringLiteral("applied Q") : QStringLiteral("header Q"));
        row("Save As cancelled", "SaveAs", "", start);
        row("Apply To Q", "ApplyTo", "Q", QStringLiteral("applied Q"));
        row("Apply To cancelled", "ApplyTo", "", start);
        row("Apply To page without tag", "ApplyTo", "bad", start, 1);
        row("Preview", "Preview", "", start);
        row("Copy", "Copy", "", start);
        row("Email Footer", "Email", "", start);
        row("Save", "Save", "Q", start == QLatin1String("unnamed") ? QStringLiteral("header Q") : start);
    }
    QTest::addRow("unnamed: Save cancelled") << "unnamed" << "Save" << "" << "unnamed" << 0;
}

void TestFileCommands::stateTable()
{
    QFETCH(QString, from);
    QFETCH(QString, command);
    QFETCH(QString, answer);
    QFETCH(QString, to);
    QFETCH(int, messages);
    Fixture f;
    const QByteArray page("<html>\n<body>\ntext\n</html>\n");
    for (const char *name : {"P", "Q"})
        QVERIFY(writeFile(f.path(name), page));
    QVERIFY(writeFile(f.path("bad"), "<html></html>\n"));
    if (from == QLatin1String("header P"))
        f.command(QStringLiteral("SaveAs"), f.path("P"));
    else if (from == QLatin1String("applied P"))
        f.command(QStringLiteral("ApplyTo"), f.path("P"));
    QVERIFY(f.services.messages.isEmpty());
    f.setRed(16); // so that a file written now differs from one written before

    f.command(command, answer.isEmpty() ? QString() : f.path(qPrintable(answer)));

    const bool named = to != QLatin1String("unnamed");
    const QString file = named ? f.path(qPrintable(to.section(QLatin1Char(' '), 1))) : QString();
    QCOMPARE(f.module.CurrentFile, file);
    QCOMPARE(f.module.AppliedMode, to.startsWith(QLatin1String("applied")));
    QCOMPARE(f.window.windowTitle(), named ? QStringLiteral("Tintwright - ") + file : QStringLiteral("Tintwright"));
    QCOMPARE(f.services.messages.size(), messages);

    // What the command wrote: a header page, the tag put into a page, or nothing.
    const QByteArray tag = f.window.txtAnswer->toPlainText().toLatin1();
    const bool wroteHeader = (command == QLatin1String("SaveAs") && !answer.isEmpty())
        || (command == QLatin1String("Save") && (from != QLatin1String("applied P")) && !(from == QLatin1String("unnamed") && answer.isEmpty()));
    const bool applied = (command == QLatin1String("ApplyTo") && answer == QLatin1String("Q"))
        || (command == QLatin1String("Save") && from == QLatin1String("applied P"));
    if (wroteHeader) {
        const QByteArray written = readFile(file);
        QCOMPARE(written.count('\n'), 12);
        QVERIFY(written.contains("\r\n" + tag + "\r\n"));
    } else if (applied) {
        QCOMPARE(readFile(file), "<html>\n" + tag + "\ntext\n</html>\n");
    }
    if (!applied && !wroteHeader && from != QLatin1String("applied P"))
        QCOMPARE(readFile(f.path("Q")), page);
    QCOMPARE(readFile(f.path("bad")), QByteArray("<html></html>\n"));
}

void TestFileCommands::saveAsNamesFileEvenWhenWritingFails()
{
    Fixture f;
    const QString missing = f.path("missing/page.html");
    f.command(QStringLiteral("SaveAs"), missing);
    QCOMPARE(f.services.messages.size(), 1);
    QCOMPARE(f.services.messages[0].title, QStringLiteral("Cannot Save File"));
    QCOMPARE(f.module.CurrentFile, missing);
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Tintwright - ") + missing);
    QVERIFY(!f.module.AppliedMode);
    // Save then tries the same file again, without asking.
    f.command(QStringLiteral("Save"));
    QCOMPARE(f.services.messages.size(), 2);
    QCOMPARE(f.services.fileDialogs.size(), 1);
}

void TestFileCommands::saveAfterApplyNeverWritesHeaderPage()
{
    Fixture f;
    const QString page = f.path("page.html");
    QVERIFY(writeFile(page, "<p>intro</p>\n<body bgcolor=red>\n<p>x</p>\n"));
    f.command(QStringLiteral("ApplyTo"), page);
    for (int red : {1, 2, 3}) {
        f.setRed(red);
        f.command(QStringLiteral("Save"));
        QCOMPARE(readFile(page), "<p>intro</p>\n" + f.window.txtAnswer->toPlainText().toLatin1() + "\n<p>x</p>\n");
    }
    QVERIFY(f.services.fileDialogs.size() == 1);
}

void TestFileCommands::saveAsInAppliedModeThenSave()
{
    Fixture f;
    QVERIFY(writeFile(f.path("page.html"), "<body>\n"));
    f.command(QStringLiteral("ApplyTo"), f.path("page.html"));
    f.command(QStringLiteral("SaveAs"), f.path("new.html"));
    const QByteArray header = readFile(f.path("new.html"));
    QCOMPARE(header.count('\n'), 12);
    f.setRed(0);
    f.command(QStringLiteral("Save"));
    // The tag was put into the header page; its other lines stayed.
    QByteArray expected = header;
    expected.replace(QByteArray("BGCOLOR=\"#FFFFFF\""), QByteArray("BGCOLOR=\"#00FFFF\""));
    QCOMPARE(readFile(f.path("new.html")), expected);
    QVERIFY(f.module.AppliedMode);
}

void TestFileCommands::newAfterApplyThenSave()
{
    Fixture f;
    QVERIFY(writeFile(f.path("page.html"), "<body>\n"));
    f.command(QStringLiteral("ApplyTo"), f.path("page.html"));
    f.command(QStringLiteral("New"));
    f.command(QStringLiteral("Save"), f.path("header.html"));
    QCOMPARE(f.services.fileDialogs.last().title, QStringLiteral("Save HTML Header File As.."));
    QCOMPARE(readFile(f.path("header.html")).count('\n'), 12);
    f.setRed(9);
    f.command(QStringLiteral("Save"));
    QCOMPARE(f.services.fileDialogs.size(), 2);
    QVERIFY(readFile(f.path("header.html")).contains("BGCOLOR=\"#09FFFF\""));
    QCOMPARE(readFile(f.path("page.html")), QByteArray(R"(<BODY BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >)") + "\n");
    f.command(QStringLiteral("Preview"));
    // The sample page, and a BASE line for the header page's folder.
    QCOMPARE(readFile(f.window.previewPagePath()).count('\n'), 20);
}

void TestFileCommands::newResetsButKeepsTitleAndFooter()
{
    Fixture f;
    QVERIFY(writeFile(f.path("page.html"), "<body>\n"));
    f.command(QStringLiteral("ApplyTo"), f.path("page.html"));
    f.window.txtTitle->setText(QStringLiteral("My page"));
    f.window.txtImage->setText(QStringLiteral("bg.gif"));
    f.window.txtMail->setText(QStringLiteral("me@example.org"));
    f.setRed(3);
    f.command(QStringLiteral("New"));
    QCOMPARE(f.window.txtMail->text(), QStringLiteral("you@example.com")); // also while disabled
    QVERIFY(!f.window.txtMail->isEnabled());
    QCOMPARE(f.window.txtImage->text(), QString());
    QCOMPARE(f.window.txtTitle->text(), QStringLiteral("My page"));
    QCOMPARE(f.window.txtAnswer->toPlainText().toLatin1(), DefaultTag);
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Tintwright"));
    QVERIFY(f.module.CurrentFile.isEmpty());
    QVERIFY(!f.module.AppliedMode);

    f.command(QStringLiteral("Email"));
    f.window.panel->chkLock->setChecked(true);
    f.command(QStringLiteral("New"));
    QVERIFY(f.window.mnuEditMail->isChecked());
    QVERIFY(f.window.txtMail->isEnabled());
    QVERIFY(f.window.panel->chkLock->isChecked());
}

void TestFileCommands::previewHeaderMode()
{
    Fixture f;
    f.command(QStringLiteral("Preview"));
    const QString page = f.window.previewPagePath();
    QCOMPARE(f.services.openedUrls, QList<QUrl>{QUrl::fromLocalFile(page)});
    QCOMPARE(readFile(page).count('\n'), 19);
    QVERIFY(f.window.isEnabled());
    QVERIFY(PreviewPage::baseFolders().contains(PreviewPageBase(page)));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(QFileInfo(page).absolutePath()).permissions() & others, QFile::Permissions());
    // One name for the whole run.
    f.setRed(1);
    f.command(QStringLiteral("Preview"));
    QCOMPARE(f.window.previewPagePath(), page);
    QCOMPARE(f.services.openedUrls.size(), 2);
    QVERIFY(readFile(page).contains("BGCOLOR=\"#01FFFF\""));
}

void TestFileCommands::previewAppliedModeLeavesUserFileAlone()
{
    Fixture f;
    const QString user = f.path("page.html");
    QVERIFY(writeFile(user, "<p>a</p>\n<body>\n"));
    f.command(QStringLiteral("ApplyTo"), user);
    const QByteArray before = readFile(user);
    QVERIFY(QFile::setPermissions(user, QFile::ReadOwner | QFile::ReadGroup));
    f.setRed(2);
    f.command(QStringLiteral("Preview"));
    QVERIFY(f.services.messages.isEmpty());
    QCOMPARE(readFile(user), before);
    const QByteArray previewed = readFile(f.window.previewPagePath());
    QCOMPARE(previewed, html::baseTag(f.dir.path()).toLatin1() + "\n<p>a</p>\n" + f.window.txtAnswer->toPlainText().toLatin1() + "\n");
    QCOMPARE(f.module.CurrentFile, user);
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Tintwright - ") + user);
    QCOMPARE(f.services.openedUrls.size(), 1);
}

void TestFileCommands::previewAppliedModeWithMissingFile()
{
    Fixture f;
    const QString user = f.path("page.html");
    QVERIFY(writeFile(user, "<body>\n"));
    f.command(QStringLiteral("ApplyTo"), user);
    QVERIFY(QFile::remove(user));
    f.command(QStringLiteral("Preview"));
    // The page is gone: the replacement says so, and the browser is asked all the same.
    QCOMPARE(f.services.messages.size(), 1);
    QCOMPARE(f.services.messages[0].title, QStringLiteral("Cannot Open File"));
    QCOMPARE(f.services.openedUrls.size(), 1);
    QVERIFY(f.window.isEnabled());
}

void TestFileCommands::unloadDeletesPreviewPage()
{
    FakeServices services;
    Module1 module;
    QPointer<frmHtml> window = new frmHtml(module, services);
    window->mnuFilePreview_Click();
    const QString page = window->previewPagePath();
    QVERIFY(QFile::exists(page));
    window->show();
    window->mnufileExit_Click();
    QVERIFY(!QFile::exists(page));
    QVERIFY(!QFileInfo::exists(QFileInfo(page).absolutePath()));
    QTRY_VERIFY(!window);
}

void TestFileCommands::copyPutsExactlyTheTag()
{
    Fixture f;
    f.window.txtImage->setText(QStringLiteral("a b.gif"));
    f.command(QStringLiteral("Copy"));
    QCOMPARE(f.services.clipboard, QStringList{f.window.txtAnswer->toPlainText()});
    QVERIFY(f.services.clipboard[0].startsWith(QStringLiteral("<BODY BACKGROUND=\"a b.gif\" BGCOLOR=")));
}

QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
