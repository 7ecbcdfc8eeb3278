#pragma once

#include <QByteArray>
#include <QString>

// File names are bytes; a name need not be valid UTF-8 (a Latin-1 "caf\xe9.html"). Qt's own
// decoding turns such bytes into U+FFFD, so the file can no longer be named. Here every byte
// that is not part of valid UTF-8 becomes the lone surrogate U+DC00 + byte, and goes back to
// the same byte: any name survives the round trip through a QString. Such names must reach the
// system through encode(), not through QFile or QDir.
namespace fsname {

// The name's bytes as a QString that encode() gives back exactly.
QString decode(QByteArrayView bytes);

// The bytes decode() read; other characters as UTF-8.
QByteArray encode(QStringView name);

// True when the name holds a byte that is not UTF-8 (so Qt's file classes cannot open it).
bool hasRawBytes(QStringView name);

// The name for people, on one line: undecodable bytes as \xE9, control characters as \n, \t or
// \x1B, and a backslash as \\, so that no name can pass for another or split a line.
QString display(QStringView name);

} // namespace fsname
