#include "core/html/basehref.h"
#include "chooseranswer.h"
#include "fakeservices.h"
#include "files.h"
#include "gifwriter.h"
#include "gui/dialogs/frmbrowse.h"
#include "gui/mainwindow/frmhtml.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The preview page tells the browser where its relative names belong, and Preview says so when
// no browser can be started.
class TestPreviewBase : public QObject
{
    Q_OBJECT
private slots:
    void baseLine_data();
    void baseLine();
    void cannotOpenBrowser_data();
    void cannotOpenBrowser();

private:
    void chooseFirstPicture(frmHtml &window, const QString &folder);
};

// Picks the folder's first picture in the real chooser and confirms it.
void TestPreviewBase::chooseFirstPicture(frmHtml &window, const QString &folder)
{
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder);
    const bool seen = pickFirstPicture([&window] { window.cmdBrowse_Click(); });
    QDir::setCurrent(before);
    QVERIFY(seen);
}

void TestPreviewBase::baseLine_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("folder"); // below the test's folder; empty: no BASE line
    QTest::newRow("header, nothing to point at") << QStringList() << QString();
    QTest::newRow("header, the chooser's folder") << QStringList{"choose"} << "pictures";
    QTest::newRow("header, the document's folder before the chooser's") << QStringList{"choose", "saveas"} << "site";
    QTest::newRow("header, the document's folder") << QStringList{"saveas"} << "site";
    QTest::newRow("applied, the document's folder") << QStringList{"choose", "apply"} << "site";
    QTest::newRow("New forgets both") << QStringList{"choose", "saveas", "new"} << QString();
}

void TestPreviewBase::baseLine()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("pictures")) && QDir(dir.path()).mkpath(QStringLiteral("site")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("pictures/bg01.gif")), solidGif(QSize(4, 4))));
    const QString document = dir.filePath(QStringLiteral("site/page.html"));
    const QByteArray userPage = "<html>\n<head>\n<title>Mine</title>\n</head>\n<body>\n</html>\n";
    QVERIFY(writeFile(document, userPage));

    FakeServices services;
    Module1 module;
    frmHtml window(module, services);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (const QString &step : steps) {
        if (step == QLatin1String("choose")) {
            chooseFirstPicture(window, dir.filePath(QStringLiteral("pictures")));
            QCOMPARE(window.txtImage->text(), QStringLiteral("bg01.gif"));
        } else if (step == QLatin1String("saveas")) {
            services.fileAnswers.enqueue(document);
            window.mnuFileSaveAs_Click();
        } else if (step == QLatin1String("apply")) {
            services.fileAnswers.enqueue(document);
            window.mnuFileApplyTo_Click();
            QVERIFY(module.AppliedMode);
        } else if (step == QLatin1String("new")) {
            window.mnuFileNew_Click();
        }
    }
    const QByteArray before = readFile(document);
    window.mnuFilePreview_Click();
    QVERIFY(services.messages.isEmpty());
    QCOMPARE(readFile(document), before);

    const QList<QByteArray> lines = readFile(window.previewPagePath()).split('\n');
    QVERIFY(lines.size() > 3);
    QCOMPARE(lines[1].trimmed().toUpper(), QByteArray("<HEAD>"));
    if (folder.isEmpty()) {
        QVERIFY(!readFile(window.previewPagePath()).toUpper().contains("<BASE"));
    } else {
        QCOMPARE(lines[2].trimmed(), html::baseTag(dir.filePath(folder)).toLatin1());
        QVERIFY(!lines[3].toUpper().contains("<BASE"));
    }
}

void TestPreviewBase::cannotOpenBrowser_data()
{
    QTest::addColumn<bool>("applied");
    QTest::addColumn<bool>("opens");
    QTest::newRow("header, opens") << false << true;
    QTest::newRow("header, fails") << false << false;
    QTest::newRow("applied, fails") << true << false;
}

void TestPreviewBase::cannotOpenBrowser()
{
    QFETCH(bool, applied);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    FakeServices services;
    services.urlsOpen = opens;
    Module1 module;
    frmHtml window(module, services);
    if (applied) {
        const QString document = dir.filePath(QStringLiteral("page.html"));
        QVERIFY(writeFile(document, "<body>\n"));
        services.fileAnswers.enqueue(document);
        window.mnuFileApplyTo_Click();
        QVERIFY(module.AppliedMode);
    }
    bool enabledWhileShown = false;
    services.onMessage = [&](const FakeServices::Message &) { enabledWhileShown = window.isEnabled(); };
    window.mnuFilePreview_Click();
    QCOMPARE(services.openedUrls.size(), 1);
    QVERIFY(window.isEnabled());
    if (opens) {
        QVERIFY(services.messages.isEmpty());
        return;
    }
    QCOMPARE(services.messages.size(), 1);
    QCOMPARE(services.messages[0].title, QStringLiteral("Cannot Open Browser"));
    QCOMPARE(services.messages[0].icon, Services::Icon::Critical);
    QVERIFY2(services.messages[0].text.contains(window.previewPagePath()), qPrintable(services.messages[0].text));
    QVERIFY(enabledWhileShown);
}

QTEST_MAIN(TestPreviewBase)
#include "tst_previewbase.moc"
