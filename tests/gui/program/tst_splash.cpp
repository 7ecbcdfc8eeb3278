/*
 * Tests the splash window at start-up and when opened from the main window's menu. Program::Main
 * shows the splash with Timer1 running. Its firing, or a click on a bare part of Frame1, opens the
 * main window and deletes the splash together with its timer. A click on the margin outside the
 * frame ends the program instead, and clicks on labels or the picture do nothing. Shown from the
 * menu, the splash is application-modal with its timer stopped, and leaves the main window's
 * fields as they were.
 */
#include "gui/program/frmsplash.h"
#include "gui/program/program.h"
#include "gui/mainwindow/colorpanel.h"
#include "fakeservices.h"
#include "layoutcheck.h"
#include "gui/mainwindow/frmhtml.h"
#include "core/platform/twips.h"
#include "gui/platform/widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestSplash : public QObject
{
    Q_OBJECT
private slots:
    void labelsAndLayout();
    void opensMainWindowAfterTwoSeconds();
    void frameClickOpensMainWindowAtOnce();
    void marginClickAtStartUpEndsProgram();
    void labelsAndPictureSwallowClicks_data();
    void labelsAndPictureSwallowClicks();
    void menuSplashIsModalWithTimerOff();
    void closingMainWindowEndsProgram();
};

void TestSplash::labelsAndLayout()
{
    FakeServices services;
    Program program(services);
    program.Main();
    frmSplash *splash = program.splash();
    QVERIFY(splash);
    QVERIFY(splash->isVisible());
    QCOMPARE(splash->lblVersion->text(), QStringLiteral("Version 2.0.1"));
    QCOMPARE(splash->lblProductName->text(), QStringLiteral("Tintwright"));
    QCOMPARE(splash->lblPlatform->text(), QStringLiteral("Linux"));
    // Sizes and rectangles are given in twips and converted to pixels, as the window itself lays
    // them out.
    QCOMPARE(splash->size(), QSize(twips::px(5265), twips::px(2955)));
    {
        // cutTexts lists texts that do not fit their widgets.
        const QStringList cut = cutTexts(splash);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }
    QCOMPARE(splash->Frame1->geometry(), twips::rect(96, 48, 5064, 2808));
    QCOMPARE(splash->Image1->geometry(), twips::rect(240, 432, 1392, 1728));
    QVERIFY(!splash->Image1->pixmap().isNull());
    // Right-aligned labels keep their right edges in line.
    QCOMPARE(splash->lblPlatform->geometry().right(), splash->lblVersion->geometry().right());
    QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
    // 2000 ms, the delay before the main window opens on its own.
    QCOMPARE(splash->Timer1->interval(), 2000);
    QVERIFY(splash->Timer1->isActive());
    QVERIFY(!program.mainWindow());
}

void TestSplash::opensMainWindowAfterTwoSeconds()
{
    FakeServices services;
    Program program(services);
    QElapsedTimer clock;
    clock.start();
    program.Main();
    QPointer<frmSplash> splash = program.splash();
    QTRY_VERIFY_WITH_TIMEOUT(program.mainWindow(), 5000);
    // 1900 rather than 2000 allows a coarse timer to fire up to 5% early.
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(program.mainWindow()->isVisible());
    QTRY_VERIFY(!splash);
}

void TestSplash::frameClickOpensMainWindowAtOnce()
{
    FakeServices services;
    Program program(services);
    program.Main();
    QPointer<frmSplash> splash = program.splash();
    QPointer<QTimer> timer = splash->Timer1;
    // A bare spot of the frame, below the credit line.
    QTest::mouseClick(splash->Frame1, Qt::LeftButton, {}, QPoint(splash->Frame1->width() - 8, splash->Frame1->height() - 4));
    QVERIFY(program.mainWindow());
    QVERIFY(program.mainWindow()->isVisible());
    // The timer goes with the splash, so it can never fire afterwards.
    QTRY_VERIFY(!splash);
    // The timer was deleted with the splash, so it can never fire afterwards.
    QVERIFY(!timer);
}

void TestSplash::marginClickAtStartUpEndsProgram()
{
    FakeServices services;
    Program program(services);
    QSignalSpy finished(&program, &Program::finished);
    program.Main();
    QPointer<frmSplash> splash = program.splash();
    // x = 2 lies left of Frame1, which starts 96 twips in, so the click lands on the splash's
    // margin.
    QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(2, splash->height() / 2));
    QTRY_VERIFY(!splash);
    // finished is emitted once, and no main window is made.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!program.mainWindow());
}

void TestSplash::labelsAndPictureSwallowClicks_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"lblVersion", "lblProductName", "lblPlatform", "lblCompanyProduct", "lblWarning", "Image1"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestSplash::labelsAndPictureSwallowClicks()
{
    QFETCH(QString, name);
    FakeServices services;
    Program program(services);
    program.Main();
    auto *target = program.splash()->findChild<QWidget *>(name);
    QVERIFY(target);
    // Each label and the picture are clicked at their centre; the splash must stay open and no
    // main window must open.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    QCoreApplication::processEvents();
    QVERIFY(program.splash());
    QVERIFY(!program.mainWindow());
}

void TestSplash::menuSplashIsModalWithTimerOff()
{
    FakeServices services;
    Program program(services);
    program.showMainWindow();
    frmHtml *main = program.mainWindow();
    main->txtTitle->setText(QStringLiteral("Kept"));
    const QString tag = main->txtAnswer->toPlainText();

    bool checked = false;
    // Runs inside the modal loop that mnuAboutSplash_Click enters; checked proves it ran before
    // that call returned.
    QTimer::singleShot(0, this, [&] {
        frmSplash *splash = program.splash();
        QVERIFY(splash);
        QVERIFY(splash->isVisible());
        QCOMPARE(splash->windowModality(), Qt::ApplicationModal);
        QVERIFY(!splash->Timer1->isActive());
        QCOMPARE(splash->lblVersion->text(), QStringLiteral("Version 2.0.1"));
        checked = true;
        // Closing the splash this way ends the modal loop.
        QTest::mouseClick(splash->Frame1, Qt::LeftButton, {}, QPoint(splash->Frame1->width() - 8, splash->Frame1->height() - 4));
    });
    main->mnuAboutSplash_Click(); // returns once the splash is gone
    QVERIFY(checked);
    QVERIFY(!program.splash());
    QCOMPARE(program.mainWindow(), main);
    // The main window's title and tag survive the modal splash unchanged.
    QCOMPARE(main->txtTitle->text(), QStringLiteral("Kept"));
    QCOMPARE(main->txtAnswer->toPlainText(), tag);
}

void TestSplash::closingMainWindowEndsProgram()
{
    FakeServices services;
    Program program(services);
    QSignalSpy finished(&program, &Program::finished);
    program.Main();
    // Calling the timer's slot directly stands in for the 2 seconds passing.
    program.splash()->Timer1_Timer();
    QTRY_VERIFY(!program.splash());
    // Closing the splash to open the main window must not end the program.
    QCOMPARE(finished.count(), 0);
    program.mainWindow()->mnufileExit_Click();
    QTRY_VERIFY(!program.mainWindow());
    QCOMPARE(finished.count(), 1);
}

QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
