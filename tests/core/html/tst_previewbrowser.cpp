#include "core/colour/bodytag.h"
#include "core/html/headerpage.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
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
    void relativeBackgroundLoadsThroughBase();
};

namespace {

// Headless Chromium's picture of the page, or a null image with the reason in failure.
QImage screenshot(const QString &chromium, const QString &pagePath, const QTemporaryDir &dir, QByteArray *failure)
{
    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                             QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                             QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                             QStringLiteral("--disable-sync"), QStringLiteral("--hide-scrollbars"),
                             QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile")),
                             QStringLiteral("--window-size=800,600"), QStringLiteral("--screenshot=") + shot,
                             QUrl::fromLocalFile(pagePath).toString()});
    if (!browser.waitForFinished(90000)) {
        *failure = "chromium did not finish";
        return QImage();
    }
    *failure = browser.readAll();
    return QImage(shot);
}

} // namespace

void TestPreviewBrowser::browserShowsChosenColours()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL("chromium is not installed");
        QSKIP("chromium is not installed");
    }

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

    QByteArray failure;
    const QImage image = screenshot(chromium, pagePath, dir, &failure);
    QVERIFY2(!image.isNull(), failure.constData());

    QCOMPARE(image.pixelColor(4, 4), background);
    QCOMPARE(image.pixelColor(image.width() - 4, image.height() - 4), background);
    int textPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            textPixels += image.pixelColor(x, y) == text;
    QVERIFY2(textPixels > 100, qPrintable(QString::number(textPixels)));
}

// The page is written away from the author's folder, as Preview writes it; its BASE line lets
// the relative background picture load from the folder it belongs to.
void TestPreviewBrowser::relativeBackgroundLoadsThroughBase()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL("chromium is not installed");
        QSKIP("chromium is not installed");
    }

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("site")) && QDir(dir.path()).mkpath(QStringLiteral("preview")));
    const QColor picture(0x12, 0xA0, 0x3C);
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(picture);
    QVERIFY(tile.save(dir.filePath(QStringLiteral("site/bg01.png"))));

    html::HeaderPage page;
    page.bodyTag = colour::buildBodyTag(colour::ColorTable(), QStringLiteral("bg01.png"));
    page.preview = true;
    page.baseFolder = dir.filePath(QStringLiteral("site"));
    const QString pagePath = dir.filePath(QStringLiteral("preview/twtemp.html"));
    QCOMPARE(html::writeHeaderPage(pagePath, page), QString());

    QByteArray failure;
    const QImage image = screenshot(chromium, pagePath, dir, &failure);
    QVERIFY2(!image.isNull(), failure.constData());
    QCOMPARE(image.pixelColor(4, 4), picture);
    QCOMPARE(image.pixelColor(image.width() - 4, image.height() - 4), picture);
}

QTEST_GUILESS_MAIN(TestPreviewBrowser)
#include "tst_previewbrowser.moc"
