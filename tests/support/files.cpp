#include "files.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <sys/mount.h>
#include <unistd.h>

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

SmallDisk::SmallDisk(const QString &size)
{
    char name[] = "/tmp/tw-disk-XXXXXX";
    if (!mkdtemp(name))
        return;
    folder_ = QString::fromLocal8Bit(name);
    mounted_ = mount("tmpfs", name, "tmpfs", 0, QByteArray("size=" + size.toLatin1()).constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    if (folder_.isEmpty())
        return;
    const QByteArray name = QFile::encodeName(folder_);
    if (mounted_)
        umount2(name.constData(), MNT_DETACH);
    rmdir(name.constData());
}

bool SmallDisk::fill()
{
    QFile filler(folder_ + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    return true;
}
