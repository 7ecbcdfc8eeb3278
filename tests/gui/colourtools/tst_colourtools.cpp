/*
 * Drives the main window, built fresh for each test by Fixture over FakeServices, through its
 * colour tools. These tools cover the remembered and saved colours, the Colours window, scheme
 * files, CSS export, drag and drop, typed and pasted colours, opened pages with their recent list,
 * the page named in the arguments, and the readability window's vision panel. Tests queue their
 * answers to file, colour and dialog prompts on the fake services before they trigger an action,
 * and then read the messages it recorded. Settings live in Qt's test paths, and the file is
 * deleted before each test. A test that builds two fixtures in turn relies on that file to carry
 * colours from the first to the second.
 */
#include "core/colour/colourmemory.h"
#include "core/colour/palette.h"
#include "fakeservices.h"
#include "files.h"
#include "gui/colourtools/colourswatch.h"
#include "gui/colourtools/colourtools.h"
#include "gui/colourtools/frmcolours.h"
#include "gui/colourtools/frmentercolour.h"
#include "core/colour/csscolour.h"
#include <QClipboard>
#include <QDialogButtonBox>
#include "gui/colourtools/visionpanel.h"
#include "gui/readability/frmreadability.h"
#include "core/colour/visionsim.h"
#include "core/platform/fsname.h"
#include "gui/mainwindow/colorpanel.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/program/program.h"
#include "gui/platform/widgets.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstdio>
#include <memory>

using colour::Rgb;

namespace {

// One main window with its own module and fake services. Members are built in declaration order,
// so services and module exist before the window that takes them by reference.
struct Fixture
{
    FakeServices services;
    Module1 module;
    // Owned by the fixture and deleted in its destructor, so every child window and action goes
    // with it at the end of a test.
    frmHtml *window = new frmHtml(module, services);
    // Set to zero for every test. Tests that need the settled colour still wait for it with QTRY_
    // macros.
    Fixture() { window->colourTools().settleMs = 0; }
    ~Fixture() { delete window; }
    ColourTools &tools() { return window->colourTools(); }
    // Reads the property's row of the module's colour table one channel at a time, so a check sees
    // what the document holds rather than what a widget shows.
    Rgb colour(int property) const
    {
        return {module.ColorTable.at(property, colour::Red), module.ColorTable.at(property, colour::Green),
                module.ColorTable.at(property, colour::Blue)};
    }
    // The generated tag text from the answer box, compared whole to tell whether an action changed
    // the document.
    QString tag() const { return window->txtAnswer->toPlainText(); }
};

// Delivers a drop as the windowing system would, after its enter.
bool drop(QWidget *target, QMimeData *data)
{
    // The centre of the target, in its own coordinates, for both events.
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A widget that ignores the enter event never gets the drop, as with a real drag, so a refusal
    // shows up here as false.
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

// The caller owns the returned data and must delete it or hand it on.
QMimeData *urlData(const QString &path)
{
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

// A file whose name need not be UTF-8, which QFile cannot name.
bool writeRawNamed(const QByteArray &name, const QByteArray &bytes)
{
    // Opened through the C library with the raw byte name, so bytes that are not valid UTF-8 reach
    // the file system unchanged.
    FILE *file = std::fopen(name.constData(), "wb");
    if (!file)
        return false;
    // A short write and a failed close both count as failure. The file is closed in either case.
    const bool written = std::fwrite(bytes.constData(), 1, bytes.size(), file) == size_t(bytes.size());
    return std::fclose(file) == 0 && written;
}

// The caller owns the returned data. Tests use it for drops of plain text.
QMimeData *textData(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

} // namespace

// Each private slot is one Qt Test case. A slot with a _data twin runs once per row of that table.
class TestColourTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void shortcutsAreUnique();
    void historyKeepsWhatTheUserSet();
    void coloursWindow();
    void rememberedBetweenRuns();
    void schemeSavedAndOpened();
    void cssVariablesExported();
    void paletteImported();
    void badSchemeReported();
    void colourDrops_data();
    void colourDrops();
    void swatchDragCarriesColour();
    void colourFromOtherPrograms_data();
    void colourFromOtherPrograms();
    void fileDrops();
    void openPageAndRecent();
    void enterColour_data();
    void enterColour();
    void enterColourRefuses_data();
    void enterColourRefuses();
    void pasteColour();
    void pageInArguments_data();
    void pageInArguments();
    void programOpensPage();
    void visionInReadability_data();
    void visionInReadability();

private:
    // Shared by every case as scratch space for schemes, pages and pictures. Data functions also
    // write files into it.
    QTemporaryDir dir_;
};

void TestColourTools::initTestCase()
{
    // Never the user's settings.
    QStandardPaths::setTestModeEnabled(true);
    // Test mode moves the standard locations to directories whose path holds "qttest". This check
    // stops the run before it could touch real settings.
    QVERIFY(ColourTools::settingsFile().contains(QStringLiteral("qttest")));
}

void TestColourTools::init()
{
    // Runs before every case, so no case inherits colours kept by an earlier one.
    QFile::remove(ColourTools::settingsFile());
}

void TestColourTools::shortcutsAreUnique()
{
    // Counts only visible actions that have a shortcut. A hidden duplicate would not be reported.
    Fixture f;
    QSet<QString> seen;
    for (const QAction *action : f.window->findChildren<QAction *>()) {
        if (action->shortcut().isEmpty() || !action->isVisible())
            continue;
        const QString key = action->shortcut().toString();
        QVERIFY2(!seen.contains(key), qPrintable(key + QStringLiteral(" twice")));
        seen.insert(key);
    }
    QVERIFY(seen.contains(QStringLiteral("Ctrl+H")));
    // The ampersand marks the mnemonic letter, here "o".
    QCOMPARE(f.tools().mnuEditColours->text(), QStringLiteral("C&olours.."));
}

void TestColourTools::historyKeepsWhatTheUserSet()
{
    // Red is typed first, then green. Had each keystroke been recorded, history would also hold
    // {12, 0, 0}, and the last check rules that out.
    Fixture f;
    // Typed into the boxes: each step settles into one colour.
    f.window->panel->ColorProperty[colour::Text]->setChecked(true);
    f.window->panel->txtColor[colour::Red]->setText(QStringLiteral("12"));
    f.window->panel->txtColor[colour::Green]->setText(QStringLiteral("34"));
    QTRY_COMPARE(f.tools().memory().history().value(0), (Rgb{12, 34, 0}));
    // The colour dialog's answer, for another property.
    f.services.colorAnswers.enqueue(0x804020);
    f.window->panel->ColorProperty[colour::Link]->setChecked(true);
    f.window->panel->cmdColors->click();
    // The newest colour is at index 0 and the older one moves to 1.
    QTRY_COMPARE(f.tools().memory().history().value(0), (Rgb{0x20, 0x40, 0x80}));
    QCOMPARE(f.tools().memory().history().value(1), (Rgb{12, 34, 0}));
    // Only the settled colours, not each step on the way there.
    QVERIFY(!f.tools().memory().history().contains(Rgb{12, 0, 0}));
}

void TestColourTools::coloursWindow()
{
    // One colour is made selected and a different one is kept, so the window's recent row and
    // saved row can be told apart.
    Fixture f;
    f.tools().setSelectedColour({1, 2, 3});
    f.tools().keepColour({200, 100, 50});
    f.window->show();
    f.tools().mnuEditColours->trigger();
    frmColours *w = f.tools().coloursWindow();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->windowTitle(), QStringLiteral("Colours"));
    // Only one colour has been selected so far, so the second recent swatch is empty.
    QCOMPARE(w->recent[0]->colour(), (std::optional<Rgb>(Rgb{1, 2, 3})));
    QCOMPARE(w->recent[1]->colour(), std::optional<Rgb>());
    QCOMPARE(w->saved[0]->colour(), (std::optional<Rgb>(Rgb{200, 100, 50})));
    QVERIFY(w->lblTarget->text().contains(QStringLiteral("background")));

    // A click sets the selected property through the panel, which shows it.
    f.window->panel->ColorProperty[colour::VLink]->setChecked(true);
    QVERIFY(w->lblTarget->text().contains(QStringLiteral("visited link")));
    // The saved colour is 200, 100, 50, which is #C86432 in the tag and appears in the panel's red
    // box as "200".
    QTest::mouseClick(w->saved[0], Qt::LeftButton);
    QCOMPARE(f.colour(colour::VLink), (Rgb{200, 100, 50}));
    QVERIFY(f.tag().contains(QStringLiteral("VLINK=\"#C86432\"")));
    QCOMPARE(f.window->panel->txtColor[colour::Red]->text(), QStringLiteral("200"));
    QCOMPARE(w->recent[0]->colour(), (std::optional<Rgb>(Rgb{200, 100, 50})));

    // Keep Current saves the selected colour; Delete on a saved swatch removes it.
    f.tools().setSelectedColour({9, 9, 9});
    w->cmdKeep->click();
    QCOMPARE(w->saved[1]->colour(), (std::optional<Rgb>(Rgb{9, 9, 9})));
    w->saved[0]->setFocus();
    QTest::keyClick(w->saved[0], Qt::Key_Delete);
    // Removing the first saved colour moves the next one, 9, 9, 9, down into place 0.
    QCOMPARE(w->saved[0]->colour(), (std::optional<Rgb>(Rgb{9, 9, 9})));
    // A colour dropped on an empty place is kept.
    QVERIFY(drop(w->saved[5], colourMimeData({7, 8, 9})));
    QCOMPARE(f.tools().memory().saved().back(), (Rgb{7, 8, 9}));
    QTest::keyClick(w, Qt::Key_Escape);
    // QTRY waits because the window is gone only after events have run.
    QTRY_VERIFY(!f.tools().coloursWindow());
}

void TestColourTools::rememberedBetweenRuns()
{
    {
        // Scoped so this fixture is destroyed before the next one reads the settings file.
        Fixture f;
        f.tools().setSelectedColour({10, 20, 30});
        f.tools().keepColour({40, 50, 60});
    }
    // Built from the settings the first fixture left behind.
    Fixture again;
    QCOMPARE(again.tools().memory().history().value(0), (Rgb{10, 20, 30}));
    QCOMPARE(again.tools().memory().saved(), QList<Rgb>{(Rgb{40, 50, 60})});
}

void TestColourTools::schemeSavedAndOpened()
{
    // Its base name "scheme" is expected to become the palette's Name line.
    const QString path = dir_.filePath(QStringLiteral("scheme.gpl"));
    QString savedTag;
    {
        Fixture f;
        f.tools().setPropertyColour(colour::Background, {255, 255, 240});
        f.tools().setPropertyColour(colour::Link, {0, 0, 128});
        f.window->txtImage->setText(QStringLiteral("images/paper.gif"));
        savedTag = f.tag();
        f.services.fileAnswers.enqueue(path);
        // The save takes its path from the queued file answer. An empty message list means it
        // raised no error.
        f.tools().mnuFileSaveScheme->trigger();
        QVERIFY(f.services.messages.isEmpty());
    }
    const QByteArray bytes = readFile(path);
    // The GIMP palette header, one line per colour in the form "R G B<tab>name", and the
    // background image kept as a comment line.
    QVERIFY(bytes.startsWith("GIMP Palette\nName: scheme\n"));
    QVERIFY(bytes.contains("255 255 240\tbgcolor\n"));
    QVERIFY(bytes.contains("# background-image: images/paper.gif\n"));

    Fixture f;
    f.window->panel->ColorProperty[colour::Text]->setChecked(true);
    f.services.fileAnswers.enqueue(path);
    f.tools().mnuFileOpenScheme->trigger();
    // A fresh window with Text selected gets the saved tag back exactly, and the scheme does not
    // change which property is selected.
    QCOMPARE(f.tag(), savedTag);
    QCOMPARE(f.module.CurrentProperty, qint16(colour::Text));
    QVERIFY(f.window->panel->ColorProperty[colour::Text]->isChecked());
}

void TestColourTools::cssVariablesExported()
{
    Fixture f;
    f.tools().setPropertyColour(colour::Text, {32, 32, 32});
    const QString path = dir_.filePath(QStringLiteral("page.css"));
    f.services.fileAnswers.enqueue(path);
    f.tools().mnuFileExportSchemeCss->trigger();
    // The untouched background stays #FFFFFF, and text 32, 32, 32 is written as #202020.
    QVERIFY(readFile(path).startsWith(":root {\n  --page-background: #FFFFFF;\n  --page-text: #202020;\n"));
}

void TestColourTools::paletteImported()
{
    // Black is kept before the import, so the import starts with one saved colour.
    Fixture f;
    // As GIMP writes them: 40 colours, some twice.
    QByteArray gpl = "GIMP Palette\nName: Big\nColumns: 8\n#\n";
    // Reds 0 to 35, then 0 to 3 again. That is 36 different colours, and without the black already
    // kept, 35 of them are new.
    for (int i = 0; i < 40; ++i)
        gpl += QByteArray::number(i % 36) + " 0 0\tc" + QByteArray::number(i) + "\n";
    const QString path = dir_.filePath(QStringLiteral("big.gpl"));
    QVERIFY(writeFile(path, gpl));
    f.tools().keepColour({0, 0, 0});
    f.services.fileAnswers.enqueue(path);
    f.tools().showColours();
    f.tools().coloursWindow()->cmdImport->click();
    // The import fills the saved list to its fixed size. Place 1 holds red 1, the first new colour
    // after the black.
    QCOMPARE(f.tools().memory().saved().size(), colour::ColourMemory::SavedSize);
    QCOMPARE(f.tools().memory().saved().value(1), (Rgb{1, 0, 0}));
    // 35 new colours, room for 31: the user is told.
    QCOMPARE(f.services.messages.size(), 1);
    QVERIFY2(f.services.messages[0].text.startsWith(QStringLiteral("31 of the palette's 35 new colours")),
             qPrintable(f.services.messages[0].text));
    // With the list full, Keep Current is disabled.
    QVERIFY(!f.tools().coloursWindow()->cmdKeep->isEnabled());
}

void TestColourTools::badSchemeReported()
{
    Fixture f;
    const QString path = dir_.filePath(QStringLiteral("bad.gpl"));
    // The second line has only two numbers, so the report must name that line.
    QVERIFY(writeFile(path, "GIMP Palette\n1 2\n"));
    const QString before = f.tag();
    f.services.fileAnswers.enqueue(path);
    f.tools().mnuFileOpenScheme->trigger();
    QCOMPARE(f.services.messages.size(), 1);
    QCOMPARE(f.services.messages[0].title, QStringLiteral("Cannot Open Scheme"));
    QVERIFY(f.services.messages[0].text.contains(QStringLiteral("Line 2")));
    // A failed open leaves the document as it was.
    QCOMPARE(f.tag(), before);
}

// A row gives the property to drop on, whether the data is Qt's colour or text, the text itself,
// and whether the drop should be taken.
void TestColourTools::colourDrops_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<bool>("asQtColour");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::newRow("x-color on the background") << int(colour::Background) << true << QString() << true;
    QTest::newRow("x-color on the link sample") << int(colour::Link) << true << QString() << true;
    QTest::newRow("hex text on the text sample") << int(colour::Text) << false << QStringLiteral(" #00ff80\n") << true;
    QTest::newRow("other text is refused") << int(colour::VLink) << false << QStringLiteral("hello") << false;
}

void TestColourTools::colourDrops()
{
    QFETCH(int, property);
    QFETCH(bool, asQtColour);
    QFETCH(QString, text);
    QFETCH(bool, taken);
    Fixture f;
    // Indexed by property number, so the order must follow the colour property numbering:
    // background, text, link, active link, visited link.
    const std::array<QWidget *, colour::PropertyCount> targets{f.window->panel->Background, f.window->panel->lblText,
                                                               f.window->panel->lblLink, f.window->panel->lblALink,
                                                               f.window->panel->lblVLink};
    // A drop goes to the widget under the pointer, so each swatch must be found there: the
    // colour box's ground beside its samples too.
    QWidget *target = targets[property];
    // The background's centre is covered by the samples, so its corner is used instead, 4 pixels
    // in from the bottom right.
    const QPoint spot = property == colour::Background ? QPoint(target->width() - 4, target->height() - 4)
                                                       : target->rect().center();
    // Proves the target is the topmost widget at that spot, as it must be for a real drop to reach
    // it.
    QCOMPARE(f.window->childAt(target->mapTo(f.window, spot)), target);
    const Rgb before = f.colour(property);
    auto *data = asQtColour ? colourMimeData({0, 255, 128}) : textData(text);
    QCOMPARE(drop(targets[property], data), taken);
    // This test owns the data, and drop() does not take it.
    delete data;
    QCOMPARE(f.colour(property), (taken ? Rgb{0, 255, 128} : before));
    if (taken) {
        QCOMPARE(f.module.CurrentProperty, qint16(property));
        QCOMPARE(f.tools().memory().history().value(0), (Rgb{0, 255, 128}));
        // A drop is one step of the window's undo.
        f.window->edits->undo();
        QCOMPARE(f.colour(property), before);
        f.window->edits->redo();
        QCOMPARE(f.colour(property), (Rgb{0, 255, 128}));
    }
}

void TestColourTools::swatchDragCarriesColour()
{
    // What a swatch puts on a drag: Qt's colour, which other toolkits read as application/x-color,
    // and the text.
    std::unique_ptr<QMimeData> data(colourMimeData({18, 52, 86}));
    QVERIFY(data->hasFormat(QStringLiteral("application/x-color")));
    QCOMPARE(data->text(), QStringLiteral("#123456"));
    QCOMPARE(colourFromMimeData(data.get()), (std::optional<Rgb>(Rgb{18, 52, 86})));
    // Dropped from one swatch onto another place of the main window.
    Fixture f;
    // Ownership of the data leaves the unique_ptr here.
    QVERIFY(drop(f.window->panel->lblALink, data.release()));
    QCOMPARE(f.colour(colour::ALink), (Rgb{18, 52, 86}));
}

void TestColourTools::colourFromOtherPrograms_data()
{
    // The shapes in which another program's colour reaches a drop: its name (as Qt shows a
    // colour that came over X), GTK's four 16-bit numbers as sent, or plain text.
    QTest::addColumn<QByteArray>("xColour");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<Rgb>>("expected");
    // Packs four 16-bit numbers in the host's byte order, as raw bytes.
    const auto gtk = [](quint16 r, quint16 g, quint16 b, quint16 a) {
        const std::array<quint16, 4> rgba{r, g, b, a};
        return QByteArray(reinterpret_cast<const char *>(rgba.data()), sizeof rgba);
    };
    using C = std::optional<Rgb>;
    QTest::newRow("Qt's name, with its text") << QByteArray("#ff00ff") << QStringLiteral("#FF00FF") << C(Rgb{255, 0, 255});
    QTest::newRow("Qt's name alone") << QByteArray("#123456") << QString() << C(Rgb{18, 52, 86});
    // 0x1212 is 18 times 257, so it maps to exactly 18, and likewise 0x3434 to 52 and 0x5656 to
    // 86.
    QTest::newRow("GTK's numbers") << gtk(0x1212, 0x3434, 0x5656, 0xffff) << QString() << C(Rgb{18, 52, 86});
    // The expected values are the number divided by 257 and rounded. 0x0080 is 128 / 257 ≈ 0.498,
    // so 0. 0x7f7f is 127 × 257, so 127. 0xfeff is about 254.004, so 254.
    QTest::newRow("GTK's numbers round to the nearest") << gtk(0x0080, 0x7f7f, 0xfeff, 0xffff) << QString() << C(Rgb{0, 127, 254});
    // Alpha 0x8000 is about half, yet the expected colour is plain red 255, 0, 0.
    QTest::newRow("GTK's numbers, translucent") << gtk(0xffff, 0, 0, 0x8000) << QString() << C(Rgb{255, 0, 0});
    QTest::newRow("bytes of no known shape, then text") << QByteArray("\x01\x02\x03", 3) << QStringLiteral("#00ff80") << C(Rgb{0, 255, 128});
    // Without usable x-color bytes and with no text, no colour is found.
    QTest::newRow("bytes of no known shape alone") << QByteArray("\x01\x02\x03", 3) << QString() << C();
    QTest::newRow("a colour name as text") << QByteArray() << QStringLiteral(" rebeccapurple\n") << C(Rgb{102, 51, 153});
    QTest::newRow("rgb() as text") << QByteArray() << QStringLiteral("rgb(1 2 3)") << C(Rgb{1, 2, 3});
    QTest::newRow("oklch() as text") << QByteArray() << QStringLiteral("oklch(0.627955 0.257683 29.2339)") << C(Rgb{255, 0, 0});
    QTest::newRow("a word") << QByteArray() << QStringLiteral("hello") << C();
    // 400 characters of "red " are refused even though the passage names a colour.
    QTest::newRow("a long passage that names a colour") << QByteArray() << (QStringLiteral("red ").repeated(100)) << C();
}

void TestColourTools::colourFromOtherPrograms()
{
    QFETCH(QByteArray, xColour);
    QFETCH(QString, text);
    QFETCH(std::optional<Rgb>, expected);
    QMimeData data;
    // Data set only for the non-empty columns, so each row tests one format alone or both
    // together.
    if (!xColour.isEmpty())
        data.setData(QStringLiteral("application/x-color"), xColour);
    if (!text.isEmpty())
        data.setText(text);
    QCOMPARE(colourFromMimeData(&data), expected);
    // The same on a swatch of the window.
    Fixture f;
    const Rgb before = f.colour(colour::Link);
    // The drop is taken exactly when parsing finds a colour. Otherwise the link keeps its colour.
    QCOMPARE(drop(f.window->panel->lblLink, &data), expected.has_value());
    QCOMPARE(f.colour(colour::Link), expected.value_or(before));
}

void TestColourTools::fileDrops()
{
    Fixture f;
    const QString page = dir_.filePath(QStringLiteral("old.html"));
    // The bgcolor is quoted hex and the text colour is the bare name navy, which maps to 0, 0,
    // 128.
    QVERIFY(writeFile(page, "<html><body bgcolor=\"#102030\" text=navy>x</body></html>"));
    std::unique_ptr<QMimeData> pageData(urlData(page));
    QVERIFY(drop(f.window, pageData.get()));
    QCOMPARE(f.colour(colour::Background), (Rgb{0x10, 0x20, 0x30}));
    QCOMPARE(f.colour(colour::Text), (Rgb{0, 0, 128}));
    QCOMPARE(f.tools().recentPages().value(0), page);
    // Read, not opened: the document stays unnamed.
    QVERIFY(f.module.CurrentFile.isEmpty());

    const QString picture = dir_.filePath(QStringLiteral("paper.gif"));
    std::unique_ptr<QMimeData> pictureData(urlData(picture));
    // The picture file is never written. The test expects the full path in the image box, because
    // no page is open to make it relative.
    QVERIFY(drop(f.window->panel->Background, pictureData.get()));
    QCOMPARE(f.window->txtImage->text(), picture);
    std::unique_ptr<QMimeData> other(urlData(dir_.filePath(QStringLiteral("notes.txt"))));
    // A text file is neither a page nor a picture, so the window refuses the drop.
    QVERIFY(!drop(f.window, other.get()));
}

void TestColourTools::openPageAndRecent()
{
    const QString page = dir_.filePath(QStringLiteral("open.html"));
    QVERIFY(writeFile(page, "<body link=\"#00ff00\" background=\"tile.png\">"));
    {
        Fixture f;
        QVERIFY(f.window->openPage(page));
        QCOMPARE(f.module.CurrentFile, page);
        QVERIFY(f.module.AppliedMode);
        QVERIFY(f.window->windowTitle().endsWith(page));
        QCOMPARE(f.colour(colour::Link), (Rgb{0, 255, 0}));
        QCOMPARE(f.window->txtImage->text(), QStringLiteral("tile.png"));
        // A picture dropped beside the page is named from the page's folder.
        std::unique_ptr<QMimeData> pictureData(urlData(dir_.filePath(QStringLiteral("img/back.png"))));
        // The picture lies in img under the page's folder, so only "img/back.png" is kept. The
        // file does not need to exist.
        QVERIFY(drop(f.window, pictureData.get()));
        QCOMPARE(f.window->txtImage->text(), QStringLiteral("img/back.png"));
    }
    Fixture f;
    QCOMPARE(f.tools().recentPages().value(0), page);
    QMenu *recent = f.tools().mnuFileRecent;
    QVERIFY(recent->isEnabled());
    QCOMPARE(recent->actions().size(), 1);
    // Recent entries are numbered with a mnemonic, "&1 " followed by the full path.
    QCOMPARE(recent->actions()[0]->text(), QStringLiteral("&1 ") + page);
    // Right after Read Colours From.
    const QList<QAction *> file = f.window->mnuFileReadColours->associatedObjects().isEmpty()
        ? QList<QAction *>()
        : qobject_cast<QMenu *>(f.window->mnuFileReadColours->associatedObjects().value(0))->actions();
    // Finds the File menu through the menu that holds Read Colours From. The recent submenu must
    // come next in that menu.
    QCOMPARE(file.value(file.indexOf(f.window->mnuFileReadColours) + 1), recent->menuAction());
    recent->actions()[0]->trigger();
    QCOMPARE(f.module.CurrentFile, page);
    QCOMPARE(f.colour(colour::Link), (Rgb{0, 255, 0}));

    // A page whose name is not UTF-8, as the window's program gets it from its arguments.
    const QByteArray raw = QFile::encodeName(dir_.path()) + "/caf\xe9.html";
    QVERIFY(writeRawNamed(raw, "<body text=\"#102030\">"));
    {
        Fixture h;
        QVERIFY(h.window->openPage(fsname::decode(raw)));
        QCOMPARE(fsname::encode(h.module.CurrentFile), raw);
        QCOMPARE(h.colour(colour::Text), (Rgb{16, 32, 48}));
        // The title shows the byte that cannot be decoded as an escape, as in the expected text.
        QVERIFY(h.window->windowTitle().endsWith(QStringLiteral("caf\\xE9.html")));
        QVERIFY(h.services.messages.isEmpty());
    }

    // A missing page is reported and leaves the list.
    Fixture g;
    // The file does not exist. Opening fails with one message and no current file.
    QVERIFY(!g.window->openPage(dir_.filePath(QStringLiteral("gone.html"))));
    QCOMPARE(g.services.messages.size(), 1);
    QVERIFY(g.module.CurrentFile.isEmpty());
}

void TestColourTools::enterColour_data()
{
    QTest::addColumn<QString>("text");
    // For rows marked out of gamut this is empty. The check then compares with the parser's own
    // sRGB result instead of a fixed hex value.
    QTest::addColumn<QString>("hex"); // empty: brought into sRGB, whatever the parser makes of it
    QTest::newRow("name") << "navy" << "#000080";
    QTest::newRow("#RGB") << "#abc" << "#AABBCC";
    QTest::newRow("#RRGGBB") << "#1e90ff" << "#1E90FF";
    QTest::newRow("rgb() with spaces") << "rgb(30 144 255)" << "#1E90FF";
    QTest::newRow("rgb() in percent, commas") << "rgb(100%, 0%, 50%)" << "#FF0080";
    QTest::newRow("hsl()") << " hsl(120 100% 25%) " << "#008000";
    QTest::newRow("hwb()") << "hwb(120 0% 0%)" << "#00FF00";
    QTest::newRow("hwb() all white") << "hwb(0 100% 0%)" << "#FFFFFF";
    // Mid grey in CIE Lab and LCH: rgb(119 119 119).
    QTest::newRow("lab()") << "lab(50% 0 0)" << "#777777";
    QTest::newRow("lch()") << "lch(50% 0 0)" << "#777777";
    // sRGB red in OKLab and OKLCH.
    QTest::newRow("oklab()") << "oklab(0.627955 0.224863 0.125846)" << "#FF0000";
    QTest::newRow("oklch()") << "oklch(0.627955 0.257683 29.2339)" << "#FF0000";
    // Chroma this high lies outside sRGB, so the note must say the chroma was lowered.
    QTest::newRow("oklch() out of gamut") << "oklch(0.7 0.4 40)" << "";
    QTest::newRow("lch() out of gamut") << "lch(60% 150 250)" << "";
}

void TestColourTools::enterColour()
{
    QFETCH(QString, text);
    QFETCH(QString, hex);
    Fixture f;
    f.window->panel->ColorProperty[colour::Link]->setChecked(true);
    QString note;
    // Runs while the dialog would be shown. It types the text, keeps the note for later checks,
    // and requires OK to be enabled and the swatch to match.
    f.services.onDialog = [&](QDialog &dialog) {
        auto *box = qobject_cast<frmEnterColour *>(&dialog);
        QVERIFY(box);
        QTest::keyClicks(box->txtColour, text);
        note = box->lblNote->text();
        QVERIFY(box->buttons->button(QDialogButtonBox::Ok)->isEnabled());
        QCOMPARE(box->swatch->colour(), box->colour());
    };
    f.services.dialogAnswers.enqueue(true);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window));
    // Ctrl+K reaches the window only once it is active, and it must show exactly one dialog,
    // frmEnterColour.
    QTest::keyClick(f.window, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(f.services.dialogsShown, QStringList{QStringLiteral("frmEnterColour")});
    const QString set = colour::hexText(f.colour(colour::Link));
    if (hex.isEmpty()) {
        QVERIFY2(note.endsWith(QStringLiteral("lies outside sRGB and was brought in by lowering its chroma.")), qPrintable(note));
        // For out-of-gamut rows, the link gets whatever sRGB colour the parser produced for the
        // text.
        QCOMPARE(f.colour(colour::Link), *colour::parseCssColour(text, colour::CssForms::All).rgb);
    } else {
        QCOMPARE(set, hex);
        // For colours inside sRGB, the note is just the hex form.
        QCOMPARE(note, hex);
    }
    QVERIFY(f.tag().contains(QStringLiteral("LINK=\"") + set));
}

void TestColourTools::enterColourRefuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("note");
    QTest::newRow("a typo") << "whte" << "did you mean white";
    QTest::newRow("half transparent") << "rgb(0 0 0 / 50%)" << "not fully opaque";
    QTest::newRow("nothing") << "" << "A name, #RGB";
}

void TestColourTools::enterColourRefuses()
{
    QFETCH(QString, text);
    QFETCH(QString, note);
    Fixture f;
    const QString before = f.tag();
    f.services.onDialog = [&](QDialog &dialog) {
        // The dialog is assumed to be frmEnterColour, as enterColour checks.
        auto *box = static_cast<frmEnterColour *>(&dialog);
        QTest::keyClicks(box->txtColour, text);
        QVERIFY2(box->lblNote->text().contains(note), qPrintable(box->lblNote->text()));
        QVERIFY(!box->buttons->button(QDialogButtonBox::Ok)->isEnabled());
        QCOMPARE(box->swatch->colour(), std::optional<Rgb>());
    };
    f.services.dialogAnswers.enqueue(true);
    f.tools().mnuEditEnterColour->trigger();
    // The queued answer is OK, but since OK is disabled nothing is applied, and the tag is
    // unchanged.
    QCOMPARE(f.tag(), before);
}

void TestColourTools::pasteColour()
{
    Fixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window));
    f.window->panel->ColorProperty[colour::Text]->setChecked(true);
    f.window->panel->ColorProperty[colour::Text]->setFocus();
    // Green at 25% lightness is half of full green: 0.5 × 255 = 127.5, which rounds to 128.
    QGuiApplication::clipboard()->setText(QStringLiteral("hsl(120 100% 25%)"));
    const Rgb black = f.colour(colour::Text);
    // The focus is on a property button, not a text box, so Ctrl+V pastes a colour into the
    // selected property.
    QTest::keyClick(f.window->panel->ColorProperty[colour::Text], Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.colour(colour::Text), (Rgb{0, 128, 0}));
    // Undone and done again as any other colour change.
    QTest::keyClick(f.window->panel->ColorProperty[colour::Text], Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.colour(colour::Text), black);
    QTest::keyClick(f.window->panel->ColorProperty[colour::Text], Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.colour(colour::Text), (Rgb{0, 128, 0}));
    // In a text box, Ctrl+V pastes text as ever.
    QGuiApplication::clipboard()->setText(QStringLiteral("navy"));
    f.window->txtTitle->clear();
    f.window->txtTitle->setFocus();
    // With focus in a text box, the same key pastes the text, and the colour stays the same.
    QTest::keyClick(f.window->txtTitle, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.window->txtTitle->text(), QStringLiteral("navy"));
    QCOMPARE(f.colour(colour::Text), (Rgb{0, 128, 0}));
    // Something that is no colour is said so.
    QGuiApplication::clipboard()->setText(QStringLiteral("hello"));
    f.window->panel->ColorProperty[colour::Text]->setFocus();
    // Text that is no colour raises one message and leaves the colour as it was.
    QTest::keyClick(f.window->panel->ColorProperty[colour::Text], Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.services.messages.size(), 1);
    QVERIFY2(f.services.messages[0].text.startsWith(QStringLiteral("The clipboard holds no colour: \"hello\"")),
             qPrintable(f.services.messages[0].text));
    QCOMPARE(f.colour(colour::Text), (Rgb{0, 128, 0}));
}

void TestColourTools::pageInArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("forWindow");
    const QString page = dir_.filePath(QStringLiteral("args.html"));
    QVERIFY(writeFile(page, "<body>"));
    // The program's own name comes first, as argv[0] would.
    const QString tw = QStringLiteral("tintwright");
    QTest::newRow("no arguments") << QStringList{tw} << false;
    QTest::newRow("an existing page") << QStringList{tw, page} << true;
    QTest::newRow("a page not there yet") << QStringList{tw, QStringLiteral("new.html")} << true;
    // With two pages, the first one is taken.
    QTest::newRow("two pages") << QStringList{tw, page, page} << true;
    QTest::newRow("a command") << QStringList{tw, QStringLiteral("check"), page} << false;
    QTest::newRow("an option") << QStringList{tw, QStringLiteral("--help")} << false;
    QTest::newRow("a folder") << QStringList{tw, dir_.path()} << false;
    QTest::newRow("some other word") << QStringList{tw, QStringLiteral("frobnicate")} << false;
    QTest::newRow("undo") << QStringList{tw, QStringLiteral("undo"), page} << false;
    // A Latin-1 name, as the window's program decodes its arguments.
    const QByteArray raw = QFile::encodeName(dir_.path()) + "/caf\xe9";
    QVERIFY(writeRawNamed(raw, "<body>"));
    // Decoded the same way the program decodes its arguments, so the string matches the file on
    // disk.
    QTest::newRow("an existing page not named in UTF-8") << QStringList{tw, fsname::decode(raw)} << true;
}

void TestColourTools::pageInArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, forWindow);
    // The page is the first argument after the program name. When the arguments are not for the
    // window, the result is empty.
    QCOMPARE(Program::pageInArguments(arguments), forWindow ? arguments.value(1) : QString());
}

void TestColourTools::programOpensPage()
{
    const QString page = dir_.filePath(QStringLiteral("start.html"));
    QVERIFY(writeFile(page, "<body bgcolor=\"#FFFFF0\" text=\"#202020\">"));
    FakeServices services;
    Program program(services);
    // The page is given before the first show, and the page is then open once the window appears.
    program.setPageToOpen(page);
    program.showMainWindow();
    frmHtml *window = program.mainWindow();
    QVERIFY(window);
    QCOMPARE(program.module.CurrentFile, page);
    QVERIFY(program.module.AppliedMode);
    QVERIFY(window->txtAnswer->toPlainText().startsWith(QStringLiteral("<BODY BGCOLOR=\"#FFFFF0\" TEXT=\"#202020\"")));
    // Once only: the window shown again keeps the document as the user left it.
    program.module.AppliedMode = false;
    // A second show must not reopen the page. AppliedMode was cleared by hand, so it staying false
    // proves no reload happened.
    program.showMainWindow();
    QVERIFY(!program.module.AppliedMode);
    QVERIFY(services.messages.isEmpty());
}

void TestColourTools::visionInReadability_data()
{
    QTest::addColumn<int>("vision");
    QTest::addColumn<QString>("verdict");
    // Black text and a #E00000 link: 4.17:1 to most readers, 2.69:1 without red cones (as colorspacious has it); figures are cut.
    QTest::newRow("none") << int(colour::Vision::Normal) << QStringLiteral("With normal colour vision, links stand out from the text by colour: 4.16:1");
    QTest::newRow("protanopia") << int(colour::Vision::Protanopia) << QStringLiteral("With protanopia, links are not told apart from the text by colour (2.69:1");
    QTest::newRow("deuteranopia") << int(colour::Vision::Deuteranopia) << QStringLiteral("With deuteranopia, links stand out");
    QTest::newRow("achromatopsia") << int(colour::Vision::Achromatopsia) << QStringLiteral("With achromatopsia, links stand out from the text by colour: 4.17:1");
}

void TestColourTools::visionInReadability()
{
    QFETCH(int, vision);
    QFETCH(QString, verdict);
    Fixture f;
    f.window->show();
    f.window->mnuEditReadability->trigger();
    frmReadability *r = f.window->readabilityWindow();
    // The vision panel is part of the readability window, which must exist once the menu action
    // has run.
    QVERIFY(r && r->vision);
    f.tools().setPropertyColour(colour::Link, {0xE0, 0, 0});
    r->vision->setVision(colour::Vision(vision));
    QVERIFY2(r->vision->lblLinkText->text().startsWith(verdict), qPrintable(r->vision->lblLinkText->text()));
    // Every property's shown colour must equal simulateVision on the document's colour for the
    // chosen vision.
    for (int p = 0; p < colour::PropertyCount; ++p)
        QCOMPARE(r->vision->shown(p), colour::simulateVision(f.colour(p), colour::Vision(vision)));
    // It follows the main window.
    f.tools().setPropertyColour(colour::Link, {0, 0, 0xEE});
    QCOMPARE(r->vision->shown(colour::Link), colour::simulateVision({0, 0, 0xEE}, colour::Vision(vision)));
}

// Creates the application, runs every slot in turn and returns the failure count. The moc include
// is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestColourTools)
#include "tst_colourtools.moc"
