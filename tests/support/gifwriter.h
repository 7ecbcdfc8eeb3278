#pragma once

#include <QByteArray>
#include <QSize>

// Qt reads GIF but does not write it: a one-colour GIF of the given size, for tests and
// benchmarks.
QByteArray solidGif(QSize size);
