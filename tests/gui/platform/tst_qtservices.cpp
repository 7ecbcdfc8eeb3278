/*
 * Checks that QtServices::messageBox shows a real QMessageBox with the right title and icon. Its
 * text must read as plain text, for the eye and for screen readers. While messageBox blocks, a
 * polling timer waits for the box to become the active modal widget. It then reads the box's
 * title, icon and label, and accepts it so the call returns.
 */
#include "gui/platform/qtservices.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

struct Shown
{
    QString title;
    // Read through the label's accessible name.
    QString text; // as the box presents it to the eye and to screen readers
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Stays false if the poll never saw a message box.
    bool found = false;
};

// Shows a real message box through the services, reads it while it is up, then closes it.
Shown showAndRead(const QString &text, const QString &title, Services::Icon icon)
{
    Shown shown;
    QTimer poll;
    // Polls every 5 ms from inside the message box's own event loop, since messageBox does not
    // return until the box is closed.
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped first so the handler reads and accepts the box only once.
        poll.stop();
        shown.found = true;
        shown.title = box->windowTitle();
        shown.icon = box->icon();
        // The label is looked up by the object name QMessageBox gives it.
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(label);
            shown.text = face ? face->text(QAccessible::Name) : QString();
        }
        // Accepting the box ends its event loop, so messageBox below returns.
        box->accept();
    });
    poll.start();
    QtServices services;
    services.messageBox(nullptr, text, title, icon);
    return shown;
}

} // namespace

class TestQtServices : public QObject
{
    Q_OBJECT
private slots:
    void messageBoxShowsPlainText_data();
    void messageBoxShowsPlainText();
};

void TestQtServices::messageBoxShowsPlainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<int>("shownIcon");
    QTest::newRow("tag not found") << "<BODY> Not Found" << "Error Reading File" << int(Services::Icon::Exclamation)
                                   << "Error Reading File" << int(QMessageBox::Warning);
    // Tags and entities must appear as typed; a rich-text label would show bold x and "&" instead.
    QTest::newRow("markup and entities") << "<b>x</b> &amp; <i>y" << "Cannot Open File" << int(Services::Icon::Critical)
                                         << "Cannot Open File" << int(QMessageBox::Critical);
    // An empty title gives "Tintwright" in its place.
    QTest::newRow("no title") << "You cannot have a value greater than 255." << "" << int(Services::Icon::None)
                              << "Tintwright" << int(QMessageBox::NoIcon);
}

void TestQtServices::messageBoxShowsPlainText()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(QString, shownTitle);
    QFETCH(int, shownIcon);
    const Shown shown = showAndRead(text, title, Services::Icon(icon));
    QVERIFY(shown.found);
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.title, shownTitle);
    QCOMPARE(int(shown.icon), shownIcon);
    // The box must be gone once the call returns.
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestQtServices)
#include "tst_qtservices.moc"
