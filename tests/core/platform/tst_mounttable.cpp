#include "core/platform/mounttable.h"

#include <QTest>

class TestMountTable : public QObject
{
    Q_OBJECT
private slots:
    void mountPoints_data();
    void mountPoints();
    void mountPointOf_data();
    void mountPointOf();
    void machineTable();
};

void TestMountTable::mountPoints_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("points");
    const QByteArray system = "proc /proc proc rw,nosuid 0 0\n"
                              "sysfs /sys sysfs rw 0 0\n"
                              "udev /dev devtmpfs rw 0 0\n"
                              "devpts /dev/pts devpts rw 0 0\n"
                              "tmpfs /run tmpfs rw 0 0\n"
                              "tmpfs /run/user/1000 tmpfs rw 0 0\n"
                              "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
                              "systemd-1 /mnt/auto autofs rw 0 0\n";
    QTest::newRow("the system's own are left out")
        << system + "/dev/sda1 / ext4 rw 0 0\n/dev/sda2 /home ext4 rw 0 0\n" << QStringList{"/", "/home"};
    // A network mount that would not answer is listed all the same: nothing asks it anything.
    QTest::newRow("network and removable mounts")
        << QByteArray("/dev/sda1 / ext4 rw 0 0\nserver:/export /mnt/net nfs4 rw,hard 0 0\n"
                      "/dev/sdb1 /run/media/ann/USB\\040STICK vfat rw 0 0\ntmpfs /tmp tmpfs rw 0 0\n")
        << QStringList{"/", "/mnt/net", "/run/media/ann/USB STICK", "/tmp"};
    QTest::newRow("a mount point twice is listed once")
        << QByteArray("/dev/sda1 / ext4 rw 0 0\n/dev/sdc1 /data ext4 rw 0 0\n/dev/sdd1 /data xfs rw 0 0\n")
        << QStringList{"/", "/data"};
    QTest::newRow("empty or broken table: the root still") << QByteArray("garbage\n\n  \n") << QStringList{"/"};
}

void TestMountTable::mountPoints()
{
    QFETCH(QByteArray, table);
    QFETCH(QStringList, points);
    QCOMPARE(mounts::mountPoints(table), points);
}

void TestMountTable::mountPointOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("point");
    QTest::newRow("root") << "/etc" << "/";
    QTest::newRow("deepest mount wins") << "/home/ann/pictures" << "/home/ann";
    QTest::newRow("the mount point itself") << "/home" << "/home";
    QTest::newRow("a name that only starts alike") << "/homework/x" << "/";
}

void TestMountTable::mountPointOf()
{
    QFETCH(QString, path);
    QFETCH(QString, point);
    QCOMPARE(mounts::mountPointOf(path, {"/", "/home", "/home/ann"}), point);
}

void TestMountTable::machineTable()
{
    const QStringList points = mounts::machineMountPoints();
    QVERIFY(points.contains(QStringLiteral("/")));
    for (const QString &point : points)
        QVERIFY2(!point.startsWith(QStringLiteral("/proc")) && !point.startsWith(QStringLiteral("/sys/")), qPrintable(point));
}

QTEST_GUILESS_MAIN(TestMountTable)
#include "tst_mounttable.moc"
