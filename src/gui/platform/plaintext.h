#pragma once

#include <QString>

class QPlainTextEdit;

// Sets a plain text box's text with the result of QPlainTextEdit::setPlainText (the same text,
// wrapping, no selection, cursor and view at the start) but edits only the characters that
// differ, so the box lays out one line again instead of a whole new document.
void replacePlainText(QPlainTextEdit *box, const QString &text);
