#include "core/platform/fsname.h"

#include <QTest>

class TestFsName : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void display_data();
    void display();
};

void TestFsName::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("raw");
    QTest::newRow("ascii") << QByteArray("index.html") << false;
    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9 \xf0\x9f\x8e\xa8.html") << false;
    QTest::newRow("latin-1") << QByteArray("caf\xe9.html") << true;
    QTest::newRow("cut sequence at the end") << QByteArray("a\xc3") << true;
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf" "b") << true;
    QTest::newRow("utf-8 of a surrogate") << QByteArray("\xed\xb3\xa9") << true;
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << true;
    QTest::newRow("every high byte") << [] {
        QByteArray all;
        for (int b = 0x80; b <= 0xFF; ++b)
            all.append(char(b));
        return all;
    }() << true;
}

void TestFsName::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, raw);
    const QString name = fsname::decode(bytes);
    QCOMPARE(fsname::encode(name), bytes);
    QCOMPARE(fsname::hasRawBytes(name), raw);
    if (!raw)
        QCOMPARE(name, QString::fromUtf8(bytes));
}

void TestFsName::display_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("caf\xc3\xa9.html") << QStringLiteral(u"café.html");
    QTest::newRow("latin-1") << QByteArray("caf\xe9.html") << QStringLiteral("caf\\xE9.html");
    QTest::newRow("newline") << QByteArray("a\nb.html") << QStringLiteral("a\\nb.html");
    QTest::newRow("escape and backslash") << QByteArray("\x1b[1m\\x.html") << QStringLiteral("\\x1B[1m\\\\x.html");
}

void TestFsName::display()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(fsname::display(fsname::decode(bytes)), shown);
}

QTEST_GUILESS_MAIN(TestFsName)
#include "tst_fsname.moc"
