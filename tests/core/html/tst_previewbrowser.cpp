#include "core/colour/bodytag.h"
#include "core/html/headerpage.h"
#include "browser.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// The preview page in a real browser: headless Chromium draws it, and the picture shows the
// chosen background and text colours.
class TestPreviewBrowser : public QObject
{
    Q_OBJECT
private slots:
    void browserShowsChosenColours();
};

void TestPreviewBrowser::browserShowsChosenColours()
{
    TW_REQUIRE_TOOL(chromium, "chromium");

    colour::ColorTable table;
    const QColor background(0x33, 0x66, 0x99);
    const QColor text(0xFF, 0xCC, 0x00);
    table.at(colour::Background, colour::Red) = 0x33;
    table.at(colour::Background, colour::Green) = 0x66;
    table.at(colour::Background, colour::Blue) = 0x99;
    table.at(colour::Text, colour::Red) = 0xFF;
    table.at(colour::Text, colour::Green) = 0xCC;

    QTemporaryDir dir;
    html::HeaderPage page;
    page.bodyTag = colour::buildBodyTag(table, QString());
    page.title = QStringLiteral("Preview");
    page.preview = true;
    page.sampleLink = QStringLiteral("https://tintwright.example.org/");
    page.major = 2;
    const QString pagePath = dir.filePath(QStringLiteral("twtemp.html"));
    QCOMPARE(html::writeHeaderPage(pagePath, page), QString());

    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(chromium, headlessChromiumArguments(dir.filePath(QStringLiteral("profile")))
                                << QStringLiteral("--window-size=800,600") << QStringLiteral("--screenshot=") + shot
                                << QUrl::fromLocalFile(pagePath).toString());
    QVERIFY2(browser.waitForFinished(90000), "chromium did not finish");
    QImage image(shot);
    QVERIFY2(!image.isNull(), browser.readAll().constData());

    QCOMPARE(image.pixelColor(4, 4), background);
    QCOMPARE(image.pixelColor(image.width() - 4, image.height() - 4), background);
    int textPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            textPixels += image.pixelColor(x, y) == text;
    QVERIFY2(textPixels > 100, qPrintable(QString::number(textPixels)));
}

QTEST_GUILESS_MAIN(TestPreviewBrowser)
#include "tst_previewbrowser.moc"
