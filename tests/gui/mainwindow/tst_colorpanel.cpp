/*
 * Tests the colour panel of the main window frmHtml: property radio buttons, one text box and one
 * scroll bar per channel, a lock check box that forces a grey, a colour dialog button, and sample
 * labels. Fixture builds the window with FakeServices and a Module1 that holds ColorTable and
 * CurrentProperty. run() plays one scripted user action, and checkInvariants() checks that the
 * table, bars, boxes, samples and generated BODY tag agree. Data-driven scripts give the expected
 * end state, and separate tests cover junk input, values over 255, dragging, dialog answers and
 * how the samples paint.
 */
#include "core/colour/bodytag.h"
#include "gui/mainwindow/colorpanel.h"
#include "fakeservices.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/platform/widgets.h"

#include "defaulttag.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace colour;

namespace {

// Members are built in declaration order, so services and module exist before the window takes
// them by reference. panel is bound only after the window is built.
struct Fixture
{
    FakeServices services;
    Module1 module;
    frmHtml window{module, services};
    ColorPanel &panel = *window.panel;

    Fixture()
    {
        window.show();
        // An inactive window only gives a warning here; the tests then run on.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("main window not active");
    }

    // Joins the three channel texts, for example "255,255,255". bars() gives the same form from
    // the scroll bars, so the two can be compared with one expected string.
    QString boxes() const
    {
        return QStringList{panel.txtColor[0]->text(), panel.txtColor[1]->text(), panel.txtColor[2]->text()}.join(QLatin1Char(','));
    }
    QString bars() const
    {
        return QStringLiteral("%1,%2,%3").arg(panel.ScrollColor[0]->value()).arg(panel.ScrollColor[1]->value()).arg(panel.ScrollColor[2]->value());
    }
    // The stored red, green and blue of one property, in the same comma form.
    QString stored(int property) const
    {
        const ColorTable &t = module.ColorTable;
        return QStringLiteral("%1,%2,%3").arg(t.at(property, Red)).arg(t.at(property, Green)).arg(t.at(property, Blue));
    }

    // Replaces a box's text the way a user does: select it all, then type.
    void type(int channel, const QString &text, bool replace)
    {
        QLineEdit *box = panel.txtColor[channel];
        box->setFocus();
        // Without replace, the cursor moves to the end without selecting, so typing appends. For
        // example, "7" after "0" makes "07", which the panel reads as 7.
        if (replace)
            box->selectAll();
        else
            box->end(false);
        QTest::keyClicks(box, text);
    }

    // One action of a script: "select P", "type C TEXT", "retype C TEXT", "paste C TEXT",
    // "clear C", "bar C V", "drag C V", "lock", "color RGBNUMBER", "cancel", "load".
    void run(const QString &action)
    {
        // i is the second word as a number, or 0 if there is none. arg is everything after the
        // second space, so inner and leading blanks survive. For example, "retype 1  7" gives the
        // arg " 7".
        const QStringList w = action.split(QLatin1Char(' '));
        const QString verb = w.at(0);
        const int i = w.size() > 1 ? w.at(1).toInt() : 0;
        const QString arg = w.size() > 2 ? action.section(QLatin1Char(' '), 2) : QString();
        if (verb == QLatin1String("select")) {
            // Clicks near the left edge, at half height, rather than at the centre of the button.
            QTest::mouseClick(panel.ColorProperty[i], Qt::LeftButton, {}, QPoint(6, panel.ColorProperty[i]->height() / 2));
        } else if (verb == QLatin1String("type")) {
            type(i, arg, false);
        } else if (verb == QLatin1String("retype")) {
            type(i, arg, true);
        } else if (verb == QLatin1String("paste")) {
            // Pasting replaces the whole text in one edit, with no key events and no change of
            // focus.
            panel.txtColor[i]->selectAll();
            panel.txtColor[i]->insert(arg);
        } else if (verb == QLatin1String("clear")) {
            panel.txtColor[i]->setFocus();
            panel.txtColor[i]->selectAll();
            // One Backspace over the full selection empties the box.
            QTest::keyClick(panel.txtColor[i], Qt::Key_Backspace);
        } else if (verb == QLatin1String("bar")) {
            panel.ScrollColor[i]->setValue(arg.toInt());
        } else if (verb == QLatin1String("drag")) {
            // Holds the slider down and moves it one step at a time to the target, so each
            // intermediate value passes through the panel before release.
            QScrollBar *bar = panel.ScrollColor[i];
            bar->setSliderDown(true);
            const int target = arg.toInt();
            const int step = target > bar->value() ? 1 : -1;
            for (int v = bar->value(); v != target;)
                bar->setSliderPosition(v += step);
            bar->setSliderDown(false);
        } else if (verb == QLatin1String("lock")) {
            QTest::mouseClick(panel.chkLock, Qt::LeftButton, {}, QPoint(6, panel.chkLock->height() / 2));
        } else if (verb == QLatin1String("color")) {
            // Queues the number as the fake dialog's next answer before pressing the button.
            // "cancel" presses the button with nothing queued.
            services.colorAnswers.enqueue(i);
            QTest::mouseClick(panel.cmdColors, Qt::LeftButton);
        } else if (verb == QLatin1String("cancel")) {
            QTest::mouseClick(panel.cmdColors, Qt::LeftButton);
        } else if (verb == QLatin1String("load")) {
            // Calls the load handler directly, as the main window does when it opens.
            window.Form_Load();
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
        }
    }

    // What must hold once the handlers of any action have run.
    void checkInvariants() const
    {
        const ColorTable &t = module.ColorTable;
        // Every stored entry must stay within 0..255, whatever was typed.
        for (qint16 entry : t.entries)
            QVERIFY(entry >= 0 && entry <= 255);
        for (int c = 0; c < ChannelCount; ++c) {
            QCOMPARE(panel.ScrollColor[c]->value(), int(t.at(module.CurrentProperty, c)));
            // Boxes are compared after rounding their text as a number, so a shown "25." still
            // matches a stored 25.
            QCOMPARE(qRound(panel.txtColor[c]->text().toDouble()), int(t.at(module.CurrentProperty, c)));
        }
        QVERIFY(panel.ColorProperty[module.CurrentProperty]->isChecked());
        const QColor background = colorFromNumber(t.colorNumber(colour::Background));
        QCOMPARE(panel.Background->fillColor(), background);
        const std::array<QLabel *, 4> samples{panel.lblText, panel.lblLink, panel.lblALink, panel.lblVLink};
        // Each sample from property 1 on is painted on the background colour, with its own
        // property's colour as text.
        for (int p = 1; p < PropertyCount; ++p) {
            QCOMPARE(samples[p - 1]->palette().color(QPalette::Window), background);
            QCOMPARE(samples[p - 1]->palette().color(QPalette::WindowText), colorFromNumber(t.colorNumber(p)));
        }
        // The answer box must always equal a fresh buildBodyTag of the table and image name, so no
        // handler can leave the tag stale.
        QCOMPARE(window.txtAnswer->toPlainText(), buildBodyTag(t, window.txtImage->text()));
        // With lock ticked, the current property's three channels must be equal.
        if (panel.chkLock->isChecked())
            QVERIFY(t.at(module.CurrentProperty, Red) == t.at(module.CurrentProperty, Green)
                    && t.at(module.CurrentProperty, Green) == t.at(module.CurrentProperty, Blue));
    }
};

const QString DefaultTag = QString::fromLatin1(DefaultTagText);

} // namespace

class TestColorPanel : public QObject
{
    Q_OBJECT
private slots:
    void loadShowsDefaults();
    void actions_data();
    void actions();
    void junkKeepsChannelsInStep_data();
    void junkKeepsChannelsInStep();
    void valueOver255IsRefused();
    void dragFollowsEveryStepOnce();
    void colorDialogKeepsNoStateOfItsOwn();
    void samplesLookAsLabelsDo();
};

void TestColorPanel::loadShowsDefaults()
{
    Fixture f;
    QVERIFY(f.panel.ColorProperty[0]->isChecked());
    QCOMPARE(f.module.CurrentProperty, qint16(0));
    QCOMPARE(f.boxes(), QStringLiteral("255,255,255"));
    QCOMPARE(f.bars(), QStringLiteral("255,255,255"));
    QCOMPARE(f.panel.Background->fillColor(), QColor(Qt::white));
    QCOMPARE(f.panel.lblText->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    QCOMPARE(f.panel.lblLink->palette().color(QPalette::WindowText), QColor(255, 0, 255));
    QCOMPARE(f.panel.lblALink->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(f.panel.lblVLink->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(f.panel.lblVLink->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(f.window.txtAnswer->toPlainText(), DefaultTag);
    for (int p = 0; p < PropertyCount; ++p)
        QCOMPARE(f.stored(p), QStringLiteral("%1,%2,%3").arg(Defaults[p].red).arg(Defaults[p].green).arg(Defaults[p].blue));
    f.checkInvariants();
}

void TestColorPanel::actions_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("property");
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QStringList>("table"); // all five properties afterwards

    const QStringList defaults{"255,255,255", "0,0,0", "255,0,255", "255,0,0", "0,0,255"};
    // Returns the default table with one property's triple replaced.
    auto with = [&defaults](int property, const QString &rgb) {
        QStringList t = defaults;
        t[property] = rgb;
        return t;
    };

    QTest::newRow("255 accepted") << QStringList{"retype 1 0", "retype 1 255"} << 0 << "255,255,255" << defaults;
    QTest::newRow("deleting all digits shows 0") << QStringList{"clear 1"} << 0 << "255,0,255" << with(0, "255,0,255");
    QTest::newRow("7 typed after 0 moves the bar") << QStringList{"select 1", "type 0 7"} << 1 << "7,0,0" << with(1, "7,0,0");
    QTest::newRow("bar dragged on the text property") << QStringList{"select 1", "drag 0 128"} << 1 << "128,0,0" << with(1, "128,0,0");
    QTest::newRow("arrow step on the blue bar") << QStringList{"bar 2 254"} << 0 << "255,255,254" << with(0, "255,255,254");
    QTest::newRow("lock ticked at 10, 20, 30")
        << QStringList{"retype 0 10", "retype 1 20", "retype 2 30", "lock"} << 0 << "10,10,10" << with(0, "10,10,10");
    QTest::newRow("lock unticked changes nothing")
        << QStringList{"retype 0 10", "retype 1 20", "retype 2 30", "lock", "lock"} << 0 << "10,10,10" << with(0, "10,10,10");
    QTest::newRow("lock: moving one bar moves all")
        << QStringList{"select 2", "lock", "bar 1 40"} << 2 << "40,40,40" << with(2, "40,40,40");
    QTest::newRow("lock: typed value moves all") << QStringList{"lock", "retype 2 99"} << 0 << "99,99,99" << with(0, "99,99,99");
    QTest::newRow("lock: dialog colour ends at its blue")
        << QStringList{"lock", QStringLiteral("color %1").arg(255 + 256 * 128 + 65536 * 0)} << 0 << "0,0,0" << with(0, "0,0,0");
    QTest::newRow("lock: white shown, link selected") << QStringList{"lock", "select 2"} << 2 << "0,0,0" << with(2, "0,0,0");
    // Moving through properties with lock on may only replace a stored grey that already equals
    // the grey shown. Here the text property keeps 0,0,0.
    QTest::newRow("lock: stored grey equal to shown grey stays")
        << QStringList{"select 1", "lock", "select 1", "select 0", "retype 0 0", "select 1"} << 1 << "0,0,0"
        << QStringList{"0,0,0", "0,0,0", "255,0,255", "255,0,0", "0,0,255"};
    QTest::newRow("lock: load again")
        << QStringList{"lock", "load"} << 0 << "255,255,255"
        << QStringList{"255,255,255", "0,0,0", "255,255,255", "0,0,0", "255,255,255"};
    QTest::newRow("dialog colour confirmed") << QStringList{"select 3", QStringLiteral("color %1").arg(1 + 256 * 2 + 65536 * 3)} << 3
                                             << "1,2,3" << with(3, "1,2,3");
    // A cancelled dialog keeps the value typed before it.
    QTest::newRow("dialog cancelled changes nothing") << QStringList{"select 4", "retype 1 77", "cancel"} << 4 << "0,77,255"
                                                      << with(4, "0,77,255");
    QTest::newRow("selecting properties, lock off") << QStringList{"select 1", "select 2", "select 3", "select 4", "select 0"} << 0
                                                    << "255,255,255" << defaults;
    QTest::newRow("load restores defaults") << QStringList{"select 3", "retype 0 1", "load"} << 0 << "255,255,255" << defaults;
}

void TestColorPanel::actions()
{
    QFETCH(QStringList, script);
    QFETCH(int, property);
    QFETCH(QString, boxes);
    QFETCH(QStringList, table);
    Fixture f;
    for (const QString &action : script) {
        f.run(action);
        f.checkInvariants();
        // Checks inside the helpers return only from those helpers, so the test asks whether
        // anything failed and names the action that broke it.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after ") + action));
    }
    QCOMPARE(int(f.module.CurrentProperty), property);
    QCOMPARE(f.boxes(), boxes);
    QCOMPARE(f.bars(), boxes);
    for (int p = 0; p < PropertyCount; ++p)
        QCOMPARE(f.stored(p), table.at(p));
    QVERIFY(f.services.messages.isEmpty());
}

void TestColorPanel::junkKeepsChannelsInStep_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("boxes");
    QTest::newRow("typed letters") << "retype 1 ab" << "255,255,255";
    QTest::newRow("typed minus five") << "retype 1 -5" << "255,255,255";
    QTest::newRow("typed leading blank") << "retype 1  7" << "255,255,255";
    QTest::newRow("pasted minus five") << "paste 1 -5" << "255,255,255";
    QTest::newRow("pasted leading blank") << "paste 1  7" << "255,255,255";
    QTest::newRow("pasted 7a") << "paste 1 7a" << "255,255,255";
    QTest::newRow("pasted 1.5 rounds to even 2") << "paste 1 1.5" << "255,2,255";
    QTest::newRow("pasted 2.5 rounds to even 2") << "paste 1 2.5" << "255,2,255";
    QTest::newRow("pasted .5 rounds to 0") << "paste 1 .5" << "255,0,255";
    QTest::newRow("typed 2.5") << "retype 1 2.5" << "255,2,255";
    QTest::newRow("typed 3.5") << "retype 1 3.5" << "255,4,255";
    QTest::newRow("typed 25.") << "retype 1 25." << "255,25.,255";
    QTest::newRow("pasted non-ASCII digit") << QStringLiteral("paste 1 \u0663") << "255,255,255";
}

void TestColorPanel::junkKeepsChannelsInStep()
{
    QFETCH(QString, action);
    QFETCH(QString, boxes);
    Fixture f;
    f.run(action);
    f.checkInvariants();
    QCOMPARE(f.boxes(), boxes);
    QVERIFY(f.services.messages.isEmpty());
}

void TestColorPanel::valueOver255IsRefused()
{
    Fixture f;
    f.run(QStringLiteral("retype 0 25"));
    const QString tag = f.window.txtAnswer->toPlainText();
    int shownWhileOpen = -1;
    // Records the box text while the error message is up, so the test can see that the refused
    // value is shown until the message closes.
    f.services.onMessage = [&](const FakeServices::Message &) { shownWhileOpen = f.panel.txtColor[0]->text().toInt(); };
    // Appending 6 to "25" makes 256, which is over 255. Afterwards the box, bar, table and tag are
    // back at 25.
    f.run(QStringLiteral("type 0 6"));
    QCOMPARE(f.services.messages.size(), 1);
    const FakeServices::Message &message = f.services.messages.constFirst();
    QCOMPARE(message.text, QStringLiteral("You cannot have a value greater than 255."));
    QCOMPARE(message.title, QStringLiteral("Error"));
    QCOMPARE(message.icon, Services::Icon::Critical);
    QCOMPARE(shownWhileOpen, 256);
    QCOMPARE(f.boxes(), QStringLiteral("25,255,255"));
    QCOMPARE(f.bars(), QStringLiteral("25,255,255"));
    QCOMPARE(f.stored(0), QStringLiteral("25,255,255"));
    QCOMPARE(f.window.txtAnswer->toPlainText(), tag);
    f.checkInvariants();
}

void TestColorPanel::dragFollowsEveryStepOnce()
{
    Fixture f;
    f.run(QStringLiteral("select 1"));
    // Counts tag rebuilds, so each slider step must cause exactly one.
    QSignalSpy rebuilds(f.window.panel, &ColorPanel::BuildBodyTag);
    QScrollBar *red = f.panel.ScrollColor[Red];
    red->setSliderDown(true);
    // At each step v, the box, the table, the text sample and the tag must already show red v, and
    // the rebuild count must equal v.
    for (int v = 1; v <= 128; ++v) {
        red->setSliderPosition(v);
        QCOMPARE(f.panel.txtColor[Red]->text(), QString::number(v));
        QCOMPARE(int(f.module.ColorTable.at(Text, Red)), v);
        QCOMPARE(f.panel.lblText->palette().color(QPalette::WindowText), QColor(v, 0, 0));
        QVERIFY(f.window.txtAnswer->toPlainText().contains(QStringLiteral("TEXT=\"#") + HexByte(qint16(v)) + QStringLiteral("0000\"")));
        QCOMPARE(rebuilds.count(), v);
    }
    red->setSliderDown(false);
    QCOMPARE(f.stored(Text), QStringLiteral("128,0,0"));
    // Dragging the text property's bar leaves the background untouched.
    QCOMPARE(f.stored(colour::Background), QStringLiteral("255,255,255"));
    f.checkInvariants();
}

void TestColorPanel::colorDialogKeepsNoStateOfItsOwn()
{
    // The panel applies exactly what the dialog answers, once per press.
    Fixture f;
    // 0x102030 splits into red 0x30 = 48, green 0x20 = 32 and blue 0x10 = 16, giving boxes
    // "48,32,16" and the tag colour "#302010". The following cancel opens a second dialog and
    // changes nothing.
    f.run(QStringLiteral("color %1").arg(0x102030));
    f.run(QStringLiteral("cancel"));
    QCOMPARE(f.services.colorDialogs, 2);
    QCOMPARE(f.boxes(), QStringLiteral("48,32,16"));
    QVERIFY(f.window.txtAnswer->toPlainText().startsWith(QStringLiteral("<BODY BGCOLOR=\"#302010\" ")));
}

// The samples keep their text laid out between paints; what they show must not change for it.
void TestColorPanel::samplesLookAsLabelsDo()
{
    Fixture f;
    const QList<QRgb> colours{qRgb(0, 0, 0), qRgb(255, 0, 255), qRgb(10, 200, 30), qRgb(255, 255, 255)};
    // For each sample and each text colour, the background becomes the next colour in the list,
    // wrapping round at the end.
    for (QLabel *sample : {f.panel.lblText, f.panel.lblLink, f.panel.lblALink, f.panel.lblVLink}) {
        for (QRgb text : colours) {
            setForeColor(sample, QColor(text));
            setBackColor(sample, QColor(colours[(colours.indexOf(text) + 1) % colours.size()]));
            // A plain QLabel with the same text, font, palette, fill and size is the reference,
            // and the two grabs must match pixel for pixel.
            QLabel label(sample->text());
            label.setFont(sample->font());
            label.setPalette(sample->palette());
            label.setAutoFillBackground(true);
            label.resize(sample->size());
            QCOMPARE(sample->grab().toImage(), label.grab().toImage());
        }
    }
}

QTEST_MAIN(TestColorPanel)
#include "tst_colorpanel.moc"
