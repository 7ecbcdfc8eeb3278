/*
 * Tests the background-image chooser frmBrowse against a temporary folder of good and broken
 * pictures. Each test builds a Fixture, which writes the files, makes that folder current only
 * while the dialog is constructed, and shows the dialog bound to a QLineEdit that starts as
 * "old.gif". Tests drive the lists, check boxes and buttons, then read txtFile, the preview
 * widgets, the bound name box and what FakeServices recorded. Preview results are awaited with
 * QTRY_ checks because a picture shows after its selection, not during it.
 */
#include "gui/dialogs/frmbrowse.h"
#include "core/preview/previewsizing.h"
#include "chooseranswer.h"
#include "fakeservices.h"
#include "files.h"
#include "layoutcheck.h"
#include "gifwriter.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/platform/qtservices.h"
#include "core/platform/twips.h"
#include "gui/platform/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// GIFs come from the solidGif helper because Qt's image plugins read GIF but do not write it.
// Other formats encode a solid RGB32 image through QImageWriter. The result is false when writing
// fails.
bool writePicture(const QString &path, QSize size, const char *format)
{
    if (qstrcmp(format, "gif") == 0)
        return writeFile(path, solidGif(size));
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QImageWriter writer(path, format);
    return writer.write(image);
}


// A folder of pictures, made the process's current folder while the chooser opens.
struct Fixture
{
    // Declared first, so it is destroyed last: the dialog in chooser goes away before the folder
    // it lists is removed.
    QTemporaryDir dir;
    FakeServices services;
    // The box the dialog writes its answer into. It starts as "old.gif", so cancel tests can show
    // that it is left alone.
    QLineEdit imageName{QStringLiteral("old.gif")};
    std::unique_ptr<frmBrowse> chooser;

    Fixture()
    {
        // The sub folder holds only inner.gif, which gives the one-entry listing that the
        // folder-change test expects.
        QDir(dir.path()).mkdir(QStringLiteral("sub"));
        writePicture(dir.filePath(QStringLiteral("small.gif")), QSize(100, 50), "gif");
        writePicture(dir.filePath(QStringLiteral("tall.jpg")), QSize(100, 300), "jpeg");
        writePicture(dir.filePath(QStringLiteral("IMG_0001.JPG")), QSize(600, 1000), "jpeg");
        writePicture(dir.filePath(QStringLiteral("sub/inner.gif")), QSize(10, 10), "gif");
        // PNG bytes under a .gif name, which the broken-picture test expects to be refused as not
        // a GIF.
        writePicture(dir.filePath(QStringLiteral("renamed.gif")), QSize(10, 10), "png");
        writeFile(dir.filePath(QStringLiteral("corrupt.jpg")), QByteArray("\xff\xd8\xff\xe0 this is not really a JPEG"));
        // A zero-byte file, for the "The file is empty" message.
        writeFile(dir.filePath(QStringLiteral("empty.jpg")), QByteArray());
        // A .txt file never appears in the listing, while text under a .gif name (the next file)
        // does.
        writeFile(dir.filePath(QStringLiteral("notes.txt")), QByteArray("text"));
        writeFile(dir.filePath(QStringLiteral("notes.gif")), QByteArray("just some notes\n"));
        const QByteArray gif = solidGif(QSize(40, 40));
        // The first half of a valid GIF, for the truncated-GIF message.
        writeFile(dir.filePath(QStringLiteral("cut.gif")), gif.left(gif.size() / 2));
        // The dialog lists the process's current folder when it is built. The previous folder is
        // restored right after, so no other code runs inside the temporary one.
        const QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        chooser = std::make_unique<frmBrowse>(&imageName, services, nullptr);
        QDir::setCurrent(before);
        chooser->show();
    }

    // The absolute form of the folder, compared with Dir1's path and used to build the expected
    // full-path names.
    QString folder() const { return QDir(dir.path()).absolutePath(); }

    // The picture's place in the window's pixels, as the preview sizing gives it.
    static QRect shownRect(QSize pixels)
    {
        // Pixels become twips by multiplying by 15, go through preview::placement, and come back
        // by dividing by 15. For example, 100 x 50 pixels enter as 1500 x 750 twips.
        const QRectF twipsRect = preview::placement(pixels.width() * 15.0f, pixels.height() * 15.0f);
        // qMax keeps a width or height of at least one pixel, even when a rounded twips size falls
        // below one pixel.
        return QRect(qRound(twipsRect.left() / 15), qRound(twipsRect.top() / 15), qMax(1, qRound(twipsRect.width() / 15)),
                     qMax(1, qRound(twipsRect.height() / 15)));
    }

    // Setting the current item drives the dialog's selection handling just as a click would. A
    // failed QVERIFY here returns only from this helper: the failure is recorded and the caller
    // runs on to its next check.
    void select(const QString &name)
    {
        const QList<QListWidgetItem *> items = chooser->File1->findItems(name, Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        chooser->File1->setCurrentItem(items.constFirst());
    }

    // "off", "empty" or "showing"
    QString previewState() const
    {
        // A visible "Preview Disabled" label means the preview is off. If the picture is visible
        // as well, "both?" is returned, and it matches none of the states the tests compare
        // against.
        if (chooser->lblPreview->isVisible())
            return chooser->Image1->isVisible() ? QStringLiteral("both?") : QStringLiteral("off");
        return chooser->Image1->isVisible() ? QStringLiteral("showing") : QStringLiteral("empty");
    }
};

} // namespace

// QTest runs these private slots in the order they are declared, and each _data slot supplies rows
// for the slot of the same name.
class TestFrmBrowse : public QObject
{
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void listsPicturesOnly();
    void previewStates();
    void previewGeometry_data();
    void previewGeometry();
    void smallPicturesShowTheirPixels_data();
    void smallPicturesShowTheirPixels();
    void tenBigPicturesInARow();
    void brokenPictures_data();
    void brokenPictures();
    void fullPathRewritesName();
    void okCases_data();
    void okCases();
    void cancelAndEscapeChangeNothing();
    void folderChangeKeepsNameAndPreview();
    void properties();
    void labelsFocusTheirLists();
    void folderListShowsFocus_data();
    void folderListShowsFocus();
    void unreadableDriveIsIgnored();
    void mainWindowPutsNameIntoTag();
    void noFileManagerOnTheBus();
};

void TestFrmBrowse::folderListShowsFocus_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The folder list with the focus looks different from the list without it, and not only in its
// current row (the style marks that row the same either way).
void TestFrmBrowse::folderListShowsFocus()
{
    // The dark row swaps in a hand-made dark palette, so the focus mark must also show against
    // dark colours.
    QFETCH(bool, dark);
    if (dark) {
        QPalette p;
        p.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
        p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
        p.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
        p.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
        p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xE4));
        // The palette applies to the whole application, so it is reset at the end of this test
        // before any other test runs.
        QApplication::setPalette(p);
    }
    Fixture f;
    f.chooser->activateWindow(); // a display without a window manager activates nothing by itself
    QVERIFY(QTest::qWaitForWindowActive(f.chooser.get()));
    FolderList *list = f.chooser->Dir1;
    // Focus sits first on the properties button, so the list is grabbed once without focus before
    // Tab moves focus onto it.
    f.chooser->cmdProp->setFocus();
    QTRY_VERIFY(f.chooser->cmdProp->hasFocus());
    const QImage without = list->grab().toImage();
    // By the keyboard, as styles show focus marks only then.
    QTest::keyClick(f.chooser->cmdProp, Qt::Key_Tab);
    QTRY_VERIFY(list->hasFocus());
    QImage with = list->grab().toImage();
    // The ring lies along the list's edges, away from the rows' text.
    const QRect inside = list->viewport()->geometry();
    int changed = 0;
    // Samples the top and bottom rows of the viewport rectangle and then its left and right
    // columns. The four corners are counted twice.
    for (int x = inside.left(); x <= inside.right(); ++x)
        for (int y : {inside.top(), inside.bottom()})
            changed += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x : {inside.left(), inside.right()})
            changed += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
    // More pixels must change than a single edge row holds. For example, a 200 x 150 viewport
    // offers at most 700 samples, and more than 200 of them must differ.
    QVERIFY2(changed > inside.width(), qPrintable(QString::number(changed)));
    // The picture for a person to look at, when asked for on a real display.
    const QString folder = qEnvironmentVariable("TINTWRIGHT_SHOTS");
    // The offscreen platform has no real screen to grab, so the saved picture is made only on a
    // real display.
    if (!folder.isEmpty() && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        // Lets any pending paints land before the screen is grabbed.
        QCoreApplication::processEvents();
        QVERIFY(f.chooser->screen()->grabWindow(f.chooser->winId())
                    .save(folder + QStringLiteral("/chooser-%1.png").arg(dark ? u"dark" : u"light")));
    }
    QApplication::setPalette(QPalette());
}

// Each row names a child widget, gives its expected geometry in twips through twips::rect, and
// gives its expected text. Widgets with no text property read back as an empty string, which
// matches the default caption "".
void TestFrmBrowse::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    auto row = [](const char *name, int l, int t, int w, int h, const char *caption = "") {
        QTest::newRow(name) << QString::fromLatin1(name) << twips::rect(l, t, w, h) << QString::fromLatin1(caption);
    };
    row("Label1", 240, 96, 876, 204, "File Listing:");
    row("File1", 192, 336, 3180, 1845);
    row("cmdProp", 1440, 2280, 1815, 375, "File P&roperties");
    row("Label2", 195, 2520, 900, 210, "Directory:");
    row("Dir1", 192, 2760, 3180, 1890);
    row("Label3", 240, 4752, 1644, 204, "Drive:");
    row("Drive1", 192, 4992, 3180, 288);
    row("Shape1", 3600, 180, 3024, 3432);
    row("Shape2", 3610, 190, 3030, 3435);
    row("lblPreview", 4272, 1728, 1740, 828, "Preview Disabled");
    row("Image1", 3660, 190, 2592, 3036);
    row("chkPreview", 3696, 3696, 2205, 252, "&Preview Image Selected");
    row("chkFull", 3696, 3984, 1350, 252, "Use &Full Path");
    row("Label4", 3645, 4320, 930, 210, "File Name:");
    row("txtFile", 3600, 4560, 2988, 252);
    row("Command2", 4560, 4944, 972, 396, "&Cancel");
    row("Command1", 5712, 4944, 972, 396, "&OK");
}

// Every row also checks the window title and fixed size, and checks that no widget text is cut
// off. Each widget is then found by its object name.
void TestFrmBrowse::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    Fixture f;
    QCOMPARE(f.chooser->windowTitle(), QStringLiteral("Background Image.."));
    QCOMPARE(f.chooser->size(), QSize(456, 362));
    {
        // cutTexts returns a description of each text that does not fit, joined here into the
        // failure message.
        const QStringList cut = cutTexts(f.chooser.get());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }
    auto *widget = f.chooser->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), place);
    QCOMPARE(widget->property("text").toString(), caption);
}

// The expected order ignores case: IMG_0001.JPG sorts between empty.jpg and notes.gif. Neither
// notes.txt nor the sub folder is listed.
void TestFrmBrowse::listsPicturesOnly()
{
    Fixture f;
    QStringList names;
    for (int i = 0; i < f.chooser->File1->count(); ++i)
        names << f.chooser->File1->item(i)->text();
    QCOMPARE(names, (QStringList{"corrupt.jpg", "cut.gif", "empty.jpg", "IMG_0001.JPG", "notes.gif", "renamed.gif",
                                 "small.gif", "tall.jpg"}));
    QCOMPARE(f.chooser->Dir1->path(), f.folder());
    // On opening, nothing is selected, the name box is empty and both check boxes are clear.
    QVERIFY(f.chooser->selectedFileName().isEmpty());
    QCOMPARE(f.chooser->txtFile->text(), QString());
    QVERIFY(!f.chooser->chkPreview->isChecked());
    QVERIFY(!f.chooser->chkFull->isChecked());
    QVERIFY(!f.chooser->Drive1->currentText().isEmpty());
}

// Walks the preview through off, empty and showing. Selecting while the preview is off fills only
// the name box.
void TestFrmBrowse::previewStates()
{
    Fixture f;
    QCOMPARE(f.previewState(), QStringLiteral("off"));
    f.chooser->chkPreview->setChecked(true);
    QCOMPARE(f.previewState(), QStringLiteral("empty")); // ticked, nothing selected
    f.chooser->chkPreview->setChecked(false);
    QCOMPARE(f.previewState(), QStringLiteral("off"));
    f.select(QStringLiteral("small.gif"));
    QCOMPARE(f.previewState(), QStringLiteral("off")); // only the name box changes
    QCOMPARE(f.chooser->txtFile->text(), QStringLiteral("small.gif"));
    f.chooser->chkPreview->setChecked(true);
    // QTRY_ because the picture appears after the tick, not during it.
    QTRY_COMPARE(f.previewState(), QStringLiteral("showing"));
    QVERIFY(!f.chooser->Image1->pixmap().isNull());
    f.chooser->chkPreview->setChecked(false);
    QCOMPARE(f.previewState(), QStringLiteral("off"));
    QVERIFY(f.services.messages.isEmpty());
}

void TestFrmBrowse::previewGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("pixels");
    QTest::newRow("fits") << "small.gif" << QSize(100, 50);
    QTest::newRow("tall") << "tall.jpg" << QSize(100, 300);
    // The upper-case .JPG name checks that extensions are matched without regard to case.
    QTest::newRow("wide then tall, upper-case name") << "IMG_0001.JPG" << QSize(600, 1000);
}

void TestFrmBrowse::previewGeometry()
{
    QFETCH(QString, name);
    QFETCH(QSize, pixels);
    Fixture f;
    f.chooser->chkPreview->setChecked(true);
    f.select(name);
    QTRY_COMPARE(f.previewState(), QStringLiteral("showing"));
    const QRect expected = Fixture::shownRect(pixels);
    // The picture fills the sizing's rectangle; the frame lies around it.
    QCOMPARE(f.chooser->Image1->contentsRect().translated(f.chooser->Image1->pos()), expected);
    QCOMPARE(f.chooser->Image1->geometry(), expected.adjusted(-1, -1, 1, 1));
    // Decoded at the size shown, not at its own.
    QCOMPARE(f.chooser->Image1->pixmap().size(), expected.size());
}

// Pictures of one to three pixels check that scaling up to the shown rectangle leaves every shown
// pixel the picture's own colour.
void TestFrmBrowse::smallPicturesShowTheirPixels_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::newRow("1 x 1") << QSize(1, 1);
    QTest::newRow("2 x 2") << QSize(2, 2);
    QTest::newRow("3 x 1") << QSize(3, 1);
}

void TestFrmBrowse::smallPicturesShowTheirPixels()
{
    QFETCH(QSize, pixels);
    Fixture f;
    // dot.gif is written after the dialog opened, so Dir1_Change is called to list it again.
    QVERIFY(writeFile(f.dir.filePath(QStringLiteral("dot.gif")), makeGif(GifPicture(pixels, {qRgb(20, 180, 40)}))));
    f.chooser->Dir1_Change(); // list the new file
    f.chooser->chkPreview->setChecked(true);
    f.select(QStringLiteral("dot.gif"));
    QTRY_COMPARE(f.previewState(), QStringLiteral("showing"));
    const QImage window = f.chooser->grab().toImage();
    const QRect shown = Fixture::shownRect(pixels);
    // Every pixel inside the shown rectangle must be exactly the picture's green, so any blending
    // at the edges fails.
    for (int y = shown.top(); y <= shown.bottom(); ++y)
        for (int x = shown.left(); x <= shown.right(); ++x)
            QCOMPARE(QColor(window.pixel(x, y)), QColor(20, 180, 40));
    // The frame: just outside the picture on every side.
    for (const QPoint &at : {shown.topLeft() - QPoint(1, 1), shown.bottomRight() + QPoint(1, 1)})
        QCOMPARE(QColor(window.pixel(at)), QColor(Qt::black));
}

void TestFrmBrowse::tenBigPicturesInARow()
{
    // Ten 8000 x 8000 pictures that differ in their colour only; arrowing through them shows the
    // last one alone and leaves the event loop free while they decode.
    Fixture f;
    const QString folder = f.dir.filePath(QStringLiteral("big"));
    QVERIFY(QDir().mkpath(folder));
    // One single-colour 8000 x 8000 GIF is encoded once, and each copy differs only in one byte.
    // big9.gif gets 20 * 9 = 180, the value the pixel check on the shown picture expects.
    const QByteArray gif = makeGif(GifPicture(QSize(8000, 8000), {qRgb(0, 0, 0)}));
    QVERIFY(!gif.isEmpty());
    for (int i = 0; i < 10; ++i) {
        QByteArray coloured = gif;
        coloured[13] = char(20 * i); // the first colour of the global table
        QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("big%1.gif").arg(i)), coloured));
    }
    // Setting the path re-lists the files, so all ten big pictures are counted at once.
    f.chooser->Dir1->setPath(folder);
    QCOMPARE(f.chooser->File1->count(), 10);
    f.chooser->chkPreview->setChecked(true);
    // Each previewShown signal carries the shown file's path as its first argument.
    QSignalSpy shown(f.chooser.get(), &frmBrowse::previewShown);

    QElapsedTimer gap;
    qint64 longest = 0;
    // A timer fires every 5 ms and records the longest gap between ticks. A long gap means the
    // event loop was blocked, for instance by decoding on the GUI thread.
    QTimer probe;
    probe.setInterval(5);
    connect(&probe, &QTimer::timeout, this, [&] { longest = qMax(longest, gap.restart()); });
    gap.start();
    probe.start();
    f.chooser->File1->setFocus();
    // Focus and row 0 come first, so each Down key moves the selection by one row.
    f.chooser->File1->setCurrentRow(0);
    for (int i = 1; i < 10; ++i) {
        QTest::keyClick(f.chooser->File1, Qt::Key_Down);
        QCOMPARE(f.chooser->txtFile->text(), QStringLiteral("big%1.gif").arg(i)); // the name at once
        // While the pictures are still decoding, the preview stays empty rather than showing an
        // older picture.
        QCOMPARE(f.previewState(), QStringLiteral("empty"));
    }
    // Waits up to 60 seconds for one preview signal. That signal must be for big9.gif, so none of
    // the earlier selections was shown first.
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 60000);
    probe.stop();
    QCOMPARE(shown[0][0].toString(), QDir(folder).filePath(QStringLiteral("big9.gif")));
    QCOMPARE(f.previewState(), QStringLiteral("showing"));
    QCOMPARE(QColor(f.chooser->Image1->pixmap().toImage().pixel(5, 5)), QColor(180, 0, 0));
    // Generous beside the 50 ms aimed at: the machine running the tests may be busy.
    QVERIFY2(longest < 250, qPrintable(QStringLiteral("the event loop stalled %1 ms").arg(longest)));
    QVERIFY(f.services.messages.isEmpty());

    // OK while a picture decodes takes the selection as it stands.
    QTest::keyClick(f.chooser->File1, Qt::Key_Up);
    QTest::mouseClick(f.chooser->Command1, Qt::LeftButton);
    QCOMPARE(f.imageName.text(), QStringLiteral("big8.gif"));
    QCOMPARE(f.chooser->result(), int(QDialog::Accepted));
    QVERIFY(!f.chooser->isVisible());
}

// Each broken file is paired with the exact message text the dialog reports for it.
void TestFrmBrowse::brokenPictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    QTest::newRow("corrupt JPEG") << "corrupt.jpg"
                                  << "The JPEG picture is damaged: its size cannot be read (JPEG datastream contains no image)";
    QTest::newRow("PNG named .gif") << "renamed.gif" << "The file is not a GIF picture";
    QTest::newRow("text named .gif") << "notes.gif" << "The file is not a GIF picture";
    QTest::newRow("truncated GIF") << "cut.gif" << "The GIF picture is damaged: its data ends before the picture is complete";
    QTest::newRow("empty file") << "empty.jpg" << "The file is empty";
}

void TestFrmBrowse::brokenPictures()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    Fixture f;
    f.chooser->chkPreview->setChecked(true);
    // A good picture is shown first, so each row also proves that a broken selection clears the
    // old picture and leaves the preview empty.
    f.select(QStringLiteral("small.gif"));
    QTRY_COMPARE(f.previewState(), QStringLiteral("showing"));
    f.select(name);
    QCOMPARE(f.chooser->txtFile->text(), name);
    // QTRY_ because the error is only known once the file has been read.
    QTRY_COMPARE(f.services.messages.size(), 1);
    QCOMPARE(f.services.messages[0].title, QStringLiteral("Cannot Open File"));
    QCOMPARE(f.services.messages[0].icon, Services::Icon::Critical);
    QCOMPARE(f.services.messages[0].text, error);
    QCOMPARE(f.previewState(), QStringLiteral("empty"));
}

// Ticking Use Full Path rewrites the current name as folder + "/" + name and leaves the preview
// alone. Later selections stay full, and clearing the tick returns to the bare name.
void TestFrmBrowse::fullPathRewritesName()
{
    Fixture f;
    f.select(QStringLiteral("tall.jpg"));
    f.chooser->chkFull->setChecked(true);
    QCOMPARE(f.chooser->txtFile->text(), f.folder() + QStringLiteral("/tall.jpg"));
    QCOMPARE(f.previewState(), QStringLiteral("off"));
    f.select(QStringLiteral("small.gif"));
    QCOMPARE(f.chooser->txtFile->text(), f.folder() + QStringLiteral("/small.gif"));
    f.chooser->chkFull->setChecked(false);
    QCOMPARE(f.chooser->txtFile->text(), QStringLiteral("small.gif"));
}

void TestFrmBrowse::okCases_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<bool>("full");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QString>("result"); // "F/" stands for the folder
    QTest::newRow("no file, name") << "" << false << false << "";
    // With full path on and nothing selected, the answer is the folder itself with a trailing
    // slash.
    QTest::newRow("no file, full path") << "" << true << false << "F/";
    QTest::newRow("file, name") << "small.gif" << false << false << "small.gif";
    QTest::newRow("file, full path") << "small.gif" << true << false << "F/small.gif";
    QTest::newRow("double-click is OK") << "tall.jpg" << false << true << "tall.jpg";
}

void TestFrmBrowse::okCases()
{
    QFETCH(QString, select);
    QFETCH(bool, full);
    QFETCH(bool, doubleClick);
    QFETCH(QString, result);
    Fixture f;
    // An empty select column means OK is pressed with no file chosen.
    if (!select.isEmpty())
        f.select(select);
    f.chooser->chkFull->setChecked(full);
    if (doubleClick) {
        QListWidgetItem *item = f.chooser->File1->currentItem();
        const QRect at = f.chooser->File1->visualItemRect(item);
        // Both clicks land on the centre of the current item. The double-click alone must accept
        // the dialog, as OK does.
        QTest::mouseClick(f.chooser->File1->viewport(), Qt::LeftButton, {}, at.center());
        QTest::mouseDClick(f.chooser->File1->viewport(), Qt::LeftButton, {}, at.center());
    } else {
        QTest::mouseClick(f.chooser->Command1, Qt::LeftButton);
    }
    // Swaps the "F/" placeholder for the real folder and its slash.
    result.replace(QStringLiteral("F/"), f.folder() + QLatin1Char('/'));
    QCOMPARE(f.imageName.text(), result);
    QVERIFY(!f.chooser->isVisible());
    QCOMPARE(f.chooser->result(), int(QDialog::Accepted));
}

void TestFrmBrowse::cancelAndEscapeChangeNothing()
{
    // The three ways are the Cancel button, the Escape key and close(). Each uses a new Fixture,
    // and each must leave "old.gif" and a Rejected result even with a name and full path chosen.
    for (int way = 0; way < 3; ++way) {
        Fixture f;
        f.select(QStringLiteral("small.gif"));
        f.chooser->chkFull->setChecked(true);
        if (way == 0)
            QTest::mouseClick(f.chooser->Command2, Qt::LeftButton);
        else if (way == 1)
            QTest::keyClick(f.chooser.get(), Qt::Key_Escape);
        else
            f.chooser->close();
        QVERIFY(!f.chooser->isVisible());
        QCOMPARE(f.imageName.text(), QStringLiteral("old.gif"));
        QCOMPARE(f.chooser->result(), int(QDialog::Rejected));
    }
}

void TestFrmBrowse::folderChangeKeepsNameAndPreview()
{
    Fixture f;
    f.chooser->chkPreview->setChecked(true);
    f.select(QStringLiteral("small.gif"));
    QTRY_COMPARE(f.previewState(), QStringLiteral("showing"));
    // sub holds only inner.gif. The name box keeps small.gif and the preview keeps showing, and OK
    // still answers that name.
    f.chooser->Dir1->setPath(f.dir.filePath(QStringLiteral("sub")));
    QCOMPARE(f.chooser->File1->count(), 1);
    QCOMPARE(f.chooser->txtFile->text(), QStringLiteral("small.gif"));
    QCOMPARE(f.previewState(), QStringLiteral("showing"));
    QTest::mouseClick(f.chooser->Command1, Qt::LeftButton);
    QCOMPARE(f.imageName.text(), QStringLiteral("small.gif"));

    Fixture g;
    g.select(QStringLiteral("small.gif"));
    g.chooser->Dir1->setPath(g.dir.filePath(QStringLiteral("sub")));
    g.chooser->chkFull->setChecked(true);
    QTest::mouseClick(g.chooser->Command1, Qt::LeftButton);
    // After the folder change, ticking full path gives the sub folder with a trailing slash; the
    // earlier file name is not carried into it.
    QCOMPARE(g.imageName.text(), g.folder() + QStringLiteral("/sub/"));
}

void TestFrmBrowse::properties()
{
    Fixture f;
    f.select(QStringLiteral("small.gif"));
    QTest::mouseClick(f.chooser->cmdProp, Qt::LeftButton);
    // The properties request goes out once, with the selected file's full path.
    QCOMPARE(f.services.propertiesAsked, QStringList{f.folder() + QStringLiteral("/small.gif")});
    QVERIFY(f.services.messages.isEmpty());
    // With the fake answering 31, the dialog reports an error and stays open.
    f.services.propertiesAnswer = 31; // no file manager answered
    QTest::mouseClick(f.chooser->cmdProp, Qt::LeftButton);
    QCOMPARE(f.services.messages.size(), 1);
    QCOMPARE(f.services.messages[0].text, QStringLiteral("Couldn't Display Properties"));
    QCOMPARE(f.services.messages[0].title, QStringLiteral("Error"));
    QCOMPARE(f.services.messages[0].icon, Services::Icon::Critical);
    QVERIFY(f.chooser->isVisible());
}

void TestFrmBrowse::labelsFocusTheirLists()
{
    Fixture f;
    // An active window is needed for clicks to move keyboard focus.
    QVERIFY(QTest::qWaitForWindowActive(f.chooser.get()));
    const std::array<std::pair<QLabel *, QWidget *>, 3> pairs{{{f.chooser->Label1, f.chooser->File1},
                                                              {f.chooser->Label2, f.chooser->Dir1},
                                                              {f.chooser->Label3, f.chooser->Drive1}}};
    // Clicking each label must put focus on the list beside it.
    for (const auto &[label, list] : pairs) {
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), list);
    }
}

void TestFrmBrowse::unreadableDriveIsIgnored()
{
    Fixture f;
    // A drive entry that does not exist is appended and chosen, and Drive1_Change is called
    // directly.
    f.chooser->Drive1->addItem(QStringLiteral("/no/such/drive"));
    f.chooser->Drive1->setCurrentIndex(f.chooser->Drive1->count() - 1);
    f.chooser->Drive1_Change();
    // The folder and all eight listed files stay as they were, and no message is shown.
    QCOMPARE(f.chooser->Dir1->path(), f.folder());
    QCOMPARE(f.chooser->File1->count(), 8);
    QVERIFY(f.services.messages.isEmpty());
}

void TestFrmBrowse::mainWindowPutsNameIntoTag()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("bg01.gif")), solidGif(QSize(4, 4))));
    const QString before = QDir::currentPath();
    // Ctrl+B in the main window opens the chooser, which lists the current folder, so the
    // temporary folder is made current first.
    QDir::setCurrent(dir.path());
    FakeServices services;
    Module1 module;
    frmHtml window(module, services);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const bool seen = pickFirstPicture([&window] { QTest::keyClick(&window, Qt::Key_B, Qt::ControlModifier); });
    // The current folder is restored before the result is checked, so a failed check cannot leave
    // the process in the temporary folder.
    QDir::setCurrent(before);
    QVERIFY(seen);
    QCOMPARE(window.txtImage->text(), QStringLiteral("bg01.gif"));
    QVERIFY(window.txtAnswer->toPlainText().startsWith(QStringLiteral("<BODY BACKGROUND=\"bg01.gif\" BGCOLOR=")));
}

void TestFrmBrowse::noFileManagerOnTheBus()
{
    // The program's own services, with no session bus to ask.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    QtServices services;
    // The real services must return without a session bus, with a result of at most 32.
    QVERIFY(services.showFileProperties(nullptr, QStringLiteral("/etc/hostname")) <= 32);
}

// QTEST_MAIN builds the QApplication and runs every slot. The moc include is needed because the
// test class is declared in this .cpp file.
QTEST_MAIN(TestFrmBrowse)
#include "tst_frmbrowse.moc"
