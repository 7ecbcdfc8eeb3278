#pragma once

#include "core/colour/colortable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// GIMP palettes (.gpl), which GIMP, Inkscape and most colour pickers read and write, and the
// program's scheme: the five colours and the image name as such a palette.
namespace palette {

struct Entry
{
    colour::Rgb rgb;
    QString name;
    bool operator==(const Entry &) const = default;
};

struct Palette
{
    QString name;
    QList<Entry> entries;
};

// Reads a GIMP palette: a first line "GIMP Palette", then "Name:" and "Columns:" headers,
// comments starting with '#', blank lines, and entries "R G B [name]" of whole numbers
// 0..255. Any line ending; UTF-8 with or without a byte-order mark. Image names kept in a
// scheme's comment come back in *image. None, with *error, for anything else.
std::optional<Palette> parseGpl(QByteArrayView bytes, QString *error, QString *image = nullptr);

// A palette as GIMP writes it: tab before each name, LF line ends.
QByteArray writeGpl(const Palette &palette);

struct Scheme
{
    colour::ColorTable table = colour::defaultTable();
    QString image;
    bool operator==(const Scheme &) const = default;
};

// The names of the five entries: the BODY tag's attributes, "bgcolor" to "vlink".
QString entryName(int property);

// The scheme as a palette of five entries named for their attributes, with the image name in
// a comment that other programs pass over.
QByteArray schemeToGpl(const Scheme &scheme, const QString &name);

// A palette's scheme: the entries named for the five attributes (in any order, any case);
// else, a palette of exactly five entries, in the order the scheme file has them. None, with
// *error, when neither fits.
std::optional<Scheme> schemeFromGpl(QByteArrayView bytes, QString *error);

// The scheme as CSS custom properties on :root, one a line, for a style sheet's var().
QString cssCustomProperties(const Scheme &scheme);

// Reads the file at path whole; an empty result with *error when it cannot.
std::optional<QByteArray> readSmallFile(const QString &path, QString *error);

} // namespace palette
