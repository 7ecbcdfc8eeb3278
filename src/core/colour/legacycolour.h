#pragma once

#include "core/colour/colortable.h"

#include <QStringView>
#include <optional>

namespace colour {

// A colour attribute of an old page (BGCOLOR="...", TEXT="..."), read the way browsers read it:
// a named colour, #rgb, or any other text turned into a colour digit by digit. Nothing for an
// empty value and for "transparent".
std::optional<Rgb> parseLegacyColour(QStringView value);

// One of the named colours that style sheets and colour attributes know, letter case ignored.
std::optional<Rgb> namedColour(QStringView name);

// How many names namedColour() knows.
int namedColourCount();
// The index-th name, in alphabetical order.
QLatin1StringView namedColourName(int index);

} // namespace colour
