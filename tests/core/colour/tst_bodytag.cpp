#include "core/colour/bodytag.h"

#include "defaulttag.h"

#include <QTest>

using namespace colour;

namespace {


const QString DefaultTag = QString::fromLatin1(DefaultTagText);

} // namespace

class TestBodyTag : public QObject
{
    Q_OBJECT
private slots:
    void hexByte_data();
    void hexByte();
    void build_data();
    void build();
    void longImageNames_data();
    void longImageNames();
    void tableLayout();
};

void TestBodyTag::hexByte_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("hex");
    QTest::newRow("zero") << 0 << QStringLiteral("00");
    QTest::newRow("one digit") << 9 << QStringLiteral("09");
    QTest::newRow("largest single digit") << 15 << QStringLiteral("0F");
    QTest::newRow("smallest two digits") << 16 << QStringLiteral("10");
    QTest::newRow("upper case") << 171 << QStringLiteral("AB");
    QTest::newRow("full") << 255 << QStringLiteral("FF");
}

void TestBodyTag::hexByte()
{
    QFETCH(int, value);
    QFETCH(QString, hex);
    QCOMPARE(HexByte(static_cast<qint16>(value)), hex);
}

void TestBodyTag::build_data()
{
    QTest::addColumn<ColorTable>("table");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("tag");

    QTest::newRow("defaults, no image") << defaultTable() << QString() << DefaultTag;
    QTest::newRow("defaults, bg01.gif") << defaultTable() << QStringLiteral("bg01.gif")
        << QStringLiteral(R"(<BODY BACKGROUND="bg01.gif" BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >)");

    ColorTable low = defaultTable();
    low.at(Background, Red) = 10;
    low.at(Background, Green) = 0;
    low.at(Background, Blue) = 200;
    low.at(VLink, Green) = 171;
    QTest::newRow("values under 16 and upper-case hex") << low << QString()
        << QStringLiteral(R"(<BODY BGCOLOR="#0A00C8" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#00ABFF" >)");

    QTest::newRow("spaces-only image name is kept") << defaultTable() << QStringLiteral("   ")
        << QStringLiteral(R"(<BODY BACKGROUND="   " BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >)");
    QTest::newRow("quote in image name as &quot;") << defaultTable() << QStringLiteral(R"("a"b.gif)")
        << QStringLiteral(R"(<BODY BACKGROUND="&quot;a&quot;b.gif" BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >)");
    QTest::newRow("ampersand as &amp;, before &quot;") << defaultTable() << QStringLiteral(R"(x&copy"&amp;.gif)")
        << QStringLiteral(R"(<BODY BACKGROUND="x&amp;copy&quot;&amp;amp;.gif" BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >)");
    QTest::newRow("tab around a name is not trimmed") << defaultTable() << QStringLiteral("\tx.gif\t")
        << QStringLiteral("<BODY BACKGROUND=\"\tx.gif\t\" BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\" LINK=\"#FF00FF\" ALINK=\"#FF0000\" VLINK=\"#0000FF\" >");
    QTest::newRow("all zero") << ColorTable{} << QString()
        << QStringLiteral(R"(<BODY BGCOLOR="#000000" TEXT="#000000" LINK="#000000" ALINK="#000000" VLINK="#000000" >)");
}

void TestBodyTag::build()
{
    QFETCH(ColorTable, table);
    QFETCH(QString, image);
    QFETCH(QString, tag);
    QCOMPARE(buildBodyTag(table, image), tag);
}

void TestBodyTag::longImageNames_data()
{
    QTest::addColumn<int>("nameLength");
    // The joined text is 101 + n characters; from 155 on a fixed field would cut off its end.
    QTest::newRow("154") << 154;
    QTest::newRow("155") << 155;
    QTest::newRow("156") << 156;
    QTest::newRow("300") << 300;
    QTest::newRow("5000") << 5000;
}

void TestBodyTag::longImageNames()
{
    QFETCH(int, nameLength);
    const QString name(nameLength, QLatin1Char('x'));
    const QString tag = buildBodyTag(defaultTable(), name);
    QCOMPARE(tag.size(), 101 + nameLength);
    QCOMPARE(tag, QStringLiteral("<BODY BACKGROUND=\"") + name + QStringLiteral("\" ") + DefaultTag.mid(6));
}

void TestBodyTag::tableLayout()
{
    // Property fastest: (property p, channel c) is entry c * 5 + p.
    ColorTable table;
    table.at(ALink, Green) = 77;
    QCOMPARE(table.entries[1 * 5 + 3], qint16(77));
    QCOMPARE(table.colorNumber(ALink), 77 * 256);
}

QTEST_GUILESS_MAIN(TestBodyTag)
#include "tst_bodytag.moc"
