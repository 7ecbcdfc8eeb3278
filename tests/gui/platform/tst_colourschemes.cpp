#include "core/colour/contrast.h"
#include "accessibility.h"
#include "fakeservices.h"
#include "gui/batch/frmreview.h"
#include "gui/dialogs/frmabout.h"
#include "gui/mainwindow/colorpanel.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/platform/widgets.h"
#include "gui/readability/frmreadability.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QTest>

namespace {

colour::Rgb rgbOf(const QColor &c)
{
    return {qint16(c.red()), qint16(c.green()), qint16(c.blue())};
}

double ratio(const QColor &a, const QColor &b)
{
    return colour::contrastRatio(rgbOf(a), rgbOf(b));
}

// A dark scheme as a desktop theme gives it: light text on dark grey.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
    p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    p.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3A));
    p.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xE4));
    p.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x90, 0x90, 0x90));
    return p;
}

} // namespace

class TestColourSchemes : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void ownColoursReadable_data();
    void ownColoursReadable();
    void sampleKeepsChosenColoursUnderStyleSheet();
    void pictures();
};

void TestColourSchemes::cleanup()
{
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QPalette());
}

void TestColourSchemes::ownColoursReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light scheme") << false;
    QTest::newRow("dark scheme") << true;
}

void TestColourSchemes::ownColoursReadable()
{
    QFETCH(bool, dark);
    if (dark)
        QApplication::setPalette(darkPalette());
    FakeServices services;
    Module1 module;
    frmHtml window(module, services);
    const QColor background = window.client->palette().color(QPalette::Window);
    QCOMPARE(background == QColor(0x2B, 0x2B, 0x2B), dark);

    QList<std::pair<QString, double>> ratios;
    for (QLabel *label : {window.panel->Label1, window.panel->Label2, window.panel->Label3})
        ratios.append({label->text(), ratio(label->palette().color(QPalette::WindowText), background)});

    frmAbout about(services, nullptr);
    const QColor aboutBack = about.palette().color(QPalette::Window);
    for (QLabel *label : {about.lblTitle, about.lblDescription, static_cast<QLabel *>(about.Label4)})
        ratios.append({label->objectName(), ratio(label->palette().color(QPalette::WindowText), aboutBack)});
    ratios.append({about.Label1->text(), ratio(about.Label1->palette().color(QPalette::WindowText),
                                               about.Label1->palette().color(QPalette::Window))});

    window.mnuEditReadability_Click();
    const ReadabilityLine *line = window.readabilityWindow()->lines[0];
    ratios.append({QStringLiteral("fail mark"), ratio(line->failColour(), line->palette().color(QPalette::Window))});

    for (const auto &[what, figure] : std::as_const(ratios))
        QVERIFY2(figure >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(what).arg(figure)));
}

void TestColourSchemes::sampleKeepsChosenColoursUnderStyleSheet()
{
    qApp->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: black; }"));
    FakeServices services;
    Module1 module;
    frmHtml window(module, services);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.panel->pickColour(colour::Background, 0x00FFFF); // yellow: red + 256 * green
    const QImage sample = window.panel->lblText->grab().toImage();
    QCOMPARE(QColor(sample.pixel(1, 1)), QColor(255, 255, 0));
}

// Asked for with TINTWRIGHT_SHOTS=folder on a real display: the main, Readability and review
// windows under the dark scheme as PNG files, and the Readability window's accessible tree.
void TestColourSchemes::pictures()
{
    const QString folder = qEnvironmentVariable("TINTWRIGHT_SHOTS");
    if (folder.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("no folder for pictures, or no real display");
    QApplication::setPalette(darkPalette());
    FakeServices services;
    Module1 module;
    frmHtml window(module, services);
    window.move(10, 10);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.panel->pickColour(colour::Link, 0x808000); // teal links: some rows fail
    window.mnuEditReadability_Click();
    frmReadability *readability = window.readabilityWindow();
    QVERIFY(QTest::qWaitForWindowExposed(readability));
    std::vector<batch::PagePlan> pages{{QStringLiteral("/site/p10.html"), 10, QStringLiteral("<body bgcolor=red>"), QString(), QString()},
                                       {QStringLiteral("/site/p2.html"), 10, QStringLiteral("<body>"), QString(), QString()},
                                       {QStringLiteral("/site/notes.html"), 10, QString(), QString(), QStringLiteral("no BODY tag")}};
    const std::vector<batch::PassedOver> passedOver{{QStringLiteral("/site/.git"), QStringLiteral("hidden folder")},
                                                    {QStringLiteral("/site/old"), QStringLiteral("symbolic link: not followed")}};
    frmReview review(std::move(pages), window.txtAnswer->toPlainText(), nullptr);
    review.showPassedOver(passedOver);
    review.resize(900, 360);
    review.move(10, 600);
    review.show();
    QVERIFY(QTest::qWaitForWindowExposed(&review));
    QCoreApplication::processEvents();
    for (const auto &[name, shown] : {std::pair<const char *, QWidget *>{"main", &window}, {"readability", readability}, {"review", &review}}) {
        const QPixmap picture = shown->screen()->grabWindow(shown->winId());
        QVERIFY(picture.save(folder + QStringLiteral("/dark-%1.png").arg(QLatin1StringView(name))));
    }
    QFile tree(folder + QStringLiteral("/readability-accessible-tree.txt"));
    QVERIFY(tree.open(QIODevice::WriteOnly | QIODevice::Truncate));
    tree.write(accessibleTree(readability).join(QLatin1Char('\n')).toUtf8() + '\n');
}

QTEST_MAIN(TestColourSchemes)
#include "tst_colourschemes.moc"
