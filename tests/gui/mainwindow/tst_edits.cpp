#include "defaulttag.h"
#include "fakeservices.h"
#include "files.h"
#include "gui/mainwindow/colorpanel.h"
#include "gui/mainwindow/frmhtml.h"
#include "core/colour/bodytag.h"
#include "core/colour/readability.h"
#include "core/html/pagecolours.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

using namespace colour;

namespace {

const QByteArray Page("<html>\r\n<body bgcolor=red>\r\nhello\r\n</body>\r\n");

struct Fixture
{
    QTemporaryDir dir;
    FakeServices services;
    Module1 module;
    frmHtml window{module, services};
    ColorPanel &panel = *window.panel;

    Fixture()
    {
        window.show();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("main window not active");
    }
    QString path(const char *name) const { return dir.filePath(QLatin1StringView(name)); }
    // What the user sees of the colours: the table, the bars, the boxes, the tag, the lock.
    QString shown() const
    {
        QString text = window.txtAnswer->toPlainText() + u'|' + QString::number(module.CurrentProperty);
        for (int c = 0; c < ChannelCount; ++c)
            text += u'|' + panel.txtColor[c]->text() + u'/' + QString::number(panel.ScrollColor[c]->value());
        return text + (panel.chkLock->isChecked() ? QStringLiteral("|locked|") : QStringLiteral("|free|")) + window.txtImage->text();
    }
    // Ends one user action: what the event loop runs next is a new step.
    static void nextAction() { QCoreApplication::processEvents(); }
};

} // namespace

class TestEdits : public QObject
{
    Q_OBJECT
private slots:
    void menuItems();
    void editsUndoneAndRedone_data();
    void editsUndoneAndRedone();
    void dragIsOneStep();
    void undoKeyInTextBoxIsTheBoxs();
    void readColoursWithLock_data();
    void readColoursWithLock();
};

void TestEdits::menuItems()
{
    Fixture f;
    QCOMPARE(f.window.mnuEditUndo->text(), "&Undo");
    QCOMPARE(f.window.mnuEditUndo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(f.window.mnuEditRedo->text(), "&Redo");
    QCOMPARE(f.window.mnuEditRedo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // Loading the window is nothing to undo.
    QVERIFY(!f.window.mnuEditUndo->isEnabled());
    QVERIFY(!f.window.mnuEditRedo->isEnabled());
    QVERIFY(!f.window.mnuEditUndoApply->isEnabled());
}

void TestEdits::editsUndoneAndRedone_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("bar") << "bar";
    QTest::newRow("box") << "box";
    QTest::newRow("colour dialog") << "dialog";
    QTest::newRow("image name") << "image";
    QTest::newRow("lock") << "lock";
    QTest::newRow("another property's bar") << "other property";
}

void TestEdits::editsUndoneAndRedone()
{
    QFETCH(QString, edit);
    Fixture f;
    // A first step, so that the one under test is undone alone.
    f.panel.ScrollColor[Green]->setValue(200);
    Fixture::nextAction();
    const QString before = f.shown();
    const ColorTable tableBefore = f.module.ColorTable;

    if (edit == "bar") {
        f.panel.ScrollColor[Red]->setValue(17);
    } else if (edit == "box") {
        f.panel.txtColor[Blue]->setFocus();
        f.panel.txtColor[Blue]->selectAll();
        QTest::keyClicks(f.panel.txtColor[Blue], "99");
        f.window.panel->ScrollColor[Red]->setFocus();
    } else if (edit == "dialog") {
        f.services.colorAnswers.enqueue(0x123456);
        f.panel.cmdColors->click();
    } else if (edit == "image") {
        f.window.txtImage->setText("back.gif");
    } else if (edit == "lock") {
        f.panel.chkLock->setChecked(true);
    } else {
        f.panel.ColorProperty[Link]->setChecked(true);
        f.panel.ScrollColor[Blue]->setValue(3);
    }
    Fixture::nextAction();
    const QString after = f.shown();
    const ColorTable tableAfter = f.module.ColorTable;
    QVERIFY(after != before);

    f.window.panel->ScrollColor[Red]->setFocus();
    QTest::keyClick(&f.window, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.module.ColorTable, tableBefore);
    if (edit != "other property")
        QCOMPARE(f.shown(), before);
    QTest::keyClick(&f.window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.module.ColorTable, tableAfter);
    QCOMPARE(f.shown(), after);
}

void TestEdits::dragIsOneStep()
{
    Fixture f;
    const QString before = f.shown();
    QScrollBar *bar = f.panel.ScrollColor[Red];
    bar->setSliderDown(true);
    for (int v : {10, 40, 90, 160}) {
        bar->setSliderPosition(v);
        Fixture::nextAction();
    }
    bar->setSliderDown(false);
    Fixture::nextAction();
    QCOMPARE(f.module.ColorTable.at(colour::Background, Red), 160);
    QCOMPARE(f.window.edits->count(), 1);
    f.window.mnuEditUndo->trigger();
    QCOMPARE(f.shown(), before);
    QVERIFY(!f.window.mnuEditUndo->isEnabled());
}

void TestEdits::undoKeyInTextBoxIsTheBoxs()
{
    Fixture f;
    const QString page = f.path("page.html");
    QVERIFY(writeFile(page, Page));
    f.services.fileListAnswers.enqueue({page});
    f.window.mnuFileApplyTo_Click();
    const QByteArray applied = readFile(page);
    QVERIFY(applied != Page);
    QVERIFY(f.window.mnuEditUndoApply->isEnabled());
    f.panel.ScrollColor[Red]->setValue(5);
    Fixture::nextAction();

    f.window.txtTitle->setFocus();
    f.window.txtTitle->selectAll();
    QTest::keyClicks(f.window.txtTitle, "My page");
    QTest::keyClick(f.window.txtTitle, Qt::Key_Z, Qt::ControlModifier);
    // The box undid its typing; the page and the colours are left alone.
    QCOMPARE(f.window.txtTitle->text(), "Enter your title here");
    QCOMPARE(readFile(page), applied);
    QCOMPARE(f.module.ColorTable.at(colour::Background, Red), 5);
    QVERIFY(f.services.questions.isEmpty());
}

void TestEdits::readColoursWithLock_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("unlocked");
    QTest::newRow("colours") << QByteArray("<body bgcolor=\"#C00000\" text=\"#FFFF00\" link=\"#00FF00\">") << true;
    QTest::newRow("greys only") << QByteArray("<body bgcolor=\"#101010\" text=\"#EEEEEE\">") << false;
}

void TestEdits::readColoursWithLock()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, unlocked);
    Fixture f;
    f.panel.chkLock->setChecked(true);
    Fixture::nextAction();
    const ColorTable locked = f.module.ColorTable;
    const QString page = f.path("old.html");
    QVERIFY(writeFile(page, "<html>" + body + "</body></html>"));
    f.services.fileAnswers.enqueue(page);
    f.window.mnuFileReadColours_Click();
    QVERIFY(f.services.messages.isEmpty());

    QString error;
    const std::optional<html::PageColours> expected = html::readPageColours(page, &error);
    QVERIFY(expected);
    for (int p = 0; p < PropertyCount; ++p)
        if (expected->colours[p])
            QCOMPARE(colourOf(f.module.ColorTable, p), *expected->colours[p]);
    QCOMPARE(f.panel.chkLock->isChecked(), !unlocked);
    QCOMPARE(f.window.statusBar()->currentMessage().contains("Lock RGB Controls is now off"), unlocked);

    // Reading is one step, the lock included.
    Fixture::nextAction();
    f.window.mnuEditUndo->trigger();
    QCOMPARE(f.module.ColorTable, locked);
    QVERIFY(f.panel.chkLock->isChecked());
}

QTEST_MAIN(TestEdits)
#include "tst_edits.moc"
