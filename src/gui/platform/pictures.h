#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// JPEG and GIF pictures for the chooser's preview, read with care: the size comes from the
// header without decoding, decoding is scaled, and a file whose content is not the format its
// name says is refused. Qt's allocation limit stays on.
namespace pictures {

// The picture's size in pixels; an invalid size and error set on failure.
QSize size(const QString &path, QString *error);

// The picture decoded at the given size; a null image and error set on failure.
QImage decode(const QString &path, const QSize &scaledTo, QString *error);

} // namespace pictures
