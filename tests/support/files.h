#pragma once

#include <QByteArray>
#include <QString>

// Whole files for tests: false, or "(unreadable)", when it did not work.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
