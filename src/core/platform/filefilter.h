#pragma once

#include <QString>

// File dialog filters are written "description|pattern|description|pattern...", patterns
// separated by ";". This gives Qt's form: "Description (*.a *.b);;...", where "*.*" becomes
// "*", so that names without a dot are listed too.
QString qtFileFilter(const QString &filter);
