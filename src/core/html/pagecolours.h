#pragma once

#include "core/colour/colortable.h"

#include <QIODevice>
#include <QString>
#include <array>
#include <optional>

namespace html {

// The colours a page sets, by property; nothing where the page leaves a colour alone. The
// background image is set, possibly to the empty text ("no image"), only when the page names one.
struct PageColours
{
    std::array<std::optional<colour::Rgb>, colour::PropertyCount> colours;
    std::optional<QString> background;
    // The background picture's file as a browser showing the page would load it, when the page
    // was read from a file and the picture is a file there; empty otherwise.
    QString backgroundFile;
};

enum class ReadFailure { None, Unreadable, NotFound };

// The text readPageColours() gives for a page with neither a BODY tag nor style rules.
QString notFoundMessage();

// The colours of the page at path as a browser takes them: the first BODY tag's colour
// attributes, overridden by the page's style rules for body and links. Nothing when the page
// cannot be read or has no BODY tag and no such rules; error then tells why, and failure which.
std::optional<PageColours> readPageColours(const QString &path, QString *error, ReadFailure *failure = nullptr);
std::optional<PageColours> readPageColours(QIODevice &page, QString *error, ReadFailure *failure = nullptr);
// The page's own colours that a new tag for its first BODY tag carries over: as
// readPageColours(), except that a picture named only by a later BODY tag stays with that tag,
// which still gives it to the page. So once the tags read so far name all five colours, the
// rest of the page is not read: re-colouring a page this program wrote reads only its head.
std::optional<PageColours> readColoursForTag(QIODevice &page, QString *error, ReadFailure *failure = nullptr);

// The colour attributes of a BODY start tag ("<BODY ...>"), colour values read the old way.
PageColours bodyTagColours(QStringView tag);

// Lays the rules of a style sheet over colours, as browsers cascade them (importance, then
// specificity, then order). True when a rule for body or links was found.
bool applyStyleRules(QStringView css, PageColours &colours);

// An attribute value with its character references decoded.
QString decodeAttributeValue(QStringView value);

// Where a browser showing the page at pagePath finds the background picture named image: the
// name read as an address relative to the page ("../img/my%20bg.gif", a file: address, a
// backslash as a slash). The picture's absolute path when that is a file; empty when it is
// not there or not a local file (http:, data:).
QString pictureBesidePage(const QString &pagePath, const QString &image);

// Puts every colour the page sets into the table; the others stay as they are.
void applyPageColours(const PageColours &page, colour::ColorTable &table);

} // namespace html
