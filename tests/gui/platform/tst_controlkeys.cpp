#include "fakeservices.h"
#include "files.h"
#include "gui/mainwindow/colorpanel.h"
#include "gui/mainwindow/frmhtml.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Window
{
    FakeServices services;
    Module1 module;
    frmHtml window{module, services};

    Window()
    {
        window.show();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("main window not active");
    }
};

} // namespace

class TestControlKeys : public QObject
{
    Q_OBJECT
private slots:
    void barKeys_data();
    void barKeys();
    void pastedLineBreakBecomesSpace_data();
    void pastedLineBreakBecomesSpace();
};

void TestControlKeys::barKeys_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("Right raises") << 0 << 100 << int(Qt::Key_Right) << 101;
    QTest::newRow("Left lowers") << 1 << 100 << int(Qt::Key_Left) << 99;
    QTest::newRow("Down raises") << 2 << 100 << int(Qt::Key_Down) << 101;
    QTest::newRow("Up lowers") << 0 << 100 << int(Qt::Key_Up) << 99;
    QTest::newRow("PageDown raises 25") << 1 << 100 << int(Qt::Key_PageDown) << 125;
    QTest::newRow("PageUp lowers 25") << 2 << 100 << int(Qt::Key_PageUp) << 75;
    QTest::newRow("Home") << 0 << 100 << int(Qt::Key_Home) << 0;
    QTest::newRow("End") << 1 << 100 << int(Qt::Key_End) << 255;
    QTest::newRow("Right at the top") << 2 << 255 << int(Qt::Key_Right) << 255;
    QTest::newRow("Left at the bottom") << 0 << 0 << int(Qt::Key_Left) << 0;
    QTest::newRow("PageDown near the top") << 1 << 240 << int(Qt::Key_PageDown) << 255;
    QTest::newRow("PageUp near the bottom") << 2 << 10 << int(Qt::Key_PageUp) << 0;
}

void TestControlKeys::barKeys()
{
    QFETCH(int, channel);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    Window w;
    ColorPanel &panel = *w.window.panel;
    QScrollBar *bar = panel.ScrollColor[channel];
    bar->setValue(start);
    bar->setFocus();
    QTRY_VERIFY(bar->hasFocus());
    // The change handler sees the new value at once, from within the key's own handling.
    QStringList seen;
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [&] { seen << panel.txtColor[channel]->text(); });
    QTest::keyClick(bar, Qt::Key(key));
    QCOMPARE(bar->value(), expected);
    QCOMPARE(seen, expected == start ? QStringList() : QStringList{QString::number(expected)});
    QCOMPARE(panel.txtColor[channel]->text(), QString::number(expected));
    QCOMPARE(int(w.module.ColorTable.at(0, channel)), expected);
    QVERIFY(w.window.txtAnswer->toPlainText().contains(QStringLiteral("BGCOLOR=\"#")));
}

void TestControlKeys::pastedLineBreakBecomesSpace_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("title LF") << "txtTitle" << "My\nPage" << "My Page";
    QTest::newRow("title CR LF") << "txtTitle" << "My\r\nPage\r\n" << "My Page ";
    QTest::newRow("title CR") << "txtTitle" << "My\rPage" << "My Page";
    QTest::newRow("title two breaks") << "txtTitle" << "a\n\nb" << "a  b";
    QTest::newRow("title Unicode separators") << "txtTitle" << QString::fromUtf8("a\u2028b\u2029c") << "a b c";
    QTest::newRow("mail LF") << "txtMail" << "me@\nexample.org" << "me@ example.org";
    QTest::newRow("image CR LF") << "txtImage" << "back\r\nground.gif" << "back ground.gif";
    QTest::newRow("image no break") << "txtImage" << "a\tb.gif" << "a\tb.gif";
}

void TestControlKeys::pastedLineBreakBecomesSpace()
{
    QFETCH(QString, box);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    Window w;
    w.window.mnuEditMail_Click(); // the e-mail box takes input only while the footer is on
    auto *edit = w.window.findChild<QLineEdit *>(box);
    QVERIFY(edit);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // Pasted between two characters: what follows the paste stays after it.
    edit->setText(QStringLiteral("[]"));
    edit->setCursorPosition(1);
    QSignalSpy changes(edit, &QLineEdit::textChanged);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keySequence(edit, QKeySequence::Paste);
    const QString joined = QLatin1Char('[') + expected + QLatin1Char(']');
    QCOMPARE(edit->text(), joined);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).toString(), joined);
    // Typing goes on where the paste ended.
    QTest::keyClicks(edit, QStringLiteral("!"));
    QCOMPARE(edit->text(), QLatin1Char('[') + expected + QStringLiteral("!]"));

    // Every line of the page written ends with CR LF; no break is left inside one.
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.html"));
    w.window.WriteHeaderFile(page, false);
    const QByteArray written = readFile(page);
    QList<QByteArray> lines = written.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    for (const QByteArray &line : lines) {
        QVERIFY2(line.endsWith('\r'), line.constData());
        QVERIFY2(!line.chopped(1).contains('\r'), line.constData());
    }
    QVERIFY(written.contains('[' + expected.toUtf8() + "!]"));
}

QTEST_MAIN(TestControlKeys)
#include "tst_controlkeys.moc"
