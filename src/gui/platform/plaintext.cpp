#include "gui/platform/plaintext.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

bool isOneLine(const QString &text)
{
    for (const QChar c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            return false;
    return true;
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
    if (old != text) {
        const qsizetype shorter = std::min(old.size(), text.size());
        qsizetype head = 0;
        while (head < shorter && old[head] == text[head])
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head && old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
            ++tail;
        // The box keeps no undo history of the tags it was given, as after setPlainText.
        const bool undo = document->isUndoRedoEnabled();
        document->setUndoRedoEnabled(false);
        QTextCursor edit(document);
        edit.setPosition(int(head));
        edit.setPosition(int(old.size() - tail), QTextCursor::KeepAnchor);
        edit.insertText(text.mid(head, text.size() - head - tail));
        document->setUndoRedoEnabled(undo);
        document->setModified(false);
    }
    // Cursor at the start, nothing selected, the view at the top: where setPlainText leaves it.
    QTextCursor start(document);
    if (box->textCursor() != start)
        box->setTextCursor(start);
    box->horizontalScrollBar()->setValue(0);
    box->verticalScrollBar()->setValue(0);
}
