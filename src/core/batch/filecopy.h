#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace batch {

// Copies a regular file byte for byte to a new file `to` (which must not exist), with its mode,
// owner and group where allowed, extended attributes (ACLs among them) and modification time.
// With sync the copy is on the disk when this returns. Gives an empty text, or what went wrong;
// on failure nothing is left at `to`.
QString copyWithAttributes(const QString &from, const QString &to, bool sync);

// A free name for a new file beside path, hidden, in the same folder.
QString uniqueBeside(const QString &path);

// Flushes to the disk everything written to the file systems that hold these paths, one call
// per file system. Gives each path whose file system could not be flushed, with the reason.
QList<std::pair<QString, QString>> syncFileSystems(const QStringList &paths);

// Flushes one file's data. Empty, or what went wrong.
QString flushFile(const QString &path);

} // namespace batch
