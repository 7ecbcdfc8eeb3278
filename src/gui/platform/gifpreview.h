#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

// GIF pictures of any size the format allows (up to 65535 x 65535), read with giflib one row at
// a time and reduced straight into a small target: memory grows with the target and the
// picture's width, never with its area. Safe to call from any thread; needs no window.

// The picture's size in pixels: its logical screen (or its first image when the screen is
// empty). An invalid size and error set on failure.
QSize gifSize(const QString &path, QString *error);

// The first image of the GIF at path, area-averaged into exactly target pixels (smaller or
// larger than the picture; at most 4096 x 4096 of them), transparent pixels laid on background. Format_RGB32, opaque.
// On failure a null image and error set to a sentence naming what is wrong ("The GIF picture
// is damaged: ..."). cancelled, when given, is asked once per row; when it says true the
// decode stops and gives a null image with an empty error.
// For a picture at most 256 x 256 keeping its proportions, compute the target from gifSize().
QImage decodeGifScaled(const QString &path, QSize target, QRgb background, QString *error,
                       const std::function<bool()> &cancelled = {});
