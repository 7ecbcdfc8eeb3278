#include "core/colour/bodytag.h"
#include "core/html/css.h"
#include "core/html/html5page.h"
#include "gui/mainwindow/colorpanel.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/platform/widgets.h"
#include "fakeservices.h"
#include "files.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace colour;

namespace {

const QString HtmlFilter = QStringLiteral("HTML Document (*.html;*.htm)|*.html;*.htm");

struct Fixture
{
    QTemporaryDir dir;
    FakeServices services;
    Module1 module;
    frmHtml window{module, services};
    ColorPanel &panel = *window.panel;

    QString path(const char *name) const { return dir.filePath(QLatin1StringView(name)); }

    void setColour(int property, Rgb rgb)
    {
        panel.ColorProperty[property]->setChecked(true);
        panel.ScrollColor[Red]->setValue(rgb.red);
        panel.ScrollColor[Green]->setValue(rgb.green);
        panel.ScrollColor[Blue]->setValue(rgb.blue);
    }

    // The document state the user sees: what Save writes to, how, and the caption.
    QString documentState() const
    {
        return QStringLiteral("%1 | %2 | %3").arg(module.CurrentFile).arg(module.AppliedMode).arg(window.windowTitle());
    }

    // Everything that shows the colours: table, the shown property's boxes and bars, swatches, tag.
    QString colourState() const
    {
        QStringList parts;
        for (qint16 entry : module.ColorTable.entries)
            parts.append(QString::number(entry));
        parts.append(QString::number(module.CurrentProperty));
        for (int c = 0; c < ChannelCount; ++c)
            parts.append(panel.txtColor[c]->text() + QLatin1Char('/') + QString::number(panel.ScrollColor[c]->value()));
        parts.append(panel.Background->fillColor().name());
        for (const QLabel *label : {panel.lblText, panel.lblLink, panel.lblALink, panel.lblVLink})
            parts.append(label->palette().color(QPalette::WindowText).name() + QLatin1Char('/')
                         + label->palette().color(QPalette::Window).name());
        parts.append(window.txtImage->text());
        parts.append(window.txtAnswer->toPlainText());
        return parts.join(QLatin1Char(' '));
    }

    html::Html5Page pageFromWindow() const
    {
        html::Html5Page page;
        page.table = module.ColorTable;
        page.image = window.txtImage->text();
        page.title = window.txtTitle->text();
        page.footer = window.mnuEditMail->isChecked();
        page.mail = window.txtMail->text();
        page.major = 2;
        return page;
    }
};

} // namespace

// Copy as CSS, Export HTML5 Page and Read Colours From, driven through the main window.
class TestPageCommands : public QObject
{
    Q_OBJECT
private slots:
    void shortcutsReachCommands();
    void copyAsCss();
    void exportKeepsDocument_data();
    void exportKeepsDocument();
    void exportFailureIsReported();
    void readColoursLikeTheUser();
    void readFailuresChangeNothing_data();
    void readFailuresChangeNothing();
    void exportThenRead();
};

void TestPageCommands::shortcutsReachCommands()
{
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.window.txtTitle->setFocus();
    f.window.txtTitle->selectAll();
    QTest::keyClick(f.window.txtTitle, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.services.clipboard, QStringList{html::cssRules(defaultTable(), QString())});
    QTest::keyClick(f.window.txtTitle, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(f.services.fileDialogs.size(), 1);
    QCOMPARE(f.services.fileDialogs[0].save, false);
    QCOMPARE(f.services.fileDialogs[0].title, QStringLiteral("Read Colours From"));
    QVERIFY2(f.services.fileDialogs[0].filter.startsWith(HtmlFilter + QLatin1Char('|')),
             qPrintable(f.services.fileDialogs[0].filter));
    QVERIFY(f.services.messages.isEmpty());
}

void TestPageCommands::copyAsCss()
{
    Fixture f;
    f.setColour(Link, Rgb{0x12, 0xAB, 0x0F});
    f.window.txtImage->setText(QStringLiteral("say \"hi\\\".gif"));
    f.window.mnuEditCopyCss->trigger();
    QCOMPARE(f.services.clipboard.value(0),
             QStringLiteral("body { color: #000000; background-color: #FFFFFF; background-image: url(\"say \\\"hi\\\\\\\".gif\"); }\n"
                            "a:link { color: #12AB0F; }\n"
                            "a:visited { color: #0000FF; }\n"
                            "a:active { color: #FF0000; }\n"));
    // The tag is unchanged by copying its colours as rules.
    QCOMPARE(f.window.txtAnswer->toPlainText(), buildBodyTag(f.module.ColorTable, f.window.txtImage->text()));
}

void TestPageCommands::exportKeepsDocument_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("new document") << QString();
    QTest::newRow("saved header page") << QStringLiteral("SaveAs");
    QTest::newRow("applied page") << QStringLiteral("ApplyTo");
}

void TestPageCommands::exportKeepsDocument()
{
    QFETCH(QString, before);
    Fixture f;
    const QString document = f.path("doc.html");
    QVERIFY(writeFile(document, "<html><body>\r\n</html>\r\n"));
    f.services.fileAnswers.enqueue(document);
    if (before == QLatin1String("SaveAs"))
        f.window.mnuFileSaveAs_Click();
    else if (before == QLatin1String("ApplyTo"))
        f.window.mnuFileApplyTo_Click();
    f.services.fileAnswers.clear();
    const QByteArray documentBytes = readFile(document);
    f.setColour(colour::Background, Rgb{0x33, 0x66, 0x99});
    f.window.mnuEditMail->trigger();
    const QString state = f.documentState();
    const QString colours = f.colourState();

    const QString page = f.path("export.html");
    f.services.fileAnswers.enqueue(page);
    f.window.mnuFileExportHtml5->trigger();
    QCOMPARE(readFile(page), html::html5Page(f.pageFromWindow()));
    QVERIFY(readFile(page).contains("background-color: #336699;"));
    QVERIFY(readFile(page).contains("<footer>"));
    QCOMPARE(f.services.fileDialogs.constLast().save, true);
    QCOMPARE(f.services.fileDialogs.constLast().title, QStringLiteral("Export HTML5 Page"));
    QCOMPARE(f.services.fileDialogs.constLast().filter, HtmlFilter);
    QCOMPARE(f.documentState(), state);
    QCOMPARE(f.colourState(), colours);
    QCOMPARE(readFile(document), documentBytes);
    QVERIFY(f.services.messages.isEmpty());
}

void TestPageCommands::exportFailureIsReported()
{
    Fixture f;
    f.services.fileAnswers.enqueue(f.path("missing/export.html"));
    f.window.mnuFileExportHtml5_Click();
    QCOMPARE(f.services.messages.size(), 1);
    QCOMPARE(f.services.messages[0].title, QStringLiteral("Cannot Save File"));
    QCOMPARE(f.services.messages[0].icon, Services::Icon::Critical);
    QVERIFY(!f.services.messages[0].text.isEmpty());
    // Cancelling writes nothing and says nothing.
    f.window.mnuFileExportHtml5_Click();
    QCOMPARE(f.services.messages.size(), 1);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestPageCommands::readColoursLikeTheUser()
{
    Fixture f;
    const QString document = f.path("doc.html");
    f.services.fileAnswers.enqueue(document);
    f.window.mnuFileSaveAs_Click();
    f.panel.ColorProperty[Text]->setChecked(true);
    const QString state = f.documentState();

    const QString page = f.path("old.html");
    QVERIFY(writeFile(page, "<HTML><HEAD><TITLE>Old</TITLE></HEAD>\r\n"
                            "<BODY BGCOLOR=\"chucknorris\" TEXT=\"#abc\" LINK=Navy ALINK=\"\" BACKGROUND=\"bg&amp;1.gif\">\r\n"
                            "</BODY></HTML>\r\n"));
    const QByteArray pageBytes = readFile(page);
    f.services.fileAnswers.enqueue(page);
    f.window.mnuFileReadColours_Click();
    QVERIFY(f.services.messages.isEmpty());

    ColorTable expected = defaultTable();
    const std::array<std::pair<int, Rgb>, 3> set{{{colour::Background, {0xC0, 0, 0}}, {Text, {0xAA, 0xBB, 0xCC}}, {Link, {0, 0, 0x80}}}};
    for (const auto &[p, rgb] : set) {
        expected.at(p, Red) = rgb.red;
        expected.at(p, Green) = rgb.green;
        expected.at(p, Blue) = rgb.blue;
    }
    QCOMPARE(f.module.ColorTable, expected);
    QCOMPARE(f.window.txtImage->text(), QStringLiteral("bg&1.gif"));
    QCOMPARE(f.window.txtAnswer->toPlainText(), buildBodyTag(expected, QStringLiteral("bg&1.gif")));
    // The panel still shows the property it showed, now with its new colour.
    QVERIFY(f.panel.ColorProperty[Text]->isChecked());
    QCOMPARE(f.module.CurrentProperty, qint16(Text));
    for (int c = 0; c < ChannelCount; ++c) {
        QCOMPARE(f.panel.txtColor[c]->text(), QString::number(expected.at(Text, c)));
        QCOMPARE(f.panel.ScrollColor[c]->value(), int(expected.at(Text, c)));
    }
    QCOMPARE(f.panel.Background->fillColor(), QColor(0xC0, 0, 0));
    QCOMPARE(f.panel.lblText->palette().color(QPalette::Window), QColor(0xC0, 0, 0));
    QCOMPARE(f.panel.lblText->palette().color(QPalette::WindowText), QColor(0xAA, 0xBB, 0xCC));
    QCOMPARE(f.panel.lblLink->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
    QCOMPARE(f.panel.lblALink->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(f.panel.lblVLink->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(f.documentState(), state);
    QCOMPARE(readFile(page), pageBytes);
}

void TestPageCommands::readFailuresChangeNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Services::Icon>("icon");
    QTest::newRow("no BODY tag") << "plain.html" << "<BODY> Not Found" << "Error Reading File" << Services::Icon::Exclamation;
    QTest::newRow("missing file") << "missing.html" << "No such file or directory" << "Cannot Open File"
                                  << Services::Icon::Critical;
    QTest::newRow("a folder") << "folder" << "is a folder, not a file" << "Cannot Open File" << Services::Icon::Critical;
    QTest::newRow("cancelled") << "" << "" << "" << Services::Icon::None;
}

void TestPageCommands::readFailuresChangeNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(Services::Icon, icon);
    Fixture f;
    QVERIFY(writeFile(f.path("plain.html"), "<html><p>No colours <b>here</b></p></html>\n"));
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("folder")));
    f.setColour(VLink, Rgb{1, 2, 3});
    f.window.txtImage->setText(QStringLiteral("keep.gif"));
    const QString colours = f.colourState();
    const QString state = f.documentState();

    f.services.fileAnswers.enqueue(name.isEmpty() ? QString() : f.dir.filePath(name));
    f.window.mnuFileReadColours_Click();
    if (message.isEmpty()) {
        QVERIFY(f.services.messages.isEmpty());
    } else {
        QCOMPARE(f.services.messages.size(), 1);
        QVERIFY2(f.services.messages[0].text.contains(message), qPrintable(f.services.messages[0].text));
        QCOMPARE(f.services.messages[0].title, title);
        QCOMPARE(f.services.messages[0].icon, icon);
    }
    QCOMPARE(f.colourState(), colours);
    QCOMPARE(f.documentState(), state);
}

void TestPageCommands::exportThenRead()
{
    Fixture f;
    const std::array<Rgb, PropertyCount> colours{{{0x10, 0x20, 0x30}, {0xF0, 0xE0, 0xD0}, {0, 0x80, 0xFF}, {7, 8, 9}, {0xFE, 0, 1}}};
    for (int p = 0; p < PropertyCount; ++p)
        f.setColour(p, colours[p]);
    f.panel.ColorProperty[ALink]->setChecked(true);
    f.window.txtImage->setText(QStringLiteral("C:\\pics\\\"my\" bg.gif"));
    const QString before = f.colourState();

    const QString page = f.path("round.html");
    f.services.fileAnswers.enqueue(page);
    f.window.mnuFileExportHtml5_Click();
    f.window.mnuFileNew_Click();
    f.panel.ColorProperty[ALink]->setChecked(true);
    QVERIFY(f.colourState() != before);
    f.services.fileAnswers.enqueue(page);
    f.window.mnuFileReadColours_Click();
    QVERIFY(f.services.messages.isEmpty());
    QCOMPARE(f.colourState(), before);
}

QTEST_MAIN(TestPageCommands)
#include "tst_pagecommands.moc"
