#pragma once

#include <QStringList>

class QWidget;

// Names of the labels, buttons and frames below root whose text does not fit their size.
QStringList cutTexts(const QWidget *root);
