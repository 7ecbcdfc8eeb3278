#pragma once

#include "core/colour/colortable.h"

#include <QString>

namespace html {

// Text as a double-quoted style sheet string: a quote and a backslash escaped, control
// characters as code points, and "<" too, so that the rules may stand inside a <style> element.
QString cssString(QStringView text);

// The colours as style rules, four lines each ending in "\n": body (text, background and the
// image when there is one), then the links in the order link, visited, active, so that the
// active colour wins while a link is pressed.
QString cssRules(const colour::ColorTable &table, const QString &image);

} // namespace html
