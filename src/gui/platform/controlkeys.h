#pragma once

class QLineEdit;
class QScrollBar;

// Fixes to how Qt's stock controls take keys and text, where they differ from what the
// program's controls must do.

// Left and Right step a horizontal bar the way the arrow points (Right raises; mirrored for
// right-to-left). Qt's scroll bars invert them. The step runs through the bar's own action, so
// valueChanged comes once and at once, as for any other key.
void stepArrowKeysAsPointed(QScrollBar *bar);

// A one-line box keeps one line: a line break put in by pasting, dropping or code (LF, CR,
// CR LF, NEL, U+2028, U+2029) becomes one space. Nothing else in the text changes.
void keepOneLine(QLineEdit *box);
