#include "fakeservices.h"
#include "gui/dialogs/frmabout.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/platform/drawings.h"

#include <QAction>
#include <QLabel>
#include <QTest>

class TestDrawings : public QObject
{
    Q_OBJECT
private slots:
    void aboutPicturesAreOpaqueAt48Units_data();
    void aboutPicturesAreOpaqueAt48Units();
    void aboutPicturesSwapTwoPencils();
    void iconsDrawAtTheAskedScale_data();
    void iconsDrawAtTheAskedScale();
    void windowsShowTheDrawings();
};

void TestDrawings::aboutPicturesAreOpaqueAt48Units_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<int>("pixels");
    QTest::newRow("1") << 1.0 << 48;
    QTest::newRow("1.5") << 1.5 << 72;
    QTest::newRow("2") << 2.0 << 96;
    QTest::newRow("3") << 3.0 << 144;
}

void TestDrawings::aboutPicturesAreOpaqueAt48Units()
{
    QFETCH(qreal, scale);
    QFETCH(int, pixels);
    const QColor grey(200, 201, 202);
    for (int index : {0, 1}) {
        const QImage picture = drawings::aboutPicture(index, scale, grey);
        QCOMPARE(picture.size(), QSize(pixels, pixels));
        QCOMPARE(picture.deviceIndependentSize(), QSizeF(48, 48));
        QCOMPARE(picture.depth(), 24);
        QVERIFY(!picture.hasAlphaChannel());
        // The corners are the background, not transparency that would show the other picture.
        for (const QPoint corner : {QPoint(0, 0), QPoint(pixels - 1, 0), QPoint(0, pixels - 1)})
            QCOMPARE(picture.pixelColor(corner), grey);
    }
}

void TestDrawings::aboutPicturesSwapTwoPencils()
{
    const QImage first = drawings::aboutPicture(0, 1.0, Qt::white);
    const QImage second = drawings::aboutPicture(1, 1.0, Qt::white);
    // Middle of the upright pencil: red in the first picture, yellow in the second.
    const QColor upright0 = first.pixelColor(19, 16);
    const QColor upright1 = second.pixelColor(19, 16);
    QVERIFY2(upright0.red() > 180 && upright0.green() < 80, qPrintable(upright0.name()));
    QVERIFY2(upright1.red() > 180 && upright1.green() > 160, qPrintable(upright1.name()));
    // The green pencil and the cup stay as they are.
    QCOMPARE(first.pixelColor(25, 15), second.pixelColor(25, 15));
    QCOMPARE(first.pixelColor(24, 40), second.pixelColor(24, 40));
}

void TestDrawings::iconsDrawAtTheAskedScale_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<int>("pixels");
    QTest::newRow("1") << 1.0 << 32;
    QTest::newRow("1.5") << 1.5 << 48;
    QTest::newRow("2") << 2.0 << 64;
    QTest::newRow("3") << 3.0 << 96;
}

void TestDrawings::iconsDrawAtTheAskedScale()
{
    QFETCH(qreal, scale);
    QFETCH(int, pixels);
    const QIcon icon = drawings::icon(QStringLiteral(":/svg/1-disk.svg"));
    QVERIFY(!icon.isNull());
    const QPixmap drawn = icon.pixmap(QSize(32, 32), scale);
    QCOMPARE(drawn.size(), QSize(pixels, pixels));
    QCOMPARE(drawn.deviceIndependentSize(), QSizeF(32, 32));
    // Drawn, not blank: the disk's blue body fills the middle of the lower half.
    const QColor body = drawn.toImage().pixelColor(pixels / 8, pixels * 3 / 4);
    QVERIFY2(body.blue() > body.red() && body.alpha() == 255, qPrintable(body.name(QColor::HexArgb)));
    QVERIFY(icon.pixmap(QSize(32, 32), scale, QIcon::Disabled).toImage() != drawn.toImage());
    QVERIFY(drawings::icon(QStringLiteral(":/svg/no-such.svg")).isNull());
}

void TestDrawings::windowsShowTheDrawings()
{
    FakeServices services;
    frmAbout box(services, nullptr);
    for (QLabel *picture : box.Image2) {
        QCOMPARE(picture->pixmap().deviceIndependentSize(), QSizeF(48, 48));
        QVERIFY(!picture->pixmap().hasAlphaChannel());
    }
    Module1 module;
    frmHtml window(module, services);
    for (int index : {1, 2, 4, 6, 7, 9, 10})
        QVERIFY2(!window.toolbarButtons[index]->icon().pixmap(QSize(32, 32), 2.0).isNull(), qPrintable(QString::number(index)));
}

QTEST_MAIN(TestDrawings)
#include "tst_drawings.moc"
