#pragma once

#include "core/colour/contrast.h"

#include <QString>

namespace readability {

// The largest picture the contrast over a background is measured on; bigger ones are scaled
// down into it, keeping their shape.
inline constexpr int SampleSide = 256;

// The background picture at path, decoded scaled to at most SampleSide on each side; an empty
// picture and error set on failure. Safe to call off the window's thread.
colour::Pixels readPicture(const QString &path, QString *error);

} // namespace readability
