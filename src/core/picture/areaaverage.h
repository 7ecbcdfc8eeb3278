#pragma once

#include "core/colour/contrast.h"

namespace picture {

// The picture shrunk to width x height (no larger than it), each pixel the plain mean of the
// source pixels its area covers, channel by channel.
colour::Pixels areaAverage(const colour::Pixels &source, int width, int height);

} // namespace picture
