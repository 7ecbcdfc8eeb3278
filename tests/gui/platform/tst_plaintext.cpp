/*
 * Checks that replacePlainText leaves a QPlainTextEdit looking and behaving exactly as
 * setPlainText would. Each test builds two boxes set up the same way: one changed through
 * replacePlainText and a reference changed through setPlainText. They are then compared after
 * every text in a sequence. sameAsSetPlainText compares cursor, scroll, undo state, line breaks
 * and an offscreen rendering. screenShowsEveryStep compares what the shown windows actually have
 * on screen, which catches regions left unpainted.
 */
#include "gui/platform/plaintext.h"

#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace {

// Set up like the main window's tag box.
void setUp(QPlainTextEdit &box)
{
    // Both the tested box and the reference go through this same setup, so any difference found
    // later comes only from how the text was put in.
    box.setReadOnly(true);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The margin and the odd size fix where lines wrap, so the long-tag rows really spill onto
    // more lines.
    box.document()->setDocumentMargin(2);
    box.resize(401, 33);
}

// Returns the text of each wrapped line of the first block, so two boxes can be compared on where
// they break, not just on their text.
QStringList lines(const QPlainTextEdit &box)
{
    QStringList result;
    // Only the first block is read; after a newline, as in "a\nb", just the lines of "a" are
    // listed.
    const QTextBlock block = box.document()->firstBlock();
    for (int i = 0; i < block.layout()->lineCount(); ++i) {
        const QTextLine line = block.layout()->lineAt(i);
        result << block.text().mid(line.textStart(), line.textLength());
    }
    return result;
}

const QString Tag = QStringLiteral("<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\" LINK=\"#FF00FF\" ALINK=\"#FF0000\" VLINK=\"#0000FF\" >");

} // namespace

class TestPlainText : public QObject
{
    Q_OBJECT
private slots:
    void sameAsSetPlainText_data();
    void sameAsSetPlainText();
    void screenShowsEveryStep_data();
    void screenShowsEveryStep();
};

void TestPlainText::sameAsSetPlainText_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("selectFirst"); // the user selects and scrolls before each change
    QString longTag = Tag;
    // Inserting at index 6 puts the attribute right after "<BODY ", making a tag long enough to
    // wrap onto more lines.
    longTag.insert(6, QStringLiteral("BACKGROUND=\"%1\" ").arg(QString(120, QLatin1Char('x'))));
    QTest::newRow("first text into an empty box") << QStringList{Tag} << false;
    // Index 31 is the first digit of the TEXT colour, so this gives TEXT="#100000".
    QTest::newRow("one digit changes") << QStringList{Tag, QString(Tag).replace(31, 1, QLatin1Char('1'))} << false;
    QTest::newRow("same text again") << QStringList{Tag, Tag} << true;
    QTest::newRow("longer, wraps to more lines") << QStringList{Tag, longTag, Tag} << true;
    QTest::newRow("grows and shrinks at the start") << QStringList{Tag, QStringLiteral("x") + Tag, Tag.mid(3)} << true;
    QTest::newRow("to empty and back") << QStringList{Tag, QString(), Tag} << false;
    QTest::newRow("repeated characters") << QStringList{QStringLiteral("aaaa"), QStringLiteral("aaaaaa"), QStringLiteral("aa")} << true;
    QTest::newRow("a line break takes the long way") << QStringList{Tag, QStringLiteral("a\nb"), Tag} << true;
}

void TestPlainText::sameAsSetPlainText()
{
    QFETCH(QStringList, texts);
    QFETCH(bool, selectFirst);
    QPlainTextEdit box;
    QPlainTextEdit reference;
    setUp(box);
    setUp(reference);
    for (const QString &text : texts) {
        if (selectFirst) {
            for (QPlainTextEdit *b : {&box, &reference}) {
                QTextCursor selection(b->document());
                // The anchor goes to the end and the position to the middle; for "aaaa" that is
                // anchor 4, position 2. This tests how the change carries a selection made
                // backwards.
                selection.setPosition(int(b->toPlainText().size()));
                selection.setPosition(int(b->toPlainText().size() / 2), QTextCursor::KeepAnchor);
                b->setTextCursor(selection);
                // Scrolling to the bottom first checks that the scroll value after the change
                // matches setPlainText, not just the text.
                b->verticalScrollBar()->setValue(b->verticalScrollBar()->maximum());
            }
        }
        replacePlainText(&box, text);
        reference.setPlainText(text);
        QCOMPARE(box.toPlainText(), text);
        QCOMPARE(box.textCursor().position(), reference.textCursor().position());
        QCOMPARE(box.textCursor().anchor(), reference.textCursor().anchor());
        QCOMPARE(box.verticalScrollBar()->value(), reference.verticalScrollBar()->value());
        // Both boxes must agree on whether undo is offered, so replacePlainText must not leave
        // undo steps that setPlainText would not leave.
        QCOMPARE(box.document()->isUndoAvailable(), reference.document()->isUndoAvailable());
        QCOMPARE(lines(box), lines(reference));
        QCOMPARE(box.grab().toImage(), reference.grab().toImage());
    }
}

// What the window shows, not a fresh rendering: only the parts asked for were painted again.
QImage onScreen(QPlainTextEdit &box)
{
    // Converting to RGB32 keeps a difference in pixel format from failing a comparison of
    // identical pixels.
    return box.screen()->grabWindow(box.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

void TestPlainText::screenShowsEveryStep_data()
{
    QTest::addColumn<QStringList>("texts");
    QStringList drag; // a bar dragged down through values of differing widths, then up
    for (int v : {255, 254, 239, 200, 187, 171, 160, 128, 17, 10, 1, 0, 11, 111, 222})
        drag << QString(Tag).replace(31, 2, QString::asprintf("%02X", v));
    QTest::newRow("a dragged bar") << drag;
    QStringList wraps{Tag};
    for (int n : {1, 8, 30, 31, 60, 0})
        wraps << QString(Tag).insert(6, QStringLiteral("BACKGROUND=\"%1\" ").arg(QString(n, QLatin1Char('W'))));
    QTest::newRow("wrapping moves") << wraps;
    QTest::newRow("first and last characters") << QStringList{Tag, QStringLiteral("[") + Tag.mid(1), Tag.chopped(1) + QStringLiteral("]"), Tag};
    QTest::newRow("kerned pairs") << QStringList{QStringLiteral("AVAVAV To Ty"), QStringLiteral("AVAWAV To Ty"), QStringLiteral("AVAWAV Tu Ty"),
                                                 QStringLiteral("AV.WAV Tu Ty")};
}

void TestPlainText::screenShowsEveryStep()
{
    QFETCH(QStringList, texts);
    QPlainTextEdit box;
    QPlainTextEdit reference;
    for (QPlainTextEdit *b : {&box, &reference}) {
        setUp(*b);
        // Both boxes start from the first text through setPlainText and are shown, so only the
        // later changes differ between them.
        b->setPlainText(texts.first());
        b->show();
        QVERIFY(QTest::qWaitForWindowExposed(b));
    }
    for (const QString &text : texts) {
        // The user's selection goes with the change: its highlight must not stay behind.
        for (QPlainTextEdit *b : {&box, &reference}) {
            QTextCursor selection(b->document());
            // For "AVAVAV To Ty" (12 characters) the selection runs from 4 to 8.
            selection.setPosition(int(b->toPlainText().size() / 3));
            selection.setPosition(int(b->toPlainText().size() * 2 / 3), QTextCursor::KeepAnchor);
            b->setTextCursor(selection);
        }
        // Processing events before the change paints the new selection, so a highlight left behind
        // would show in the grab.
        QCoreApplication::processEvents();
        replacePlainText(&box, text);
        reference.setPlainText(text);
        // Lets the repaint requested by the change happen before the screen is grabbed.
        QCoreApplication::processEvents();
        QCOMPARE(box.toPlainText(), text);
        QCOMPARE(lines(box), lines(reference));
        QCOMPARE(onScreen(box), onScreen(reference));
    }
}

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
