#pragma once

#include <QByteArray>
#include <QString>

// The BASE element that lets a page shown from the private preview folder load its relative
// pictures and stylesheets from the folder they belong to.
namespace html {

// <BASE HREF="file:///folder/"> for a local folder; the address is percent-encoded, so no
// character of the folder's name can end the attribute.
QString baseTag(const QString &folder);

// The page with tag put in as the first element of its HEAD, on a line of its own with the
// page's own line end. Without a HEAD the tag goes after the HTML start tag, else after the
// document type, else first. A page that has its own BASE element keeps it, unchanged.
QByteArray withBaseTag(const QByteArray &page, const QByteArray &tag);

// withBaseTag on the file at path. Gives an empty text, or what went wrong.
QString insertBaseTag(const QString &path, const QString &folder);

} // namespace html
