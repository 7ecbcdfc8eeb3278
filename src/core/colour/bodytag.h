#pragma once

#include "core/colour/colortable.h"

#include <QString>

namespace colour {

// Two upper-case hexadecimal digits for a channel value 0..255.
QString HexByte(qint16 value);

// The BODY tag for the table and a background image name (empty: no image), whole whatever
// the name's length. A '"' in the name becomes &quot; so that the tag stays one tag, and '&'
// becomes &amp; so that a browser reads the name as written ("x&copy.gif" is not "x©.gif").
QString buildBodyTag(const ColorTable &table, const QString &image);

} // namespace colour
