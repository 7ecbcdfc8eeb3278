#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

// JPEG and GIF pictures for the chooser's preview, read with care: the size comes from the
// header without decoding, decoding is scaled, and a file whose content is not the format its
// name says is refused. JPEG goes through Qt's reader with its allocation limit on; GIF through
// the streaming decoder, whose memory does not grow with the picture. Any thread may call these.
namespace pictures {

// The picture's size in pixels; an invalid size and error set on failure.
QSize size(const QString &path, QString *error);

// The picture decoded at the given size, transparent pixels on background; a null image and
// error set on failure. cancelled, when given, may stop a long decode: a null image and an
// empty error.
QImage decode(const QString &path, const QSize &scaledTo, QRgb background, QString *error,
              const std::function<bool()> &cancelled = {});

} // namespace pictures
