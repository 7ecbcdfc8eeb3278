#include "core/colour/contrast.h"
#include "gui/dialogs/frmabout.h"
#include "gui/dialogs/sysinfo.h"
#include "fakeservices.h"
#include "layoutcheck.h"
#include "gui/mainwindow/frmhtml.h"
#include "core/platform/twips.h"
#include "gui/platform/widgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <stdexcept>

using namespace registry;

namespace {

const QString Msinfo = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString Location = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");

Store store(const QByteArray &text)
{
    QString error;
    Store s = Store::fromText(text, &error);
    if (!error.isEmpty())
        qWarning("fixture: %s", qPrintable(error));
    return s;
}

} // namespace

class TestFrmAbout : public QObject
{
    Q_OBJECT
private slots:
    void getKeyValue_data();
    void getKeyValue();
    void emptyStringThrows();
    void storeRejectsBadText();
    void shippedStoreReads();
    void startSysInfo_data();
    void startSysInfo();
    void layout_data();
    void layout();
    void descenderFits();
    void ticksAlternatePictures();
    void closesWithOkEnterEscape_data();
    void closesWithOkEnterEscape();
    void linkOpensMakerPage();
    void menusOpenBoxAndPage();
};

void TestFrmAbout::getKeyValue_data()
{
    QTest::addColumn<QByteArray>("fixture");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("result"); // KeyVal starts as "keep"

    const QByteArray key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\n";
    QTest::newRow("string with its zero") << key + "\"V\" = sz \"/usr/bin/tool\"\n" << "V" << true << "/usr/bin/tool";
    QTest::newRow("string without a zero is taken whole") << key + "\"V\" = 1 hex:41 42 43\n" << "V" << true << "ABC";
    QTest::newRow("only the last zero goes") << key + "\"V\" = 1 hex:41 00 42 00\n" << "V" << true << QStringLiteral("A") + QChar(0) + QStringLiteral("B");
    QTest::newRow("1024 bytes fit") << key + "\"V\" = sz \"" + QByteArray(1023, 'x') + "\"\n" << "V" << true << QString(1023, QLatin1Char('x'));
    QTest::newRow("more than 1024 bytes fail") << key + "\"V\" = sz \"" + QByteArray(1024, 'x') + "\"\n" << "V" << false << "";
    QTest::newRow("number in decimal") << key + "\"V\" = dword 305419896\n" << "V" << true << "305419896";
    QTest::newRow("unknown type leaves the text") << key + "\"V\" = 7 hex:01 02\n" << "V" << true << "keep";
    QTest::newRow("value names without regard to case") << key + "\"Path\" = sz \"p\"\n" << "PATH" << true << "p";
    QTest::newRow("missing value") << key + "\"Other\" = sz \"x\"\n" << "V" << false << "";
    QTest::newRow("missing key") << QByteArray("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Else]\n\"V\" = sz \"x\"\n") << "V" << false << "";
    QTest::newRow("read-only key opens for reading") << QByteArray("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test] read-only\n\"V\" = sz \"r\"\n")
                                                     << "V" << true << "r";
}

void TestFrmAbout::getKeyValue()
{
    QFETCH(QByteArray, fixture);
    QFETCH(QString, value);
    QFETCH(bool, read);
    QFETCH(QString, result);
    Store s = store(fixture);
    QString keyVal = QStringLiteral("keep");
    QCOMPARE(GetKeyValue(s, HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Test"), value, keyVal), read);
    QCOMPARE(keyVal, result);
}

void TestFrmAbout::emptyStringThrows()
{
    Store s = store("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\n\"V\" = 1 hex:\n");
    QString keyVal;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, GetKeyValue(s, HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Test"), QStringLiteral("V"), keyVal));
    // The key was closed on the way out: a later read works.
    Store t = store("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\n\"W\" = sz \"w\"\n");
    QVERIFY(GetKeyValue(t, HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Test"), QStringLiteral("W"), keyVal));
}

void TestFrmAbout::storeRejectsBadText()
{
    QString error;
    Store::fromText("\"V\" = sz \"no key yet\"\n", &error);
    QCOMPARE(error, QStringLiteral("line 1: not a key or a value"));
    Store::fromText("[HKEY_LOCAL_MACHINE\\K]\n\"V\" = dword many\n", &error);
    QCOMPARE(error, QStringLiteral("line 2: not a 32-bit number"));
    Store s = Store::fromText("[HKEY_LOCAL_MACHINE\\K]\n\"V\" = program no-such-program-anywhere\n", &error);
    QCOMPARE(error, QString());
    QString keyVal;
    QVERIFY(!GetKeyValue(s, HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("V"), keyVal));
    HKEY bogus = 0;
    QCOMPARE(s.RegOpenKeyEx(0x80000001, QStringLiteral("K"), 0, KEY_READ, &bogus), ERROR_INVALID_HANDLE);
    QCOMPARE(s.RegCloseKey(12345), ERROR_INVALID_HANDLE);
}

void TestFrmAbout::shippedStoreReads()
{
    QString error;
    Store::fromFile(QStringLiteral(":/registry.txt"), &error);
    QCOMPARE(error, QString());
    // A program named there is found on PATH: "sh" stands for a system information tool.
    Store s = Store::fromText("[HKEY_LOCAL_MACHINE\\" + Msinfo.toUtf8() + "]\n\"PATH\" = program no-such-tool sh\n");
    QString keyVal;
    QVERIFY(GetKeyValue(s, HKEY_LOCAL_MACHINE, Msinfo, QStringLiteral("PATH"), keyVal));
    QVERIFY(keyVal.endsWith(QStringLiteral("/sh")));
}

void TestFrmAbout::startSysInfo_data()
{
    QTest::addColumn<QByteArray>("fixture"); // FOLDER stands for a folder with MSINFO32.EXE, EMPTY for one without
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("started");   // what was asked to start; FOLDER as above
    QTest::addColumn<bool>("message");

    const QByteArray first = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\n\"PATH\" = sz \"/no/such/tool\"\n";
    const QByteArray second = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools Location]\n\"MSINFO\" = sz \"FOLDER\"\n";
    const QByteArray secondEmpty = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools Location]\n\"MSINFO\" = sz \"EMPTY\"\n";
    QTest::newRow("first value, no existence test") << first << true << "/no/such/tool" << false;
    QTest::newRow("first value wins over the second") << first + second << true << "/no/such/tool" << false;
    QTest::newRow("second value, program there") << second << true << "FOLDER/MSINFO32.EXE" << false;
    QTest::newRow("second value, no program there") << secondEmpty << true << "" << true;
    QTest::newRow("neither value") << QByteArray() << true << "" << true;
    QTest::newRow("program fails to start") << first << false << "/no/such/tool" << true;
    QTest::newRow("first value stored empty") << QByteArray("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\n\"PATH\" = 1 hex:\n") + second
                                              << true << "" << true;
}

void TestFrmAbout::startSysInfo()
{
    QFETCH(QByteArray, fixture);
    QFETCH(bool, starts);
    QFETCH(QString, started);
    QFETCH(bool, message);
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("with"));
    QDir(dir.path()).mkdir(QStringLiteral("without"));
    QFile program(dir.filePath(QStringLiteral("with/MSINFO32.EXE")));
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.close();
    fixture.replace("FOLDER", dir.filePath(QStringLiteral("with")).toUtf8());
    fixture.replace("EMPTY", dir.filePath(QStringLiteral("without")).toUtf8());
    started.replace(QStringLiteral("FOLDER"), dir.filePath(QStringLiteral("with")));

    FakeServices services;
    services.registryStore = store(fixture);
    services.programsStart = starts;
    StartSysInfo(services, nullptr);
    QCOMPARE(services.startedPrograms, started.isEmpty() ? QStringList() : QStringList{started});
    QCOMPARE(services.messages.size(), message ? 1 : 0);
    if (message) {
        QCOMPARE(services.messages[0].text, QStringLiteral("System Information Is Unavailable At This Time"));
        QCOMPARE(services.messages[0].title, QStringLiteral("Tintwright"));
        QCOMPARE(services.messages[0].icon, Services::Icon::None);
    }
}

void TestFrmAbout::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    auto row = [](const char *name, int l, int t, int w, int h, const QString &caption = {}) {
        QTest::newRow(name) << QString::fromLatin1(name) << twips::rect(l, t, w, h) << caption;
    };
    row("Image2_0", 192, 288, 960, 1248);
    row("Image2_1", 192, 288, 960, 1248);
    row("lblTitle", 1392, 240, 3024, 480, QStringLiteral("Tintwright"));
    row("lblVersion", 1392, 780, 1056, 228, QStringLiteral("Version 2.0.1"));
    row("Label1", 2520, 780, 1815, 255, QStringLiteral("Free software (GPL)"));
    row("lblDescription", 1395, 1110, 2910, 555, QStringLiteral("Picks the colours of a web page and writes its BODY tag."));
    row("Label2", 630, 1800, 1935, 255, QStringLiteral("Programmed By:"));
    row("Label3", 720, 2016, 1692, 252, QStringLiteral("Tintwrights"));
    row("Label5", 630, 2280, 1980, 255, QStringLiteral("team@example.org"));
    row("Label4", 240, 2520, 2775, 255, QStringLiteral("https://tintwright.example.org/"));
    row("cmdOK", 3288, 1956, 1164, 336, QStringLiteral("OK"));
    row("cmdSysInfo", 3288, 2400, 1164, 348, QStringLiteral("&System Info.."));
}

void TestFrmAbout::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    FakeServices services;
    frmAbout box(services, nullptr);
    QCOMPARE(box.size(), QSize(305, 189));
    {
        const QStringList cut = cutTexts(&box);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
    auto *widget = box.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), place);
    QCOMPARE(widget->property("text").toString(), caption);
    QCOMPARE(box.lblTitle->font().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(box.lblTitle->font().pointSizeF(), 18.0);
    QVERIFY(box.Label4->font().underline());
    QCOMPARE(box.Label4->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // Red on grey, dark enough to read at 4.5:1.
    const QColor red = box.Label1->palette().color(QPalette::WindowText);
    QCOMPARE(box.Label1->palette().color(QPalette::Window), QColor(192, 192, 192));
    QVERIFY2(qMin(red.hue(), 360 - red.hue()) <= 6, qPrintable(red.name()));
    QVERIFY(colour::contrastRatio({qint16(red.red()), qint16(red.green()), qint16(red.blue())}, {192, 192, 192}) >= 4.5);
}

void TestFrmAbout::descenderFits()
{
    FakeServices services;
    frmAbout box(services, nullptr);
    // As painted: as many rows hold ink as in a label with room to spare, so nothing is cut.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QLabel roomy(box.Label3->text());
    roomy.setFont(box.Label3->font());
    roomy.setPalette(box.Label3->palette());
    roomy.resize(box.Label3->width(), 3 * box.Label3->height());
    const auto inkRows = [](const QImage &image) {
        const QRgb paper = image.pixel(0, 0);
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != paper) {
                    ++rows;
                    break;
                }
        return rows;
    };
    const int reference = inkRows(roomy.grab().toImage());
    QVERIFY(reference > 0);
    QCOMPARE(inkRows(box.Label3->grab().toImage()), reference);
}

void TestFrmAbout::ticksAlternatePictures()
{
    FakeServices services;
    for (int opening = 0; opening < 2; ++opening) {
        frmAbout box(services, nullptr);
        box.show();
        QCOMPARE(box.Timer1->interval(), 1000);
        QVERIFY(box.Timer1->isActive());
        QCOMPARE(box.flag(), 0);
        QVERIFY(box.Image2[0]->isVisible() && box.Image2[1]->isVisible());
        box.Timer1_Timer();
        QVERIFY(box.Image2[1]->isVisible() && !box.Image2[0]->isVisible());
        QCOMPARE(box.flag(), 1);
        box.Timer1_Timer();
        QVERIFY(box.Image2[0]->isVisible() && !box.Image2[1]->isVisible());
        QCOMPARE(box.flag(), 0);
        box.Timer1_Timer();
        QVERIFY(box.Image2[1]->isVisible() && !box.Image2[0]->isVisible());
    }
    // And the real timer ticks by itself.
    frmAbout box(services, nullptr);
    box.show();
    QTRY_COMPARE_WITH_TIMEOUT(box.flag(), 1, 3000);
}

void TestFrmAbout::closesWithOkEnterEscape_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("OK") << 0;
    QTest::newRow("Enter") << 1;
    QTest::newRow("Esc") << 2;
}

void TestFrmAbout::closesWithOkEnterEscape()
{
    QFETCH(int, way);
    FakeServices services;
    frmAbout box(services, nullptr);
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    if (way == 0)
        QTest::mouseClick(box.cmdOK, Qt::LeftButton);
    else
        QTest::keyClick(&box, way == 1 ? Qt::Key_Return : Qt::Key_Escape);
    QVERIFY(!box.isVisible());
    QVERIFY(services.openedUrls.isEmpty());
    QVERIFY(services.startedPrograms.isEmpty());
}

void TestFrmAbout::linkOpensMakerPage()
{
    FakeServices services;
    frmAbout box(services, nullptr);
    box.show();
    QTest::mouseClick(box.Label4, Qt::LeftButton);
    QCOMPARE(services.openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://tintwright.example.org/"))});
    QVERIFY(box.isVisible());
}

void TestFrmAbout::menusOpenBoxAndPage()
{
    FakeServices services;
    Module1 module;
    frmHtml window(module, services);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<frmAbout *>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = true;
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier); // returns once the box is closed
    QVERIFY(seen);
    window.mnuAboutUpdates->trigger();
    QCOMPARE(services.openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://tintwright.example.org/"))});
}

QTEST_MAIN(TestFrmAbout)
#include "tst_frmabout.moc"
