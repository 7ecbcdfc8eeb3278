#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Whole files for tests: false, or "(unreadable)", when it did not work.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// Every name in a folder, hidden ones included.
QStringList entries(const QString &folder);

// A small tmpfs for the life of the object, to fill up on purpose. Mounting needs root;
// path() is empty when it could not be mounted.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &size);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    QString path() const { return mounted_ ? folder_ : QString(); }
    // Writes a file that takes all the room left.
    bool fill();

private:
    QString folder_;
    bool mounted_ = false;
};
