#include "core/platform/mounttable.h"

#include <QFile>
#include <QSet>

namespace mounts {

namespace {

// \040 and the like: an octal byte.
QByteArray unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && value < 256) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool isUnder(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

QStringList mountPoints(const QByteArray &table)
{
    static const QSet<QByteArray> kernelTypes{
        "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs", "tracefs", "pstore",
        "bpf", "mqueue", "hugetlbfs", "configfs", "fusectl", "binfmt_misc", "autofs", "efivarfs", "nsfs", "rpc_pipefs",
        "selinuxfs"};
    QSet<QString> seen{QStringLiteral("/")};
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3 || kernelTypes.contains(fields[2]))
            continue;
        const QString point = QString::fromLocal8Bit(unescape(fields[1]));
        if (!point.startsWith(QLatin1Char('/')))
            continue;
        if (isUnder(point, QStringLiteral("/proc")) || isUnder(point, QStringLiteral("/sys"))
            || isUnder(point, QStringLiteral("/dev"))
            || (isUnder(point, QStringLiteral("/run")) && !isUnder(point, QStringLiteral("/run/media"))))
            continue;
        seen.insert(point);
    }
    QStringList points(seen.begin(), seen.end());
    points.sort();
    return points;
}

QStringList machineMountPoints()
{
    QFile table(QStringLiteral("/proc/self/mounts"));
    // The table is generated on reading: readAll, not size(), tells its length.
    if (!table.open(QIODevice::ReadOnly))
        return {QStringLiteral("/")};
    return mountPoints(table.readAll());
}

QString mountPointOf(const QString &path, const QStringList &mountPoints)
{
    QString best = QStringLiteral("/");
    for (const QString &point : mountPoints)
        if (point.size() > best.size() && isUnder(path, point))
            best = point;
    return best;
}

} // namespace mounts
