#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The drives of the machine, as the chooser lists them: the mount points of the system's mount
// table. Reading the table touches none of the mounted file systems, so a network mount that
// does not answer cannot stall whoever asks.
namespace mounts {

// The mount points of a table in the form of /proc/self/mounts (blank-separated fields, a blank
// inside a field written \040), without the kernel's own file systems and the system's
// private folders (/proc, /sys, /dev, /run but /run/media); each once, sorted. "/" is
// always there.
QStringList mountPoints(const QByteArray &table);

// This process's mount table.
QStringList machineMountPoints();

// The mount point that holds path, by name alone: the longest of mountPoints that is path
// or a folder above it; "/" when none is.
QString mountPointOf(const QString &path, const QStringList &mountPoints);

} // namespace mounts
