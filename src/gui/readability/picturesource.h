#pragma once

#include "core/colour/contrast.h"
#include "core/picture/background.h"

#include <QString>

namespace readability {

// The largest picture the contrast over a background is measured on; bigger ones are scaled
// down into it, keeping their shape.
inline constexpr int SampleSide = picture::SampleSide;

// The background picture at path, read as the command line's check reads it (libjpeg's scaled
// decode, giflib's rows) at most SampleSide on each side; an empty picture and error set on
// failure. Safe to call off the window's thread.
colour::Pixels readPicture(const QString &path, QString *error);

} // namespace readability
