#include "core/platform/textlines.h"

#include <QBuffer>
#include <QTest>

using textlines::LineReader;
using textlines::LineWriter;

class TestTextLines : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void crLfSplitAcrossReads();
    void writeEndsEveryLineWithCrLf();
    void writeFailureSticks();
};

void TestTextLines::read_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::newRow("empty") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("LF") << QByteArray("a\nb\n") << QList<QByteArray>{"a", "b"};
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QList<QByteArray>{"a", "b"};
    QTest::newRow("lone CR") << QByteArray("a\rb\r") << QList<QByteArray>{"a", "b"};
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << QList<QByteArray>{"a", "b", "c", "d"};
    QTest::newRow("last line without end") << QByteArray("a\nlast") << QList<QByteArray>{"a", "last"};
    QTest::newRow("empty lines kept") << QByteArray("\n\r\n\r") << QList<QByteArray>{"", "", ""};
    QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QList<QByteArray>{"a", "", "b"};
    QTest::newRow("bytes pass through") << QByteArray("\xff\xfe\0\t x\n", 7)
                                        << QList<QByteArray>{QByteArray("\xff\xfe\0\t x", 6)};
}

void TestTextLines::read()
{
    QFETCH(QByteArray, input);
    QFETCH(QList<QByteArray>, lines);
    QBuffer buffer(&input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineReader reader(buffer);
    QList<QByteArray> got;
    QByteArray line;
    while (reader.readLine(line))
        got << line;
    QCOMPARE(got, lines);
    QVERIFY(reader.atEnd());
    QVERIFY(!reader.failed());
}

void TestTextLines::crLfSplitAcrossReads()
{
    // A long first line puts the CR at the very end of the first chunk read.
    QByteArray input(64 * 1024 - 1, 'x');
    input += "\r\nnext";
    QBuffer buffer(&input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineReader reader(buffer);
    QByteArray line;
    QVERIFY(reader.readLine(line));
    QCOMPARE(line.size(), 64 * 1024 - 1);
    QVERIFY(reader.readLine(line));
    QCOMPARE(line, QByteArray("next"));
    QVERIFY(!reader.readLine(line));
}

void TestTextLines::writeEndsEveryLineWithCrLf()
{
    QByteArray output;
    QBuffer buffer(&output);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    LineWriter writer(buffer);
    QVERIFY(writer.writeLine("a"));
    QVERIFY(writer.writeLine(""));
    QVERIFY(writer.writeLine(QByteArray("\xff\0z", 3)));
    QCOMPARE(output, QByteArray("a\r\n\r\n\xff\0z\r\n", 10));
}

void TestTextLines::writeFailureSticks()
{
    QByteArray output;
    QBuffer buffer(&output);
    QVERIFY(buffer.open(QIODevice::ReadOnly)); // not writable
    LineWriter writer(buffer);
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
    QVERIFY(!writer.writeLine("a"));
    QVERIFY(writer.failed());
    QVERIFY(!writer.writeLine("b"));
    QVERIFY(!writer.errorString().isEmpty());
}

QTEST_GUILESS_MAIN(TestTextLines)
#include "tst_textlines.moc"
