#pragma once

#include "core/colour/colortable.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace colour {

// Which colour forms a caller takes. Scripts get the few forms that say plainly what they
// mean; a person typing into a box may use any CSS colour.
enum class CssForms {
    Basic, // named colours, #RGB, #RRGGBB, rgb()/rgba(), hsl()/hsla()
    All,   // the above and hwb(), lab(), lch(), oklab(), oklch()
};

struct CssColourResult
{
    std::optional<Rgb> rgb;
    // The value lay outside sRGB and was brought in by lowering its OKLCH chroma.
    bool gamutMapped = false;
    // Why the text is not a colour, as a phrase: "has an alpha channel; BODY colours are opaque".
    QString error;
    // For an unknown word, the colour names nearest to it; may be empty.
    QStringList suggestions;

    explicit operator bool() const { return rgb.has_value(); }
};

// A CSS colour value, strictly: anything CSS would not take, and any colour that is not fully
// opaque, is refused with a reason. Leading and trailing white space is allowed.
CssColourResult parseCssColour(QStringView text, CssForms forms = CssForms::Basic);

// The named colours closest to word in spelling (letters swapped, missing, extra or wrong),
// best first, at most three; none when nothing is near.
QStringList nearestColourNames(QStringView word);

// "did you mean white?" / "did you mean gray or grey?"; empty for no names.
QString didYouMean(const QStringList &names);

} // namespace colour
