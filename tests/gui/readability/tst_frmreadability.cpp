/*
 * Exercises the readability window through a Fixture that builds the main window over fake
 * services, opens the window from its menu action and reads each row back as cell text. Each test
 * changes colours as a user would, by panel picks, scroll-bar drags, Fix clicks, key presses or
 * typed picture names. It then compares the window's cells, Fix buttons, note and accessible names
 * with values computed from the colour table by the core readability functions, or with the output
 * of the command-line check. Picture tests write small JPEG and GIF files into a temporary folder
 * and wait for the picture meter to finish before reading its columns.
 */
#include "core/colour/bodytag.h"
#include "core/colour/readability.h"
#include "fakeservices.h"
#include "gifwriter.h"
#include "gui/mainwindow/colorpanel.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/readability/frmreadability.h"
#include "gui/readability/picturemeter.h"

#include <QAccessible>
#include <QApplication>
#include <QStaticText>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace colour;

namespace {

// Builds one main window with its readability window open; each test makes its own Fixture, so no
// state carries over between rows. Members are initialised in declaration order, so services and
// module must stay above window, and panel below it.
struct Fixture
{
    FakeServices services;
    Module1 module;
    frmHtml window{module, services};
    ColorPanel &panel = *window.panel;
    frmReadability *readability = nullptr;

    // The menu action is triggered only after the main window is active, and the readability
    // window is fetched afterwards; readability stays null if the action did not open one, which
    // opens() checks.
    Fixture()
    {
        window.show();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("main window not active");
        window.mnuEditReadability->trigger();
        readability = window.readabilityWindow();
    }

    // Reads the three channels of one property straight from the module's table, bypassing the
    // panel, so tests see what was stored rather than what is displayed.
    Rgb colour(int property) const
    {
        const ColorTable &t = module.ColorTable;
        return {t.at(property, Red), t.at(property, Green), t.at(property, Blue)};
    }

    // Takes 0xRRGGBB and repacks it with red in the low byte, green in the next and blue in the
    // third, as the code computes: 0x405060 becomes 0x40 + 256 * 0x50 + 65536 * 0x60. Going
    // through pickColour makes the change pass through the panel like a user's pick.
    void setColour(int property, quint32 hex)
    {
        panel.pickColour(property, int((hex >> 16) & 0xFF) + 256 * int((hex >> 8) & 0xFF) + 65536 * int(hex & 0xFF));
    }

    // Text shown in one column of one row; line indexes readability->lines in the order the rows
    // are laid out, 0 being text on background.
    QString cell(int line, ReadabilityLine::Column column) const { return readability->lines[line]->cell(column); }
};

// What assistive technology reads for a widget.
QString spoken(QWidget *widget)
{
    // An empty string stands for a widget without an accessible interface, so callers cannot tell
    // that case from an empty name.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

QString hexOf(Rgb c)
{
    // Uppercase, two digits per channel and no leading '#', so {255, 0, 255} gives "FF00FF", the
    // form used by the expected strings in fix_data and searched for in the body tag.
    return QString::asprintf("%02X%02X%02X", c.red, c.green, c.blue);
}

// A picture whose left half is black and right half white, in uniform 8 x 8 blocks so that
// JPEG keeps it exact.
QString writeHalfAndHalf(const QString &path)
{
    // Each half is exactly one 8 x 8 block, and quality 100 is asked for so the two colours
    // survive compression unchanged. An empty return means saving failed, which callers check with
    // QVERIFY.
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, 8, 8, Qt::black);
    return image.save(path, "JPEG", 100) ? path : QString();
}

} // namespace

// QTest runs the private slots in the order declared here; each _data slot feeds the rows of the
// test slot with the same stem.
class TestReadabilityWindow : public QObject
{
    Q_OBJECT
private slots:
    void opens();
    void sameMarksAsCheck_data();
    void sameMarksAsCheck();
    void defaultLines_data();
    void defaultLines();
    void focusableControlsAreNamed();
    void followsDrag_data();
    void followsDrag();
    void screenShowsEveryStep();
    void fix_data();
    void fix();
    void fixImpossibleSaysSo();
    void rowsCarryTheirRule_data();
    void rowsCarryTheirRule();
    void copy();
    void picture_data();
    void picture();
    void pictureOfPageRead();
    void transparentGif();
    void figuresLookAsLaidOutText_data();
    void figuresLookAsLaidOutText();
};

void TestReadabilityWindow::opens()
{
    Fixture f;
    QVERIFY(f.readability);
    QCOMPARE(f.readability->windowTitle(), QStringLiteral("Readability"));
    QCOMPARE(f.window.mnuEditReadability->text(), QStringLiteral("Check &Readability"));
    QCOMPARE(f.window.mnuEditReadability->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    QVERIFY(f.readability->isWindow());
    QCOMPARE(f.readability->parentWidget(), &f.window);
    QVERIFY(!f.readability->isModal());
    // The window must be exposed before the menu is triggered again, so the second trigger finds
    // an open window to bring forward rather than a hidden one.
    QVERIFY(QTest::qWaitForWindowExposed(f.readability));
    // Asked again, the same window comes forward.
    f.window.mnuEditReadability->trigger();
    QCOMPARE(f.window.readabilityWindow(), f.readability);
    QCOMPARE(f.window.findChildren<frmReadability *>().size(), 1);
    // The main window stays usable: a drag goes on while the window is shown.
    f.panel.ScrollColor[0]->setValue(10);
    QCOMPARE(f.module.ColorTable.at(colour::Background, Red), 10);
    f.readability->close();
    // QTRY_ is used because the window may be deleted only once events are processed after close.
    QTRY_VERIFY(!f.window.readabilityWindow());
}

void TestReadabilityWindow::defaultLines_data()
{
    // Rows 0 to 3 compare a colour with the background; rows 4 and 5 compare a link with the text
    // under a fixed 3:1 rule. fixShown is whether that row fails at the default level.
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<QString>("lc");
    QTest::addColumn<bool>("fixShown");
    QTest::addColumn<QString>("name");
    QTest::newRow("text") << 0 << "21.00:1" << "106.0" << false << "Text on background, 21.00:1, passes AA";
    QTest::newRow("link") << 1 << "3.13:1" << "55.5" << true << "Link on background, 3.13:1, fails AA";
    QTest::newRow("active link") << 2 << "3.99:1" << "64.1" << true << "Active link on background, 3.99:1, fails AA";
    QTest::newRow("visited link") << 3 << "8.59:1" << "85.8" << false << "Visited link on background, 8.59:1, passes AA";
    QTest::newRow("link against text") << 4 << "6.69:1" << "-46.2" << false
                                       << "Link against text, 6.69:1, passes 3:1, which matters when links are not underlined";
    QTest::newRow("visited link against text") << 5 << "2.44:1" << "-16.2" << true
                                               << "Visited link against text, 2.44:1, fails 3:1, which matters when links are not underlined";
}

void TestReadabilityWindow::defaultLines()
{
    QFETCH(int, line);
    QFETCH(QString, ratio);
    QFETCH(QString, lc);
    QFETCH(bool, fixShown);
    QFETCH(QString, name);
    Fixture f;
    QCOMPARE(f.cell(line, ReadabilityLine::Ratio), ratio);
    QCOMPARE(f.cell(line, ReadabilityLine::Lc), lc);
    QCOMPARE(f.readability->lines[line]->fix->isVisibleTo(f.readability), fixShown);
    QCOMPARE(spoken(f.readability->lines[line]), name);
    // AAA asks more of the text rows only.
    f.readability->optAAA->click();
    if (line < 4)
        QVERIFY(spoken(f.readability->lines[line]).endsWith(QStringLiteral("AAA")));
    else
        QCOMPARE(spoken(f.readability->lines[line]), name);
}

void TestReadabilityWindow::focusableControlsAreNamed()
{
    Fixture f;
    int focusable = 0;
    // Every child that can take focus, including each row and its Fix button, must have a
    // non-empty accessible name; the failure message names the offending class and object.
    for (QWidget *w : f.readability->findChildren<QWidget *>()) {
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        ++focusable;
        QVERIFY2(!spoken(w).isEmpty(), qPrintable(w->metaObject()->className() + QStringLiteral(" ") + w->objectName()));
    }
    // A lower bound, so adding another focusable control does not break the test, while losing one
    // of the named ones does.
    QVERIFY(focusable >= 6 + 6 + 4); // lines, their Fix buttons, two levels, Copy, Close
}

void TestReadabilityWindow::followsDrag_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<int>("channel");
    // Each row drags one channel of one property through a list of positions, both rising and
    // falling.
    QTest::addColumn<QList<int>>("steps");
    QTest::newRow("text red up") << int(Text) << int(Red) << QList<int>{20, 60, 119, 200, 255};
    QTest::newRow("background blue down") << int(colour::Background) << int(Blue) << QList<int>{250, 128, 40, 0};
    QTest::newRow("visited link green") << int(VLink) << int(Green) << QList<int>{1, 100, 180, 90};
}

void TestReadabilityWindow::followsDrag()
{
    QFETCH(int, property);
    QFETCH(int, channel);
    QFETCH(QList<int>, steps);
    Fixture f;
    // Selects the property in the panel so the channel bars edit it.
    f.panel.ColorProperty[property]->setChecked(true);
    QScrollBar *bar = f.panel.ScrollColor[channel];
    // Holding the slider down makes setSliderPosition behave as a drag step rather than a single
    // jump, so the window is tested on live updates.
    bar->setSliderDown(true);
    for (int v : steps) {
        bar->setSliderPosition(v);
        // The table must already hold the new value before any event loop runs; the checks below
        // depend on the update happening in the same call.
        QCOMPARE(f.module.ColorTable.at(property, channel), v);
        // Every line shows the table as it now stands, before any event is processed.
        const QList<ReadabilityRow> rows = readabilityRows(f.module.ColorTable);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(f.cell(i, ReadabilityLine::Ratio), ratioText(rows[i].ratio) + QStringLiteral(":1"));
            QCOMPARE(f.cell(i, ReadabilityLine::Lc), apcaText(rows[i].apca));
            // Link-against-text rows are skipped for the Fix button, because whether it shows also
            // depends on whether a passing colour can be reached (see rowsCarryTheirRule).
            if (!isLinkTextRow(rows[i]))
                QCOMPARE(f.readability->lines[i]->fix->isHidden(), passes(rows[i], Level::AA));
        }
    }
    bar->setSliderDown(false);
}

// Each step paints only the glyphs that changed; what the window shows must still be what a
// fresh rendering of it gives, focus frame included.
void TestReadabilityWindow::screenShowsEveryStep()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.readability));
    // Focus on the first row puts its focus frame in the picture, so a partial repaint that drops
    // the frame would show up as a mismatch.
    f.readability->lines[0]->setFocus();
    for (int property : {int(Text), int(Link), int(Background)}) {
        f.panel.ColorProperty[property]->setChecked(true);
        // Bar 1 is driven for each of three properties in turn, changing every row that involves
        // text, links or the background.
        QScrollBar *bar = f.panel.ScrollColor[1];
        bar->setSliderDown(true);
        // The positions cross 9/10, 99/100 and 254/255, repeat neighbouring values and then fall
        // back, so both tiny and large steps in both directions are painted.
        for (int v : {0, 1, 2, 9, 10, 11, 99, 100, 101, 128, 200, 254, 255, 254, 77, 3}) {
            bar->setSliderPosition(v);
            QCoreApplication::processEvents();
            // grabWindow copies the pixels actually on screen, while grab() renders the widget
            // afresh; comparing them in one format catches any glyph left stale by a partial
            // repaint.
            const QImage shown = f.readability->screen()->grabWindow(f.readability->winId()).toImage();
            QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), f.readability->grab().toImage().convertToFormat(QImage::Format_RGB32));
        }
        bar->setSliderDown(false);
    }
}

void TestReadabilityWindow::fix_data()
{
    // The scheme lists colours in property order, which fix() relies on by indexing it with the
    // property number.
    QTest::addColumn<QList<quint32>>("scheme"); // background, text, link, active link, visited link
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("aaa");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<QString>("expected");

    const QList<quint32> defaults{0xFFFFFF, 0x000000, 0xFF00FF, 0xFF0000, 0x0000FF};
    const QList<quint32> dark{0x202020, 0x405060, 0x2040A0, 0x803030, 0x503070};
    // An empty expected value means only the pass and hue checks apply, not an exact colour.
    QTest::newRow("default link") << defaults << 1 << false << false << "D103D1";
    QTest::newRow("default active link") << defaults << 2 << false << false << "EE0603";
    QTest::newRow("visited link against text") << defaults << 5 << false << false << "0139FD";
    QTest::newRow("dark scheme, text") << dark << 0 << false << false << "7A8C9E";
    QTest::newRow("dark scheme, text at AAA") << dark << 0 << true << false << "";
    QTest::newRow("dark scheme, link") << dark << 1 << false << false << "";
    // With the lock on, the Fix is expected to produce a grey, so the hue check in fix() is
    // skipped for this row.
    QTest::newRow("with the lock, a grey") << defaults << 2 << false << true << "767676";
}

void TestReadabilityWindow::fix()
{
    QFETCH(QList<quint32>, scheme);
    QFETCH(int, line);
    QFETCH(bool, aaa);
    QFETCH(bool, lock);
    QFETCH(QString, expected);
    Fixture f;
    for (int p = 0; p < PropertyCount; ++p)
        f.setColour(p, scheme[p]);
    if (aaa)
        f.readability->optAAA->click();
    // Set after the level so that a level change cannot reset it; undo later checks that its state
    // is left as it is here.
    f.panel.chkLock->setChecked(lock);
    const Level level = aaa ? Level::AAA : Level::AA;

    // Computed from the table, independently of the window, to confirm the row really fails before
    // the Fix is clicked.
    const ReadabilityRow before = readabilityRows(f.module.ColorTable).at(line);
    QVERIFY(!passes(before, level));
    QVERIFY(f.readability->lines[line]->fix->isVisibleTo(f.readability));
    // The setting up above is one user action, the Fix another.
    QCoreApplication::processEvents();
    // Snapshots of the table and the selected property are taken after the set-up, so undo can be
    // checked against exactly this state.
    const ColorTable unfixed = f.module.ColorTable;
    const int shownBefore = f.module.CurrentProperty;
    QTest::mouseClick(f.readability->lines[line]->fix, Qt::LeftButton);

    const Rgb fixed = f.colour(before.role);
    if (!expected.isEmpty())
        QCOMPARE(hexOf(fixed), expected);
    // Every row of the moved role passes now, and the hue is kept.
    for (const ReadabilityRow &row : readabilityRows(f.module.ColorTable))
        if (row.role == before.role)
            QVERIFY2(passes(row, level), qPrintable(row.pair));
    if (!lock)
        QVERIFY(hueDifference(toOkLch(fixed).h, toOkLch(before.foreground).h) <= 1.0);
    // Through the panel, as if picked: the role is selected, boxes, bars, swatch and tag follow.
    QCOMPARE(f.module.CurrentProperty, before.role);
    QVERIFY(f.panel.ColorProperty[before.role]->isChecked());
    const std::array<int, 3> channels{fixed.red, fixed.green, fixed.blue};
    for (int c = 0; c < ChannelCount; ++c) {
        QCOMPARE(f.panel.ScrollColor[c]->value(), channels[c]);
        QCOMPARE(f.panel.txtColor[c]->text(), QString::number(channels[c]));
    }
    // The body tag is rebuilt from the table with an empty title and must match exactly, and it
    // must contain the new colour in #RRGGBB form.
    QCOMPARE(f.window.txtAnswer->toPlainText(), buildBodyTag(f.module.ColorTable, QString()));
    QVERIFY(f.window.txtAnswer->toPlainText().contains(QStringLiteral("#") + hexOf(fixed)));
    QVERIFY(f.readability->lines[line]->fix->isHidden());
    // The note records the change as old colour " to #" new colour, both in hexOf form.
    QVERIFY(f.readability->lblNote->text().contains(hexOf(before.foreground) + QStringLiteral(" to #") + hexOf(fixed)));

    // Ctrl+Z where the Fix was made undoes the Fix, and only it; Ctrl+Shift+Z makes it again.
    const ColorTable fixedTable = f.module.ColorTable;
    // Ctrl+Z is sent to the readability window, so that window must be active for the shortcut to
    // reach it.
    QVERIFY(QTest::qWaitForWindowActive(f.readability));
    QTest::keyClick(f.readability, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.module.ColorTable.entries, unfixed.entries);
    QCOMPARE(f.panel.chkLock->isChecked(), lock);
    // Undo must also put back the property that was selected before the Fix, with bars and boxes
    // showing its stored channels.
    QCOMPARE(f.module.CurrentProperty, shownBefore);
    for (int c = 0; c < ChannelCount; ++c) {
        const int stored = f.module.ColorTable.at(f.module.CurrentProperty, c);
        QCOMPARE(f.panel.ScrollColor[c]->value(), stored);
        QCOMPARE(f.panel.txtColor[c]->text(), QString::number(stored));
    }
    QCOMPARE(f.window.txtAnswer->toPlainText(), buildBodyTag(unfixed, QString()));
    QVERIFY(f.readability->lines[line]->fix->isVisibleTo(f.readability));
    // Redo must restore the table exactly as the Fix left it, including the tag text.
    QTest::keyClick(f.readability, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.module.ColorTable.entries, fixedTable.entries);
    QCOMPARE(f.window.txtAnswer->toPlainText(), buildBodyTag(fixedTable, QString()));
}

void TestReadabilityWindow::rowsCarryTheirRule_data()
{
    QTest::addColumn<QList<quint32>>("scheme"); // background, text, link, active, visited
    QTest::addColumn<bool>("aaa");
    // Visited link exactly 3:1 against mid-grey text: passes its own rule at every level.
    QTest::newRow("defaults, AA") << QList<quint32>{0xFFFFFF, 0x000000, 0xFF00FF, 0xFF0000, 0x0000FF} << false;
    QTest::newRow("defaults, AAA") << QList<quint32>{0xFFFFFF, 0x000000, 0xFF00FF, 0xFF0000, 0x0000FF} << true;
    // Here mid-grey text on black sits close to the light link colours, so the link-against-text
    // rows come close to their limit.
    QTest::newRow("links near the text, AA") << QList<quint32>{0x000000, 0x767676, 0xFFFFFF, 0xFF8080, 0xEEEEEE} << false;
    QTest::newRow("dark, AAA") << QList<quint32>{0x202020, 0xE0E0E0, 0x4060FF, 0xFF4040, 0xC080FF} << true;
}

void TestReadabilityWindow::rowsCarryTheirRule()
{
    QFETCH(QList<quint32>, scheme);
    QFETCH(bool, aaa);
    Fixture f;
    for (int p = 0; p < PropertyCount; ++p)
        f.setColour(p, scheme[p]);
    if (aaa)
        f.readability->optAAA->click();
    const Level level = aaa ? Level::AAA : Level::AA;
    const QList<ReadabilityRow> rows = readabilityRows(f.module.ColorTable);
    for (int i = 0; i < rows.size(); ++i) {
        const ReadabilityRow &row = rows[i];
        // QString::number drops trailing zeros, so the Needs cell reads "3:1", "4.5:1" or "7:1".
        const double need = isLinkTextRow(row) ? 3.0 : (aaa ? 7.0 : 4.5);
        QCOMPARE(f.cell(i, ReadabilityLine::Needs), QString::number(need) + QStringLiteral(":1"));
        const bool pass = passes(row, level);
        // The mark of the chosen level says what the Fix works to.
        QCOMPARE(f.cell(i, aaa ? ReadabilityLine::AAA : ReadabilityLine::AA), pass ? QStringLiteral("pass") : QStringLiteral("fail"));
        // A link-against-text row has one 3:1 rule whatever the level, so its four level columns
        // must all carry the same mark.
        if (isLinkTextRow(row))
            for (ReadabilityLine::Column c : {ReadabilityLine::AA, ReadabilityLine::AALarge, ReadabilityLine::AAA, ReadabilityLine::AAALarge})
                QCOMPARE(f.cell(i, c), pass ? QStringLiteral("pass") : QStringLiteral("fail"));
        if (pass) {
            QVERIFY(f.readability->lines[i]->fix->isHidden());
            continue;
        }
        // Offered only where a colour exists that the Fix can reach; then clicking it makes the row pass.
        QList<ContrastGoal> goals{{colourOf(f.module.ColorTable, Background), aaa ? 7.0 : 4.5}};
        if (row.role == Link || row.role == VLink)
            goals.append({colourOf(f.module.ColorTable, Text), 3.0});
        // A failing colour-on-background row always offers a Fix; a link-against-text row offers
        // it only when nearestPassing finds a colour that meets every goal.
        const bool possible = !isLinkTextRow(row) || nearestPassing(row.foreground, goals).has_value();
        QCOMPARE(f.readability->lines[i]->fix->isVisibleTo(f.readability), possible);
    }
}

void TestReadabilityWindow::fixImpossibleSaysSo()
{
    Fixture f;
    f.readability->optAAA->click();
    // AAA on white wants the link at luminance 0.1 at most, 3:1 against black at least 0.1.
    QTest::mouseClick(f.readability->lines[1]->fix, Qt::LeftButton);
    QVERIFY(f.readability->lblNote->text().contains(QStringLiteral("against the background only")));
    const QList<ReadabilityRow> rows = readabilityRows(f.module.ColorTable);
    QVERIFY(passes(rows[1], Level::AAA));
    QVERIFY(!passes(rows[4], Level::AAA));
    // So the link against the text has no Fix, and a sentence says why.
    QVERIFY(f.readability->lines[4]->fix->isHidden());
    // Switching to AA and back makes the window judge the rows at AAA again, and the note must
    // then explain why row 4 has no Fix.
    f.readability->optAA->click();
    f.readability->optAAA->click();
    QVERIFY2(f.readability->lblNote->text().contains(QStringLiteral("link colour of this hue reaches 3:1 against the text and 7:1")),
             qPrintable(f.readability->lblNote->text()));
}

void TestReadabilityWindow::copy()
{
    Fixture f;
    // Ctrl+C reaches whichever window is active, so each window is activated and confirmed active
    // before its key is sent.
    f.readability->windowHandle()->requestActivate();
    QTRY_COMPARE(QApplication::activeWindow(), f.readability);
    f.readability->lines[2]->setFocus();
    QTest::keyClick(f.readability->lines[2], Qt::Key_C, Qt::ControlModifier);
    // The fake clipboard records every copy; comparing the whole list proves the row's Ctrl+C
    // copied the table text once and nothing else.
    QCOMPARE(f.services.clipboard, QStringList{readabilityText(readabilityRows(f.module.ColorTable))});
    // The main window's Ctrl+C still copies the tag there.
    f.window.windowHandle()->requestActivate();
    QTRY_COMPARE(QApplication::activeWindow(), &f.window);
    QTest::keyClick(f.window.txtTitle, Qt::Key_C, Qt::ControlModifier);
    // Only the last entry is compared, since the earlier copy from the readability window stays in
    // the list.
    QCOMPARE(f.services.clipboard.last(), f.window.txtAnswer->toPlainText());
}

void TestReadabilityWindow::picture_data()
{
    // "DIR/" is replaced by the temporary folder in both columns; "my%20img" is the address form
    // of the folder "my img" created by picture().
    QTest::addColumn<QString>("name"); // "DIR/" stands for the picture's folder
    QTest::addColumn<QString>("document"); // the page the window works on; none when empty
    QTest::addColumn<QString>("textWorst");
    QTest::addColumn<QString>("linkWorst");
    QTest::addColumn<QString>("status");
    // Black text over the black half gives 1.00:1; the magenta link's worst case is over the white
    // half, the same 3.13:1 it has on a white background.
    QTest::newRow("absolute") << "DIR/half.jpg" << "" << "1.00:1" << "3.13:1" << "Over the picture half.jpg";
    QTest::newRow("beside the document") << "half.jpg" << "DIR/index.html" << "1.00:1" << "3.13:1" << "Over the picture half.jpg";
    // Typed by hand, a name is an address relative to the page, as a browser reads it.
    QTest::newRow("address beside the document") << "my%20img/half.jpg" << "DIR/index.html" << "1.00:1" << "3.13:1"
                                                  << "Over the picture half.jpg";
    QTest::newRow("up from the document") << "../my%20img/half.jpg" << "DIR/sub/index.html" << "1.00:1" << "3.13:1"
                                          << "Over the picture half.jpg";
    QTest::newRow("backslashes from the document") << "..\\half.jpg" << "DIR/sub/index.html" << "1.00:1" << "3.13:1"
                                                   << "Over the picture half.jpg";
    // An en dash stands for no figure; an address cannot be resolved without a document to be
    // relative to.
    QTest::newRow("not found") << "half.jpg" << "" << "–" << "–" << "Background picture not found";
    QTest::newRow("address without a document") << "my%20img/half.jpg" << "" << "–" << "–" << "Background picture not found";
    // page.jpg holds HTML text under a picture name, so the file is found but cannot be read as an
    // image.
    QTest::newRow("not a picture") << "DIR/page.jpg" << "" << "–" << "–" << "Cannot read the background picture";
}

void TestReadabilityWindow::picture()
{
    QFETCH(QString, name);
    QFETCH(QString, document);
    QFETCH(QString, textWorst);
    QFETCH(QString, linkWorst);
    QFETCH(QString, status);
    QTemporaryDir dir;
    // The picture and its copy in "my img" are identical, so every row that finds a picture
    // expects the same figures.
    QVERIFY(!writeHalfAndHalf(dir.filePath(QStringLiteral("half.jpg"))).isEmpty());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("my img")) && QDir(dir.path()).mkpath(QStringLiteral("sub")));
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("half.jpg")), dir.filePath(QStringLiteral("my img/half.jpg"))));
    QFile page(dir.filePath(QStringLiteral("page.jpg")));
    QVERIFY(page.open(QIODevice::WriteOnly) && page.write("<html></html>") > 0);
    page.close();
    // The files are written before the Fixture exists, so the picture is already on disk when its
    // name is typed.
    Fixture f;
    // QString::replace changes document in place; an empty document leaves CurrentFile empty,
    // meaning no page.
    f.module.CurrentFile = document.replace(QStringLiteral("DIR/"), dir.path() + QLatin1Char('/'));
    f.window.txtImage->setText(name.replace(QStringLiteral("DIR/"), dir.path() + QLatin1Char('/')));
    // Waits until the meter has stopped reading and has no newer request pending, so the cells
    // below reflect the name just typed.
    QTRY_VERIFY(f.readability->meter->state() != PictureMeter::State::Reading && !f.readability->meter->behind());
    QTRY_COMPARE(f.cell(0, ReadabilityLine::PictureWorst), textWorst);
    // Over a picture of only two flat colours the typical figure equals the worst one.
    QCOMPARE(f.cell(0, ReadabilityLine::PictureTypical), textWorst);
    QCOMPARE(f.cell(1, ReadabilityLine::PictureWorst), linkWorst);
    // The link-against-text row never involves the background, so it has no picture figure.
    QCOMPARE(f.cell(4, ReadabilityLine::PictureWorst), QStringLiteral("–"));
    QVERIFY2(f.readability->lblPicture->toolTip().startsWith(status), qPrintable(f.readability->lblPicture->toolTip()));
    if (textWorst == QStringLiteral("–"))
        return;
    // A new text colour is measured again: white text is 1:1 over the white half.
    f.setColour(Text, 0xFFFFFF);
    // Each colour change is measured again in the background, hence QTRY_; grey text's worst case
    // is expected over the white half.
    QTRY_COMPARE(f.cell(0, ReadabilityLine::PictureWorst), QStringLiteral("1.00:1"));
    f.setColour(Text, 0x808080);
    QTRY_COMPARE(f.cell(0, ReadabilityLine::PictureWorst), ratioText(contrastRatio({128, 128, 128}, {255, 255, 255})) + QStringLiteral(":1"));
    QVERIFY(f.readability->tableText().split(QLatin1Char('\n')).at(0).endsWith(QStringLiteral("Picture 95 %")));
}

// A page read names its picture relative to itself: it is measured from there.
void TestReadabilityWindow::pictureOfPageRead()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("site/sub")) && QDir(dir.path()).mkpath(QStringLiteral("site/my img")));
    QVERIFY(!writeHalfAndHalf(dir.filePath(QStringLiteral("site/my img/half.jpg"))).isEmpty());
    const QString page = dir.filePath(QStringLiteral("site/sub/page.html"));
    QFile file(page);
    // The body tag names the picture relative to the page in sub, with the space percent-encoded.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("<body background=\"../my%20img/half.jpg\">") > 0);
    file.close();
    Fixture f;
    // The fake file dialog answers with the queued path when the read-colours command asks for a
    // file.
    f.services.fileAnswers.enqueue(page);
    f.window.mnuFileReadColours_Click();
    QCOMPARE(f.window.txtImage->text(), QStringLiteral("../my%20img/half.jpg"));
    QTRY_VERIFY(f.readability->meter->state() != PictureMeter::State::Reading && !f.readability->meter->behind());
    QTRY_COMPARE(f.cell(0, ReadabilityLine::PictureWorst), QStringLiteral("1.00:1"));
    // The meter must have resolved the relative address against the page's folder, decoding %20 to
    // the real folder name with its space.
    QCOMPARE(f.readability->meter->path(), dir.filePath(QStringLiteral("site/my img/half.jpg")));
}

void TestReadabilityWindow::transparentGif()
{
    // Left half transparent, right half white: the page's background shows through the left.
    GifPicture gif(QSize(8, 8), {qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Palette entry 1, black, is the transparent one; the row filler puts it in columns 0 to 3 and
    // white in columns 4 to 7.
    gif.transparent = 1;
    gif.row = [](int, int, quint8 *row) {
        for (int x = 0; x < 8; ++x)
            row[x] = x < 4 ? 1 : 0;
    };
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("holes.gif")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(makeGif(gif)) > 0);
    file.close();
    Fixture f;
    f.window.txtImage->setText(file.fileName());
    // Black text on a white page: the holes are white too.
    QTRY_COMPARE(f.cell(0, ReadabilityLine::PictureWorst), QStringLiteral("21.00:1"));
    // On a black page the holes are black: black text is lost there, still fine on the rest.
    f.setColour(colour::Background, 0x000000);
    QTRY_COMPARE(f.cell(0, ReadabilityLine::PictureWorst), QStringLiteral("1.00:1"));
    // The blue visited link over black holes gives 2.44:1, lower than its 8.59:1 over the white
    // half, so the holes are its worst case.
    QCOMPARE(f.cell(3, ReadabilityLine::PictureWorst), QStringLiteral("2.44:1"));
}

void TestReadabilityWindow::sameMarksAsCheck_data()
{
    QTest::addColumn<QStringList>("colours"); // background, text, link, active link, visited link
    QTest::addColumn<bool>("aaa");
    // Each row gives five colours in the order of the options below, without '#', and whether AAA
    // is asked for.
    const auto row = [](const char *name, QStringList colours, bool aaa) { QTest::newRow(name) << colours << aaa; };
    row("defaults", {"FFFFFF", "000000", "FF00FF", "FF0000", "0000FF"}, false);
    row("defaults, AAA", {"FFFFFF", "000000", "FF00FF", "FF0000", "0000FF"}, true);
    // 4.54:1 and 4.48:1 on white: either side of AA's 4.5.
    row("either side of 4.5", {"FFFFFF", "000000", "767676", "777777", "0000FF"}, false);
    // Against the text a link needs 3:1 at either level; 7:1 on white leaves no room for it.
    row("links between, AA", {"FFFFFF", "000000", "595959", "FF0000", "5A5A5A"}, false);
    row("links between, AAA", {"FFFFFF", "000000", "595959", "FF0000", "5A5A5A"}, true);
    row("olive link, grey visited, AAA", {"FFFFFF", "000000", "808000", "FF0000", "555555"}, true);
    row("dark page", {"000033", "EEEEEE", "66CCFF", "FF6666", "CC99FF"}, false);
    row("dark page, AAA", {"000033", "EEEEEE", "66CCFF", "FF6666", "CC99FF"}, true);
    row("text like the links", {"FFFFFF", "0000EE", "0000FF", "0000EE", "551A8B"}, false);
    row("everything grey", {"808080", "808080", "808080", "808080", "808080"}, true);
}

// The window marks each row as tintwright check judges it: the same pairs, ratios, required
// ratio, marks at each level, APCA figures, and a Fix only where the row fails.
void TestReadabilityWindow::sameMarksAsCheck()
{
    QFETCH(QStringList, colours);
    QFETCH(bool, aaa);

    QStringList arguments{QStringLiteral("check"), QStringLiteral("--json")};
    if (aaa)
        arguments << QStringLiteral("--aaa");
    // Options are listed in property order, matching the order of the colours in each data row.
    const char *options[] = {"--bgcolor", "--text", "--link", "--alink", "--vlink"};
    for (int p = 0; p < PropertyCount; ++p)
        arguments << QLatin1StringView(options[p]) << QLatin1Char('#') + colours[p];
    QProcess check;
    check.start(QStringLiteral(TINTWRIGHT_BINARY), arguments);
    // Fails if the check program takes more than 30 seconds; a crash is caught by the exit status
    // check.
    QVERIFY(check.waitForFinished(30000));
    QCOMPARE(check.exitStatus(), QProcess::NormalExit);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(check.readAllStandardOutput(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    // Only the first element of the output array is read: the verdict for the one scheme given.
    const QJsonObject judged = document.array().at(0).toObject();
    QCOMPARE(judged.value("level").toString(), aaa ? "AAA" : "AA");
    const QJsonArray rows = judged.value("rows").toArray();

    Fixture f;
    for (int p = 0; p < PropertyCount; ++p)
        f.setColour(p, colours[p].toUInt(nullptr, 16));
    (aaa ? f.readability->optAAA : f.readability->optAA)->setChecked(true);
    // Row counts must agree before rows are compared index by index.
    QCOMPARE(qsizetype(f.readability->lines.size()), rows.size());
    const QString level = aaa ? QStringLiteral("aaa") : QStringLiteral("aa");
    bool anyFails = false;
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows.at(i).toObject();
        const QString pair = row.value("pair").toString();
        QCOMPARE(f.cell(i, ReadabilityLine::Pair), pair);
        QCOMPARE(f.cell(i, ReadabilityLine::Ratio), ratioText(row.value("ratio").toDouble()) + ":1");
        QCOMPARE(f.cell(i, ReadabilityLine::Needs),
                 QString::number(row.value("required").toObject().value(level).toDouble()) + ":1");
        const auto markOf = [&](const char *key) { return row.value(QLatin1StringView(key)).toBool() ? "pass" : "fail"; };
        QCOMPARE(f.cell(i, ReadabilityLine::AA), markOf("aa"));
        QCOMPARE(f.cell(i, ReadabilityLine::AALarge), markOf("aa_large"));
        QCOMPARE(f.cell(i, ReadabilityLine::AAA), markOf("aaa"));
        QCOMPARE(f.cell(i, ReadabilityLine::AAALarge), markOf("aaa_large"));
        QCOMPARE(f.cell(i, ReadabilityLine::Lc), apcaText(row.value("apca").toDouble()));
        QCOMPARE(f.cell(i, ReadabilityLine::Reading), row.value("apca_reading").toString());
        // A row that passes offers no Fix; one that fails offers one, or the note says why not.
        const bool pass = row.value("pass").toBool();
        anyFails = anyFails || !pass;
        if (pass)
            QVERIFY2(f.readability->lines[i]->fix->isHidden(), qPrintable(pair));
        else
            QVERIFY2(!f.readability->lines[i]->fix->isHidden() || !f.readability->lblNote->text().isEmpty(), qPrintable(pair));
    }
    // The program's overall verdict must be pass exactly when no row fails.
    QCOMPARE(judged.value("pass").toBool(), !anyFails);
}

// Expands to main(), creating the application and running every private slot; it only needs the
// class declared above it, so its position among the definitions does not matter.
QTEST_MAIN(TestReadabilityWindow)
void TestReadabilityWindow::figuresLookAsLaidOutText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("figure");
    // Ratios and APCA figures, including negative and zero ones, must be laid out from glyphs.
    for (const char *figure : {"4.47:1", "21.00:1", "1.00:1", "-68.5", "106.0", "0.0", "-107.8", "11.11:1"})
        QTest::newRow(figure) << QString::fromLatin1(figure) << true;
    // Words, ellipsis, dash and a ratio with a stray space are not figures, and layOut must refuse
    // them.
    for (const char *word : {"pass", "fail", "headings only", "…", "–", "4.47 :1"})
        QTest::newRow(word) << QString::fromUtf8(word) << false;
}

// A figure drawn from its glyphs shows what the laid-out text would, set without kerning as
// figures in a table are; anything else is refused.
void TestReadabilityWindow::figuresLookAsLaidOutText()
{
    QFETCH(QString, text);
    QFETCH(bool, figure);
    const QFont font = QApplication::font();
    const FigureGlyphs glyphs(font);
    QGlyphRun run;
    // Starts at -1 so a width never written by layOut would fail the comparison with the reference
    // width.
    qreal width = -1;
    QCOMPARE(glyphs.layOut(text, &run, &width), figure);
    if (!figure)
        return;
    QImage drawn(120, 30, QImage::Format_RGB32);
    QImage laidOut(drawn.size(), drawn.format());
    drawn.fill(Qt::white);
    laidOut.fill(Qt::white);
    QFont unkerned = font;
    unkerned.setKerning(false);
    // The reference is set with kerning turned off, matching how the glyph run is expected to
    // space figures.
    QStaticText reference(text);
    reference.prepare(QTransform(), unkerned);
    {
        QPainter painter(&laidOut);
        painter.setFont(unkerned);
        painter.drawStaticText(QPointF(5, 5), reference);
    }
    {
        QPainter painter(&drawn);
        // drawStaticText places the text by its top-left corner while a glyph run is placed by its
        // baseline, so the run is drawn lower by the ascent.
        painter.drawGlyphRun(QPointF(5, 5 + glyphs.ascent()), run);
    }
    // Pixels, advance width and line height must all agree exactly with the laid-out text.
    QCOMPARE(drawn, laidOut);
    QCOMPARE(width, reference.size().width());
    QCOMPARE(glyphs.height(), reference.size().height());
}

#include "tst_frmreadability.moc"
