#pragma once

#include <QStringList>

class QWidget;

// Walks the accessibility tree below root (root included). Gives the focusable controls that
// have no accessible name, each as "objectName (role)".
QStringList unnamedFocusableControls(QWidget *root);

// The tree as lines, indented by depth: "role objectName: name [description]".
QStringList accessibleTree(QWidget *root);
