#pragma once

#include <QString>

// File dialog filters are written "description|pattern|description|pattern...", patterns
// separated by ";". This gives Qt's form: "Description (*.a *.b);;...".
QString qtFileFilter(const QString &filter);
