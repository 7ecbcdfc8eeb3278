#pragma once

#include "core/colour/contrast.h"

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

// A page's background picture (JPEG or GIF) read for measuring, without a display: JPEG through
// libjpeg's own scaled decode, GIF through giflib row by row, both reduced straight into a small
// sample, so memory stays flat whatever the picture's size. A damaged or hostile file gives a
// sentence saying what is wrong, never a crash. Any thread may call these.
namespace picture {

// The largest picture the contrast over a background is measured on; bigger ones are scaled
// down into it, keeping their shape.
inline constexpr int SampleSide = 256;

enum class Format { Unknown, Jpeg, Gif };

// The format a file's name promises (.jpg, .jpeg, .gif, any case).
Format formatOfName(const QString &path);

// The size a picture of this natural size is measured at.
QSize sampleSize(QSize natural);

// The picture's size in pixels, from its header; an invalid size and error set on failure.
QSize pictureSize(const QString &path, QString *error);

// The picture at sampleSize(), each pixel the mean of the area it covers (alpha included:
// transparent parts of a GIF stay transparent); empty pixels and error set on failure.
colour::Pixels readBackground(const QString &path, QString *error);

// A JPEG decoded whole by libjpeg at 1/denom of its size (denom 1, 2, 4 or 8), opaque: what
// libjpeg's own tools give at that scale. Empty pixels and error set on failure.
colour::Pixels decodeJpeg(const QString &path, int denom, QString *error);

// What the Readability window and the command line's check say about a background picture.
struct BackgroundStatistics
{
    QSize natural; // the picture's own size
    QSize sample;  // the size it was measured at
    // One per foreground: its contrast over the picture laid on the background colour.
    QList<colour::PictureContrast> contrast;
};

// Reads the picture and measures each foreground over it; none and error set when the picture
// cannot be read.
std::optional<BackgroundStatistics> measureBackground(const QString &path, colour::Rgb background,
                                                      const QList<colour::Rgb> &foregrounds, QString *error);

} // namespace picture
