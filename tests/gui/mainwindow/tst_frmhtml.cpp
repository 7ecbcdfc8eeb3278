#include "core/colour/contrast.h"
#include "gui/mainwindow/colorpanel.h"
#include "fakeservices.h"
#include "layoutcheck.h"
#include "gui/mainwindow/frmhtml.h"
#include "core/platform/twips.h"

#include "defaulttag.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

const QString DefaultTag = QString::fromLatin1(DefaultTagText);

QString caption(const QWidget *widget)
{
    if (auto *box = qobject_cast<const QGroupBox *>(widget))
        return box->title();
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
        return edit->toPlainText();
    return widget->property("text").toString();
}

struct Fixture
{
    FakeServices services;
    Module1 module;
    frmHtml window{module, services};
};

} // namespace

class TestFrmHtml : public QObject
{
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void windowIsFixed();
    void labelColours();
    void menus_data();
    void menus();
    void toolbar_data();
    void toolbar();
    void toolbarDispatch_data();
    void toolbarDispatch();
    void toolbarClickRunsHandler();
    void tabOrder();
    void ctrlCCopiesTagNotSelection();
    void emailFooterStaysInStep();
    void typingImageNameRebuildsTag();
};

void TestFrmHtml::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    auto row = [](const char *name, int l, int t, int w, int h, const QString &caption = {}) {
        QTest::newRow(name) << QString::fromLatin1(name) << twips::rect(l, t, w, h) << caption;
    };
    row("Frame1", 120, 840, 1932, 1692, QStringLiteral("Color Property"));
    row("ColorProperty0", 240, 360, 1332, 252, QStringLiteral("BackGround"));
    row("ColorProperty1", 240, 600, 1332, 252, QStringLiteral("Text Color"));
    row("ColorProperty2", 240, 840, 1332, 252, QStringLiteral("Link Colors"));
    row("ColorProperty3", 240, 1080, 1572, 252, QStringLiteral("Active Link Color"));
    row("ColorProperty4", 240, 1320, 1572, 252, QStringLiteral("Visited Link Color"));
    row("Label1", 2160, 984, 492, 252, QStringLiteral("Red"));
    row("Label2", 2160, 1452, 492, 252, QStringLiteral("Green"));
    row("Label3", 2160, 1932, 492, 252, QStringLiteral("Blue"));
    row("ScrollColor0", 2760, 960, 2772, 252);
    row("ScrollColor1", 2760, 1440, 2772, 252);
    row("ScrollColor2", 2760, 1920, 2772, 252);
    row("txtColor0", 5640, 948, 492, 288, QStringLiteral("255"));
    row("txtColor1", 5640, 1428, 492, 288, QStringLiteral("255"));
    row("txtColor2", 5640, 1908, 492, 288, QStringLiteral("255"));
    row("cmdColors", 4800, 2256, 1308, 300, QStringLiteral("Pick &Color"));
    row("chkLock", 2760, 2280, 1860, 252, QStringLiteral("Lock RGB Controls"));
    row("Frame2", 120, 2640, 1932, 1188, QStringLiteral("Background:"));
    row("Label4", 144, 240, 1692, 252, QStringLiteral("File name:"));
    row("txtImage", 120, 480, 1692, 288, QString());
    row("cmdBrowse", 528, 3456, 1164, 300, QStringLiteral("&Browse"));
    row("Background", 2160, 2640, 3972, 1212);
    row("lblText", 2400, 2760, 2292, 252, QStringLiteral("Text Color"));
    row("lblLink", 2400, 3000, 1932, 252, QStringLiteral("Link Color"));
    row("lblALink", 2400, 3240, 2292, 252, QStringLiteral("Active Link Color"));
    row("lblVLink", 2400, 3480, 1692, 252, QStringLiteral("Visited Link Color"));
    row("Frame3", 96, 3936, 6012, 876, QStringLiteral("Title and Footer Properties"));
    row("Label6", 192, 240, 492, 252, QStringLiteral("Title:"));
    row("Label7", 2928, 240, 876, 252, QStringLiteral("Email: "));
    row("txtTitle", 240, 4416, 2508, 288, QStringLiteral("Enter your title here"));
    row("txtMail", 2976, 4416, 2940, 288, QStringLiteral("you@example.com"));
    row("Label5", 240, 4896, 828, 204, QStringLiteral("Body Tag:"));
    row("txtAnswer", 144, 5136, 6012, 492, DefaultTag);
}

void TestFrmHtml::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    Fixture f;
    auto *widget = f.window.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), place);
    QCOMPARE(::caption(widget), caption);
}

void TestFrmHtml::windowIsFixed()
{
    Fixture f;
    frmHtml &w = f.window;
    QCOMPARE(w.client->size(), QSize(418, 384));
    {
        const QStringList cut = cutTexts(&w);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }
    QCOMPARE(w.windowTitle(), QStringLiteral("Tintwright"));
    QCOMPARE(w.Toolbar1->geometry(), QRect(0, 0, 418, 58));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QCOMPARE(w.centralWidget()->geometry().top(), w.menuBar()->geometry().bottom() + 1);
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!w.txtMail->isEnabled());
    QVERIFY(w.txtAnswer->isReadOnly());
    QCOMPARE(w.panel->txtColor[0]->maxLength(), 3);
    QCOMPARE(w.panel->ScrollColor[1]->maximum(), 255);
    QCOMPARE(w.panel->ScrollColor[1]->pageStep(), 25);
    QVERIFY(!w.panel->chkLock->isChecked());
}

colour::Rgb rgbOf(const QColor &c)
{
    return {qint16(c.red()), qint16(c.green()), qint16(c.blue())};
}

void TestFrmHtml::labelColours()
{
    Fixture f;
    const ColorPanel &p = *f.window.panel;
    // Red, green and blue, as dark or light as the window's background needs to read them.
    const QColor window = f.window.client->palette().color(QPalette::Window);
    const std::array<std::pair<QLabel *, QColor>, 3> labels{{{p.Label1, QColor(255, 0, 0)}, {p.Label2, QColor(0, 128, 0)}, {p.Label3, QColor(0, 0, 255)}}};
    for (const auto &[label, hue] : labels) {
        const QColor shown = label->palette().color(QPalette::WindowText);
        QVERIFY2(colour::contrastRatio(rgbOf(shown), rgbOf(window)) >= 4.5, qPrintable(label->text()));
        QVERIFY(colour::hueDifference(colour::toOkLch(rgbOf(shown)).h, colour::toOkLch(rgbOf(hue)).h) <= 2.0);
    }
    QVERIFY(p.lblLink->font().underline());
    QVERIFY(p.lblALink->font().underline());
    QVERIFY(p.lblVLink->font().underline());
    QVERIFY(!p.lblText->font().underline());
}

void TestFrmHtml::menus_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("shortcut");
    auto row = [](const char *name, const char *text, QKeySequence shortcut = {}) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(text) << shortcut;
    };
    row("mnuFileNew", "&New", QKeySequence(Qt::CTRL | Qt::Key_N));
    row("mnuFileSave", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S));
    row("mnuFileSaveAs", "Save &As");
    row("mnuFileApplyTo", "Apply &To");
    row("mnuFileReadColours", "&Read Colours From..", QKeySequence(Qt::CTRL | Qt::Key_O));
    row("mnuFileExportHtml5", "&Export HTML5 Page..");
    row("mnuFilePreview", "&Preview", QKeySequence(Qt::CTRL | Qt::Key_P));
    row("mnufileExit", "E&xit");
    row("mnuEditCopy", "Copy &Body Tag", QKeySequence(Qt::CTRL | Qt::Key_C));
    row("mnuEditCopyCss", "Copy as &CSS", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    row("mnuEditBackground", "Select &Background", QKeySequence(Qt::CTRL | Qt::Key_B));
    row("mnuEditMail", "Email Footer", QKeySequence(Qt::CTRL | Qt::Key_E));
    row("mnuEditReadability", "Check &Readability", QKeySequence(Qt::CTRL | Qt::Key_R));
    row("mnuAboutSplash", "&Splash Screen");
    row("mnuAboutAbout", "&About", QKeySequence(Qt::CTRL | Qt::Key_A));
    row("mnuAboutUpdates", "&Check for Updates");
}

void TestFrmHtml::menus()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QKeySequence, shortcut);
    Fixture f;
    auto *action = f.window.findChild<QAction *>(name);
    QVERIFY(action);
    QCOMPARE(action->text(), text);
    QCOMPARE(action->shortcut(), shortcut);
    QVERIFY(action->isEnabled());
    QVERIFY(action->isVisible());
}

void TestFrmHtml::toolbar_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<bool>("checkable");
    QTest::newRow("1 Save") << 1 << "Save" << "Save HTML header file" << false;
    QTest::newRow("2 Apply") << 2 << "Apply" << "Apply Settings to an HTML File." << false;
    QTest::newRow("4 Copy") << 4 << "Copy" << "Copy BODY tag to clipboard" << false;
    QTest::newRow("6 Email") << 6 << "Email" << "Enable email footer" << true;
    QTest::newRow("7 Back") << 7 << "Back" << "Select a background for your page" << false;
    QTest::newRow("9 Preview") << 9 << "Preview" << "Preview current settings" << false;
    QTest::newRow("10 About") << 10 << "About" << "About us" << false;
}

void TestFrmHtml::toolbar()
{
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(QString, tooltip);
    QFETCH(bool, checkable);
    Fixture f;
    QAction *button = f.window.toolbarButtons[index];
    QVERIFY(button && !button->isSeparator());
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->toolTip(), tooltip);
    QCOMPARE(button->isCheckable(), checkable);
    QVERIFY(!button->isChecked());
    QVERIFY(!button->icon().isNull());
    QCOMPARE(f.window.Toolbar1->widgetForAction(button)->size(), QSize(45, 52));
    // Ten places in order, the separators among them.
    QCOMPARE(f.window.Toolbar1->actions().size(), 10);
    QCOMPARE(f.window.Toolbar1->actions().at(index - 1), button);
    for (int separator : {3, 5, 8})
        QVERIFY(f.window.toolbarButtons[separator]->isSeparator());
}

void TestFrmHtml::toolbarDispatch_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<frmHtml::Handler>("handler");
    QTest::newRow("1") << 1 << frmHtml::Handler(&frmHtml::mnuFileSave_Click);
    QTest::newRow("2") << 2 << frmHtml::Handler(&frmHtml::mnuFileApplyTo_Click);
    QTest::newRow("3 separator") << 3 << frmHtml::Handler();
    QTest::newRow("4") << 4 << frmHtml::Handler(&frmHtml::mnuEditCopy_Click);
    QTest::newRow("5 separator") << 5 << frmHtml::Handler();
    QTest::newRow("6") << 6 << frmHtml::Handler(&frmHtml::mnuEditMail_Click);
    QTest::newRow("7") << 7 << frmHtml::Handler(&frmHtml::mnuEditBackground_Click);
    QTest::newRow("8 separator") << 8 << frmHtml::Handler();
    QTest::newRow("9") << 9 << frmHtml::Handler(&frmHtml::mnuFilePreview_Click);
    QTest::newRow("10") << 10 << frmHtml::Handler(&frmHtml::mnuAboutAbout_Click);
    QTest::newRow("0 none") << 0 << frmHtml::Handler();
    QTest::newRow("11 none") << 11 << frmHtml::Handler();
}

void TestFrmHtml::toolbarDispatch()
{
    QFETCH(int, index);
    QFETCH(frmHtml::Handler, handler);
    QVERIFY(frmHtml::toolbarHandler(index) == handler);
}

void TestFrmHtml::toolbarClickRunsHandler()
{
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QTest::mouseClick(f.window.Toolbar1->widgetForAction(f.window.toolbarButtons[4]), Qt::LeftButton);
    QCOMPARE(f.services.clipboard, QStringList{DefaultTag});
}

void TestFrmHtml::tabOrder()
{
    Fixture f;
    frmHtml &w = f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), w.panel->ColorProperty[0]);

    auto visit = [&w](int steps) {
        QStringList names;
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            names << QApplication::focusWidget()->objectName();
        }
        return names;
    };
    const QStringList withoutMail{"ScrollColor0", "txtColor0", "ScrollColor1", "txtColor1", "ScrollColor2", "txtColor2",
                                  "cmdColors", "chkLock", "txtImage", "cmdBrowse", "txtTitle", "txtAnswer", "ColorProperty0"};
    QCOMPARE(visit(withoutMail.size()), withoutMail);

    w.mnuEditMail_Click();
    w.panel->ColorProperty[2]->setChecked(true);
    w.panel->ColorProperty[2]->setFocus();
    QStringList withMail = withoutMail;
    withMail.insert(withMail.indexOf(QStringLiteral("txtAnswer")), QStringLiteral("txtMail"));
    withMail.last() = QStringLiteral("ColorProperty2");
    QCOMPARE(visit(withMail.size()), withMail);
}

void TestFrmHtml::ctrlCCopiesTagNotSelection()
{
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.window.txtTitle->setFocus();
    f.window.txtTitle->selectAll();
    QTest::keyClick(f.window.txtTitle, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(f.services.clipboard, QStringList{DefaultTag});
    // The other shortcuts also reach the window from a text box (Ctrl+E is end-of-line there).
    QTest::keyClick(f.window.txtTitle, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(f.window.mnuEditMail->isChecked());
}

void TestFrmHtml::emailFooterStaysInStep()
{
    Fixture f;
    frmHtml &w = f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *button6 = w.Toolbar1->widgetForAction(w.toolbarButtons[6]);
    w.txtMail->setText(QStringLiteral("me@example.org"));

    // Menu, toolbar, shortcut, in any mix: the three always agree.
    const QList<std::function<void()>> steps{
        [&] { w.mnuEditMail->trigger(); },
        [&] { QTest::mouseClick(button6, Qt::LeftButton); },
        [&] { QTest::mouseClick(button6, Qt::LeftButton); },
        [&] { QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier); },
        [&] { w.mnuEditMail->trigger(); },
    };
    bool on = false;
    for (const auto &step : steps) {
        step();
        on = !on;
        QCOMPARE(w.mnuEditMail->isChecked(), on);
        QCOMPARE(w.toolbarButtons[6]->isChecked(), on);
        QCOMPARE(w.txtMail->isEnabled(), on);
    }
    QCOMPARE(w.txtMail->text(), QStringLiteral("me@example.org"));
}

void TestFrmHtml::typingImageNameRebuildsTag()
{
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.window.txtImage->setFocus();
    QTest::keyClicks(f.window.txtImage, QStringLiteral("bg01.gif"));
    QCOMPARE(f.window.txtAnswer->toPlainText(),
             QStringLiteral(R"(<BODY BACKGROUND="bg01.gif" BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >)"));
    f.window.txtImage->clear();
    QCOMPARE(f.window.txtAnswer->toPlainText(), DefaultTag);
}

QTEST_MAIN(TestFrmHtml)
#include "tst_frmhtml.moc"
