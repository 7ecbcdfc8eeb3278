/*
 * Checks what the program's windows offer to assistive technology and to the keyboard. One
 * data-driven test builds each window in turn and requires every focusable control to have an
 * accessible name. It also requires that a minimum number of focusable controls be reached. Other
 * tests check the main window's names and label buddies, and the colour descriptions and swatch
 * names after a value changes. They also check Tab, Escape and Enter behaviour in the review,
 * progress and Readability windows.
 */
#include "accessibility.h"
#include "fakeservices.h"
#include "gui/batch/frmprogress.h"
#include "gui/batch/frmreview.h"
#include "gui/batch/worker.h"
#include "gui/dialogs/frmabout.h"
#include "gui/dialogs/frmbrowse.h"
#include "gui/mainwindow/colorpanel.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/program/frmsplash.h"
#include "gui/program/program.h"
#include "gui/readability/frmreadability.h"
#include "gui/platform/widgets.h"

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <memory>

namespace {

QString accessibleName(QWidget *widget)
{
    // Both helpers go through the widget's accessible interface, the way a screen reader would
    // read it.
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

QString accessibleDescription(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void everyFocusableControlHasAName_data();
    void everyFocusableControlHasAName();
    void mainWindowNames_data();
    void mainWindowNames();
    void colourTextsFollowTheValues_data();
    void colourTextsFollowTheValues();
    void keyboard();
};

void TestAccessibility::everyFocusableControlHasAName_data()
{
    QTest::addColumn<QString>("window");
    // A floor, so a walk that stops early can't pass with an empty list.
    QTest::addColumn<int>("atLeast"); // focusable controls the walk must reach
    QTest::newRow("main window") << QStringLiteral("main") << 18;
    QTest::newRow("splash") << QStringLiteral("splash") << 0;
    QTest::newRow("chooser") << QStringLiteral("chooser") << 10;
    QTest::newRow("about box") << QStringLiteral("about") << 2;
    QTest::newRow("readability") << QStringLiteral("readability") << 4;
    QTest::newRow("review") << QStringLiteral("review") << 3;
    QTest::newRow("progress") << QStringLiteral("progress") << 1;
}

void TestAccessibility::everyFocusableControlHasAName()
{
    QFETCH(QString, window);
    QFETCH(int, atLeast);
    FakeServices services;
    Module1 module;
    // Built before root is chosen, so objects that own the window outlive it.
    Program program(services);
    QLineEdit imageName;
    WorkProgress progress;
    std::unique_ptr<frmHtml> mainWindow;
    std::unique_ptr<QWidget> owned;
    // Points either at owned or at a window kept by program or mainWindow.
    QWidget *root = nullptr;
    if (window == QLatin1String("main")) {
        owned = std::make_unique<frmHtml>(module, services);
    } else if (window == QLatin1String("splash")) {
        program.Main();
        // The splash belongs to program, which keeps it alive.
        root = program.splash();
    } else if (window == QLatin1String("chooser")) {
        owned = std::make_unique<frmBrowse>(&imageName, services, nullptr);
    } else if (window == QLatin1String("about")) {
        owned = std::make_unique<frmAbout>(services, nullptr);
    } else if (window == QLatin1String("readability")) {
        mainWindow = std::make_unique<frmHtml>(module, services);
        mainWindow->mnuEditReadability_Click();
        // The Readability window belongs to mainWindow.
        root = mainWindow->readabilityWindow();
    } else if (window == QLatin1String("review")) {
        std::vector<batch::PagePlan> pages{{QStringLiteral("/site/a.html"), 10, QStringLiteral("<body>"), QString(), QString()},
                                           {QStringLiteral("/site/b.html"), 10, QString(), QString(), QStringLiteral("no BODY tag")}};
        auto review = std::make_unique<frmReview>(std::move(pages), QStringLiteral("<BODY>"), nullptr);
        review->showPassedOver({{QStringLiteral("/site/.git"), QStringLiteral("hidden folder")}});
        owned = std::move(review);
    } else if (window == QLatin1String("progress")) {
        owned = std::make_unique<frmProgress>(QStringLiteral("Apply To"), progress, nullptr);
    }
    if (owned)
        root = owned.get();
    QVERIFY(root);
    root->show();

    // Both lists come from accessibility.h; a failure prints the unnamed controls or the whole
    // tree.
    const QStringList unnamed = unnamedFocusableControls(root);
    QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("without a name: ") + unnamed.join(QStringLiteral(", "))));
    const QStringList tree = accessibleTree(root);
    // Lines containing "(focusable)" are counted against atLeast.
    QVERIFY2(tree.filter(QStringLiteral("(focusable)")).size() >= atLeast, qPrintable(tree.join(QLatin1Char('\n'))));
}

void TestAccessibility::mainWindowNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("buddyOf"); // the label that names it, if any
    QTest::addColumn<QString>("name");
    QTest::newRow("red bar") << "ScrollColor0" << "Label1" << "Red channel";
    QTest::newRow("blue box") << "txtColor2" << "" << "Blue value";
    QTest::newRow("image") << "txtImage" << "Label4" << "Background image file name";
    QTest::newRow("title") << "txtTitle" << "Label6" << "Page title";
    QTest::newRow("mail") << "txtMail" << "Label7" << "Email address for the footer";
    QTest::newRow("tag") << "txtAnswer" << "Label5" << "Body tag";
    QTest::newRow("option") << "ColorProperty3" << "" << "Active Link Color";
    // The button's accessible name must not keep the mnemonic marker of its caption.
    QTest::newRow("button, mnemonic dropped") << "cmdColors" << "" << "Pick Color";
    QTest::newRow("background swatch") << "Background" << "" << "Background colour #FFFFFF";
    QTest::newRow("link swatch") << "lblLink" << "" << "Link colour #FF00FF";
    QTest::newRow("visited swatch") << "lblVLink" << "" << "Visited link colour #0000FF";
}

void TestAccessibility::mainWindowNames()
{
    QFETCH(QString, control);
    QFETCH(QString, buddyOf);
    QFETCH(QString, name);
    FakeServices services;
    Module1 module;
    frmHtml window(module, services);
    auto *widget = window.findChild<QWidget *>(control);
    QVERIFY(widget);
    QCOMPARE(accessibleName(widget), name);
    // A row with a buddy label also checks that the label names this very control.
    if (!buddyOf.isEmpty())
        QCOMPARE(window.findChild<QLabel *>(buddyOf)->buddy(), widget);
}

void TestAccessibility::colourTextsFollowTheValues_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<int>("channel");
    // The property and channel columns are indices into the panel's ColorProperty, ScrollColor and
    // txtColor arrays.
    QTest::addColumn<QString>("typed"); // into the channel's box; empty: the bar is set to 10
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("swatch");
    QTest::addColumn<QString>("swatchName");
    // Red set to 10 makes the default #FFFFFF background #0AFFFF.
    QTest::newRow("background red by bar") << 0 << 0 << "" << "Red channel of the background colour, 10"
                                           << "Background" << "Background colour #0AFFFF";
    QTest::newRow("link green by bar") << 2 << 1 << "" << "Green channel of the link colour, 10" << "lblLink"
                                       << "Link colour #FF0AFF";
    // Blue 128 is 0x80, so the visited colour #0000FF becomes #000080.
    QTest::newRow("visited blue typed") << 4 << 2 << "128" << "Blue channel of the visited link colour, 128"
                                        << "lblVLink" << "Visited link colour #000080";
    // Red 7 makes the text colour #000000 into #070000.
    QTest::newRow("text red typed") << 1 << 0 << "7" << "Red channel of the text colour, 7" << "lblText"
                                    << "Text colour #070000";
}

void TestAccessibility::colourTextsFollowTheValues()
{
    QFETCH(int, property);
    QFETCH(int, channel);
    QFETCH(QString, typed);
    QFETCH(QString, description);
    QFETCH(QString, swatch);
    QFETCH(QString, swatchName);
    FakeServices services;
    Module1 module;
    frmHtml window(module, services);
    ColorPanel &panel = *window.panel;
    // Selects which colour the bars and boxes edit.
    panel.ColorProperty[property]->setChecked(true);
    if (typed.isEmpty()) {
        panel.ScrollColor[channel]->setValue(10);
    } else {
        // Selecting all first makes the typed digits replace the old value instead of joining it.
        panel.txtColor[channel]->selectAll();
        QTest::keyClicks(panel.txtColor[channel], typed);
    }
    // The bar and the box of one channel must describe the same value.
    QCOMPARE(accessibleDescription(panel.ScrollColor[channel]), description);
    QCOMPARE(accessibleDescription(panel.txtColor[channel]), description);
    QCOMPARE(accessibleName(window.findChild<QWidget *>(swatch)), swatchName);
    // The background swatch's colour reaches the samples' descriptions too.
    QCOMPARE(accessibleDescription(panel.lblText),
             QStringLiteral("Sample on the background colour ") + panel.Background->fillColor().name().toUpper());
}

void TestAccessibility::keyboard()
{
    FakeServices services;
    Module1 module;

    // Tab leaves the review's table for its buttons.
    std::vector<batch::PagePlan> pages{{QStringLiteral("/site/p10.html"), 10, QStringLiteral("<body>"), QString(), QString()},
                                       {QStringLiteral("/site/p2.html"), 10, QStringLiteral("<body>"), QString(), QString()}};
    frmReview review(std::move(pages), QStringLiteral("<BODY>"), nullptr);
    review.show();
    QVERIFY(QTest::qWaitForWindowActive(&review));
    review.lstPages->setFocus();
    // The Tab goes to the table itself, which must pass focus on instead of keeping it.
    QTest::keyClick(review.lstPages, Qt::Key_Tab);
    QVERIFY(review.focusWidget() != review.lstPages);
    QVERIFY(review.focusWidget() == review.cmdApply || review.focusWidget() == review.cmdCancel);
    // p2 before p10; a page can be left out.
    QCOMPARE(review.model().pages()[0].path, QStringLiteral("/site/p2.html"));
    // The cast is needed to reach setData through the read-only accessor.
    auto &model = const_cast<ReviewModel &>(review.model());
    QVERIFY(model.setData(model.index(1, ReviewModel::Page), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!review.model().chosen(1));
    // Unchecking row 1 leaves one of the two pages chosen, and the summary says so.
    QVERIFY(review.lblSummary->text().startsWith(QStringLiteral("1 of 2 pages")));
    QTest::keyClick(&review, Qt::Key_Escape);
    QVERIFY(!review.isVisible());

    // A progress window: no button takes Enter, and the bar says what it measures.
    WorkProgress progress;
    // The progress window is given an empty cancel handler.
    progress.cancel = [] {};
    frmProgress bar(QStringLiteral("Undo Apply"), progress, nullptr);
    // Neither default nor autoDefault, so Enter in the window does not cancel the work.
    QVERIFY(!bar.cmdCancel->isDefault() && !bar.cmdCancel->autoDefault());
    QCOMPARE(accessibleName(bar.barDone), QStringLiteral("Undo Apply"));

    // The Readability window is a window to assistive technology, and Esc closes it.
    frmHtml window(module, services);
    window.show();
    window.mnuEditReadability_Click();
    // A QPointer turns null once the window is deleted, which the last check waits for.
    QPointer<frmReadability> readability = window.readabilityWindow();
    QVERIFY(QTest::qWaitForWindowActive(readability));
    QCOMPARE(QAccessible::queryAccessibleInterface(readability)->role(), QAccessible::Window);
    QTest::keyClick(readability, Qt::Key_Escape);
    // QTRY waits for the deletion, which may be deferred.
    QTRY_VERIFY(!readability);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
