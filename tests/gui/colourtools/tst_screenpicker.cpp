#include "gui/colourtools/screenpicker.h"
#include "fakeservices.h"
#include "gui/colourtools/colourtools.h"
#include "gui/colourtools/frmcolours.h"
#include "gui/colourtools/frmentercolour.h"
#include "gui/colourtools/visionpanel.h"
#include "gui/mainwindow/colorpanel.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/platform/widgets.h"
#include "gui/readability/frmreadability.h"

#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using colour::Rgb;

Q_DECLARE_METATYPE(colour::Rgb)

namespace {

// Four blocks of known colours, 100 pixels square, side by side.
const std::array<QColor, 4> Blocks{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(0x12, 0x34, 0x56)};

class KnownColours : public QWidget
{
public:
    KnownColours() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::BypassWindowManagerHint) { setGeometry(0, 0, 400, 100); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        for (int i = 0; i < 4; ++i)
            painter.fillRect(i * 100, 0, 100, 100, Blocks[i]);
    }
};

// A desktop portal that answers PickColor as told: a colour, the user's cancel, or an error.
class FakePortal : public QDBusVirtualObject
{
public:
    uint response = 0;
    std::array<double, 3> colour{0.5, 0.25, 1.0};
    int calls = 0;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("PickColor"))
            return false;
        ++calls;
        const QVariant second = message.arguments().value(1);
        const QVariantMap options = second.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(second.value<QDBusArgument>())
                                                                       : second.toMap();
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        QDBusArgument rgb;
        rgb.beginStructure();
        rgb << colour[0] << colour[1] << colour[2];
        rgb.endStructure();
        QVariantMap results;
        if (response == 0)
            results.insert(QStringLiteral("color"), QVariant::fromValue(rgb));
        QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << response << results;
        connection.send(signal);
        return true;
    }
};

} // namespace

class TestScreenPicker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void magnifierTakesThePixel();
    void magnifierCancels();
    void portal_data();
    void portal();
    void noPortal();
    void pictures();

private:
    QProcess bus_;
    QString address_;
};

void TestScreenPicker::initTestCase()
{
    qRegisterMetaType<colour::Rgb>();
    // A private session bus for the fake portal, never the desktop's.
    bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    QVERIFY2(bus_.waitForStarted(), "dbus-daemon (Debian's dbus) is needed");
    QTRY_VERIFY_WITH_TIMEOUT(bus_.canReadLine(), 10000);
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    QVERIFY(!address_.isEmpty());
}

void TestScreenPicker::cleanupTestCase()
{
    bus_.kill();
    bus_.waitForFinished();
}

void TestScreenPicker::magnifierTakesThePixel()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("xcb")))
        QSKIP("the screen is grabbed on X11 only");
    KnownColours known;
    known.show();
    QVERIFY(QTest::qWaitForWindowExposed(&known));
    QScreen *screen = QGuiApplication::primaryScreen();
    // Painted on the screen before it is grabbed.
    QTRY_COMPARE(screen->grabWindow(0, 150, 50, 1, 1).toImage().pixelColor(0, 0), Blocks[1]);

    // The last red column: one step right is green.
    QCursor::setPos(99, 50);
    ScreenPicker picker;
    QSignalSpy picked(&picker, &ScreenPicker::picked);
    picker.pick();
    MagnifierWindow *magnifier = picker.magnifier();
    QVERIFY(magnifier);
    QVERIFY(QTest::qWaitForWindowExposed(magnifier));
    QCOMPARE(magnifier->pointer(), QPoint(99, 50));
    QCOMPARE(magnifier->colourAt(magnifier->pointer()), (Rgb{255, 0, 0}));
    QTest::keyClick(magnifier, Qt::Key_Right);
    QCOMPARE(magnifier->pointer(), QPoint(100, 50));
    QTest::keyClick(magnifier, Qt::Key_Return);
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked[0][0].value<Rgb>(), (Rgb{0, 255, 0}));
    QTRY_VERIFY(!picker.magnifier());

    // A click takes the pixel clicked.
    picker.pick();
    QVERIFY(QTest::qWaitForWindowExposed(picker.magnifier()));
    QTest::mouseClick(picker.magnifier(), Qt::LeftButton, {}, QPoint(350, 20));
    QCOMPARE(picked.size(), 2);
    QCOMPARE(picked[1][0].value<Rgb>(), (Rgb{0x12, 0x34, 0x56}));
}

void TestScreenPicker::magnifierCancels()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("xcb")))
        QSKIP("the screen is grabbed on X11 only");
    ScreenPicker picker;
    QSignalSpy picked(&picker, &ScreenPicker::picked);
    QSignalSpy cancelled(&picker, &ScreenPicker::cancelled);
    picker.pick();
    QVERIFY(QTest::qWaitForWindowExposed(picker.magnifier()));
    QTest::keyClick(picker.magnifier(), Qt::Key_Escape);
    QCOMPARE(cancelled.size(), 1);
    QCOMPARE(picked.size(), 0);
    QTRY_VERIFY(!picker.magnifier());
}

void TestScreenPicker::portal_data()
{
    QTest::addColumn<uint>("response");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("a colour") << 0u << "picked";
    QTest::newRow("the user cancels") << 1u << "cancelled";
    QTest::newRow("the portal refuses") << 2u << "failed";
}

void TestScreenPicker::portal()
{
    QFETCH(uint, response);
    QFETCH(QString, outcome);
    QDBusConnection service = QDBusConnection::connectToBus(address_, QStringLiteral("portal-%1").arg(response));
    QDBusConnection client = QDBusConnection::connectToBus(address_, QStringLiteral("client-%1").arg(response));
    QVERIFY(service.isConnected() && client.isConnected());
    FakePortal portal;
    portal.response = response;
    const auto cleanUp = qScopeGuard([&] {
        service.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        service.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(service.name());
        QDBusConnection::disconnectFromBus(client.name());
    });
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    QVERIFY(service.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));

    ScreenPicker picker;
    QSignalSpy picked(&picker, &ScreenPicker::picked);
    QSignalSpy cancelled(&picker, &ScreenPicker::cancelled);
    QSignalSpy failed(&picker, &ScreenPicker::failed);
    picker.pickThroughPortal(client);
    QTRY_COMPARE(picked.size() + cancelled.size() + failed.size(), 1);
    QCOMPARE(portal.calls, 1);
    if (outcome == QLatin1String("picked")) {
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked[0][0].value<Rgb>(), (Rgb{128, 64, 255}));
    } else if (outcome == QLatin1String("cancelled")) {
        QCOMPARE(cancelled.size(), 1);
    } else {
        QCOMPARE(failed.size(), 1);
    }
}

void TestScreenPicker::noPortal()
{
    QDBusConnection client = QDBusConnection::connectToBus(address_, QStringLiteral("lonely"));
    ScreenPicker picker;
    QSignalSpy failed(&picker, &ScreenPicker::failed);
    picker.pickThroughPortal(client);
    QVERIFY(failed.wait(10000));
    QVERIFY2(failed[0][0].toString().startsWith(QStringLiteral("The desktop cannot pick a colour from the screen")),
             qPrintable(failed[0][0].toString()));
    QDBusConnection::disconnectFromBus(client.name());
}

// Asked for with TINTWRIGHT_SHOTS=folder on an X display: pictures of the colour tools as the
// screen shows them, s3-*.png: the magnifier, Enter Colour with a colour brought into sRGB, the
// Colours window, and the Readability window under each colour vision.
void TestScreenPicker::pictures()
{
    const QString folder = qEnvironmentVariable("TINTWRIGHT_SHOTS");
    if (folder.isEmpty() || !QGuiApplication::platformName().startsWith(QLatin1String("xcb")))
        QSKIP("no folder for pictures, or no X display");
    QScreen *screen = QGuiApplication::primaryScreen();
    const auto save = [&](const QString &name, QRect area) {
        QCoreApplication::processEvents();
        area = area.intersected(screen->geometry());
        QVERIFY(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(folder + QStringLiteral("/s3-%1.png").arg(name)));
    };
    FakeServices services;
    Module1 module;
    frmHtml window(module, services);
    ColourTools &tools = window.colourTools();
    tools.settleMs = 0;
    window.move(10, 10);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A page's colours, set one by one as a user would: they fill the history.
    const std::array<Rgb, colour::PropertyCount> page{Rgb{0xFF, 0xFF, 0xF0}, Rgb{0x20, 0x20, 0x20}, Rgb{0xC0, 0x10, 0x10},
                                                     Rgb{0x00, 0x80, 0x00}, Rgb{0x66, 0x33, 0x99}};
    for (const Rgb c : {Rgb{0x1E, 0x90, 0xFF}, Rgb{0xFF, 0xA5, 0x00}, Rgb{0x00, 0x00, 0x80}, Rgb{0xE0, 0x00, 0x00}})
        tools.setPropertyColour(colour::Link, c);
    for (int p = 0; p < colour::PropertyCount; ++p)
        tools.setPropertyColour(p, page[p]);
    for (const Rgb c : {Rgb{0x2E, 0x8B, 0x57}, Rgb{0xDA, 0xA5, 0x20}, Rgb{0x8B, 0x00, 0x00}, Rgb{0x46, 0x82, 0xB4},
                        Rgb{0xF5, 0xF5, 0xDC}, Rgb{0x70, 0x80, 0x90}, Rgb{0xFF, 0x63, 0x47}})
        tools.keepColour(c);
    window.panel->ColorProperty[colour::Link]->setChecked(true);
    const QRect main = window.frameGeometry();

    // The magnifier grabs what the screen shows: the page's colours painted first.
    const QPoint ground = window.panel->Background->mapToGlobal(QPoint(window.panel->Background->width() - 4, 4));
    QTRY_COMPARE(screen->grabWindow(0, ground.x(), ground.y(), 1, 1).toImage().pixelColor(0, 0), QColor(0xFF, 0xFF, 0xF0));
    // The magnifier, the pointer on the edge of the link sample.
    QCursor::setPos(window.panel->lblLink->mapToGlobal(QPoint(3, window.panel->lblLink->height() / 2)));
    tools.pickFromScreen();
    MagnifierWindow *magnifier = tools.screenPicker()->magnifier();
    QVERIFY(magnifier);
    QVERIFY(QTest::qWaitForWindowExposed(magnifier));
    save(QStringLiteral("magnifier"), main.adjusted(0, 0, 200, 120));
    QTest::keyClick(magnifier, Qt::Key_Escape);
    QTRY_VERIFY(!tools.screenPicker()->magnifier());

    // Enter Colour with an oklch() value outside sRGB.
    services.onDialog = [&](QDialog &dialog) {
        auto *box = qobject_cast<frmEnterColour *>(&dialog);
        QVERIFY(box);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QTest::keyClicks(box->txtColour, QStringLiteral("oklch(0.7 0.4 40)"));
        save(QStringLiteral("entercolour"), main.united(box->frameGeometry()).adjusted(-4, -4, 4, 4));
        box->hide();
    };
    tools.enterColour();

    // The Colours window beside the main one.
    tools.showColours();
    frmColours *colours = tools.coloursWindow();
    QVERIFY(colours);
    QVERIFY(QTest::qWaitForWindowExposed(colours));
    colours->move(main.right() + 12, main.top());
    QTRY_COMPARE(colours->frameGeometry().topLeft(), QPoint(main.right() + 12, main.top()));
    save(QStringLiteral("colours"), main.united(colours->frameGeometry()).adjusted(-4, -4, 4, 4));
    colours->close();

    // The Readability window under each colour vision.
    window.mnuEditReadability_Click();
    frmReadability *readability = window.readabilityWindow();
    QVERIFY(readability);
    QVERIFY(QTest::qWaitForWindowExposed(readability));
    readability->move(10, 10);
    QTRY_COMPARE(readability->frameGeometry().topLeft(), QPoint(10, 10));
    for (const colour::Vision vision : colour::AllVisions) {
        readability->vision->setVision(vision);
        const QString name = readability->vision->cboVision->currentText().section(QLatin1Char(' '), 0, 0).toLower();
        save(QStringLiteral("readability-") + name, readability->frameGeometry().adjusted(-4, -4, 4, 4));
    }
}

QTEST_MAIN(TestScreenPicker)
#include "tst_screenpicker.moc"
