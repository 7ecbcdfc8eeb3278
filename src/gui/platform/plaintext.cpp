#include "gui/platform/plaintext.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

bool isOneLine(const QString &text)
{
    for (const QChar c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            return false;
    return true;
}

struct LineShape
{
    int start, length;
    qreal top, height;
    bool operator==(const LineShape &) const = default;
};

QList<LineShape> lineShapes(const QTextLayout *layout)
{
    QList<LineShape> lines;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        lines.append({line.textStart(), line.textLength(), line.y(), line.height()});
    }
    return lines;
}

// Everything, as the layout asks for when it cannot tell.
QRectF everything(const QTextDocument *document)
{
    return QRectF(0., -document->documentMargin(), 1000000000., 1000000000.);
}

// What must be painted again after [head, head + removed) became [head, head + added): a line
// that kept its characters and its place keeps its pixels; the line of the change keeps
// those before it.
QRectF changedArea(const QTextDocument *document, const QTextLayout *layout, const QList<LineShape> &before,
                   const QList<LineShape> &after, int head, int removed, int added)
{
    if (before.isEmpty() || before.size() != after.size())
        return everything(document);
    const int shift = added - removed;
    QRectF area;
    for (qsizetype i = 0; i < after.size(); ++i) {
        const LineShape &was = before[i];
        const LineShape &is = after[i];
        const bool placed = was.top == is.top && was.height == is.height;
        if (placed && is == was && is.start + is.length <= head)
            continue;
        if (placed && is.start >= head + added && is.start == was.start + shift && is.length == was.length)
            continue;
        qreal left = 0;
        if (placed && is.start == was.start && is.length == was.length + shift && head > is.start
            && head + added <= is.start + is.length) {
            // From the character before the change: a kerning pair or an overhang may reach it.
            left = std::max(0., layout->lineAt(int(i)).cursorToX(head - 1) - 2);
        }
        area |= QRectF(left, is.top, 1000000000., is.height);
    }
    return area;
}

} // namespace

void replacePlainText(QPlainTextEdit *box, const QString &text)
{
    QTextDocument *document = box->document();
    // Anything but one plain line in and out goes the long way.
    if (document->blockCount() != 1 || !isOneLine(text) || document->firstBlock().textFormats().size() > 1) {
        box->setPlainText(text);
        return;
    }
    const QString old = document->firstBlock().text();
    // An empty box has no lines to keep.
    if (old.isEmpty() != text.isEmpty()) {
        box->setPlainText(text);
        return;
    }
    if (old != text) {
        const qsizetype shorter = std::min(old.size(), text.size());
        qsizetype head = 0;
        while (head < shorter && old[head] == text[head])
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head && old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
            ++tail;
        const int removed = int(old.size() - head - tail);
        const int added = int(text.size() - head - tail);

        QAbstractTextDocumentLayout *pages = document->documentLayout();
        QTextLayout *layout = document->firstBlock().layout();
        // Keep the shaped glyphs after laying out: painting and the search for the changed
        // place below would shape the line again.
        layout->setCacheEnabled(true);
        const QList<LineShape> before = lineShapes(layout);
        const QSizeF sizeBefore = pages->documentSize();
        // The box keeps no undo history of the tags it was given, as after setPlainText.
        const bool undo = document->isUndoRedoEnabled();
        document->setUndoRedoEnabled(false);
        {
            // The layout would ask for the whole line to be painted again; the part that
            // changed is asked for below.
            const QSignalBlocker quiet(pages);
            QTextCursor edit(document);
            // Inside an edit block the cursor does not lay the line out again for its own x.
            edit.beginEditBlock();
            edit.setPosition(int(head));
            edit.setPosition(int(old.size() - tail), QTextCursor::KeepAnchor);
            edit.insertText(text.mid(head, added));
            edit.endEditBlock();
        }
        document->setUndoRedoEnabled(undo);
        document->setModified(false);

        const QTextLayout *laidOut = document->firstBlock().layout();
        if (pages->documentSize() != sizeBefore)
            emit pages->documentSizeChanged(pages->documentSize());
        emit pages->update(changedArea(document, laidOut, before, lineShapes(laidOut), int(head), removed, added));
    }
    // Cursor at the start, nothing selected, the view at the top: where setPlainText leaves it.
    QTextCursor start(document);
    if (box->textCursor() != start)
        box->setTextCursor(start);
    box->horizontalScrollBar()->setValue(0);
    box->verticalScrollBar()->setValue(0);
}
