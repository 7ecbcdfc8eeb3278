#include "core/colour/readability.h"

#include "files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace colour;

class TestReadability : public QObject
{
    Q_OBJECT
private slots:
    void defaultRows_data();
    void defaultRows();
    void verdicts_data();
    void verdicts();
    void knownRowsAreReusedOnlyWhenTheirColoursHold();
    void copyText();
    void copyTextWithPicture();
    void findPicture_data();
    void findPicture();
};

void TestReadability::defaultRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("pair");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<QString>("marks"); // AA, AA large, AAA, AAA large
    QTest::addColumn<QString>("lc");
    QTest::addColumn<QString>("required"); // the row's own need for each mark
    QTest::newRow("text") << 0 << "Text on background" << "21.00" << "++++" << "106.0" << "4.5:1 3:1 7:1 4.5:1";
    QTest::newRow("link") << 1 << "Link on background" << "3.13" << "-+--" << "55.5" << "4.5:1 3:1 7:1 4.5:1";
    QTest::newRow("active link") << 2 << "Active link on background" << "3.99" << "-+--" << "64.1" << "4.5:1 3:1 7:1 4.5:1";
    QTest::newRow("visited link") << 3 << "Visited link on background" << "8.59" << "++++" << "85.8" << "4.5:1 3:1 7:1 4.5:1";
    // Against the text every mark needs 3:1.
    QTest::newRow("link against text") << 4 << "Link against text" << "6.69" << "++++" << "-46.2" << "3:1 3:1 3:1 3:1";
    QTest::newRow("visited link against text") << 5 << "Visited link against text" << "2.44" << "----" << "-16.2" << "3:1 3:1 3:1 3:1";
}

void TestReadability::defaultRows()
{
    QFETCH(int, row);
    QFETCH(QString, pair);
    QFETCH(QString, ratio);
    QFETCH(QString, marks);
    QFETCH(QString, lc);
    QFETCH(QString, required);
    const QList<ReadabilityRow> rows = readabilityRows(defaultTable());
    QCOMPARE(rows.size(), 6);
    const ReadabilityRow &r = rows[row];
    QCOMPARE(r.pair, pair);
    QCOMPARE(ratioText(r.ratio), ratio);
    const QString actual = QString(QLatin1Char(r.aa ? '+' : '-')) + QLatin1Char(r.aaLarge ? '+' : '-')
                           + QLatin1Char(r.aaa ? '+' : '-') + QLatin1Char(r.aaaLarge ? '+' : '-');
    QCOMPARE(actual, marks);
    QCOMPARE(QStringList({requirementText(r.required.aa), requirementText(r.required.aaLarge),
                          requirementText(r.required.aaa), requirementText(r.required.aaaLarge)})
                 .join(u' '),
             required);
    QCOMPARE(apcaText(r.apca), lc);
    QCOMPARE(r.apcaReading, apcaReading(r.apca));
}

void TestReadability::verdicts_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("passesAA");
    QTest::addColumn<bool>("passesAAA");
    QTest::newRow("text") << 0 << true << true;
    QTest::newRow("link needs 4.5") << 1 << false << false;
    QTest::newRow("visited link 8.59") << 3 << true << true;
    // Against the text the need is 3:1 at either level.
    QTest::newRow("link against text 6.69") << 4 << true << true;
    QTest::newRow("visited link against text 2.44") << 5 << false << false;
}

void TestReadability::verdicts()
{
    QFETCH(int, row);
    QFETCH(bool, passesAA);
    QFETCH(bool, passesAAA);
    const ReadabilityRow r = readabilityRows(defaultTable()).at(row);
    QCOMPARE(passes(r, Level::AA), passesAA);
    QCOMPARE(passes(r, Level::AAA), passesAAA);
}

// Rows carried from one step to the next read as rows worked out afresh, whichever colour moved.
void TestReadability::knownRowsAreReusedOnlyWhenTheirColoursHold()
{
    ColorTable table = defaultTable();
    QList<ReadabilityRow> known = readabilityRows(table);
    const QList<ReadabilityRow> unrelated = readabilityRows(ColorTable{});
    for (int step = 0; step < 200; ++step) {
        table.at(step % PropertyCount, (step / PropertyCount) % ChannelCount) = qint16((step * 37) % 256);
        known = readabilityRows(table, step % 7 == 0 ? unrelated : known);
        const QList<ReadabilityRow> fresh = readabilityRows(table);
        QCOMPARE(known.size(), fresh.size());
        for (qsizetype i = 0; i < fresh.size(); ++i) {
            QCOMPARE(known[i].pair, fresh[i].pair);
            QCOMPARE(known[i].ratio, fresh[i].ratio);
            QCOMPARE(known[i].apca, fresh[i].apca);
            QCOMPARE(known[i].apcaReading, fresh[i].apcaReading);
            QCOMPARE(known[i].aa, fresh[i].aa);
            QCOMPARE(known[i].aaaLarge, fresh[i].aaaLarge);
        }
    }
}

void TestReadability::copyText()
{
    const QStringList lines = readabilityText(readabilityRows(defaultTable())).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 8); // header, six rows, and the empty text after the last line end
    QCOMPARE(lines[0], QStringLiteral("Pair\tRatio\tAA\tAA large\tAAA\tAAA large\tAPCA Lc\tAPCA reading"));
    QCOMPARE(lines[2], QStringLiteral("Link on background\t3.13:1\tfail\tpass\tfail\tfail\t55.5\theadings only"));
    QCOMPARE(lines[5], QStringLiteral("Link against text\t6.69:1\tpass\tpass\tpass\tpass\t-46.2\theadings only"));
    QVERIFY(lines[7].isEmpty());
}

void TestReadability::copyTextWithPicture()
{
    const QList<ReadabilityRow> rows = readabilityRows(defaultTable());
    QList<std::optional<PictureContrast>> picture(rows.size());
    picture[0] = PictureContrast{1.0, 20.999};
    const QStringList lines = readabilityText(rows, picture).split(QLatin1Char('\n'));
    QVERIFY(lines[0].endsWith(QStringLiteral("\tPicture worst\tPicture 95 %")));
    QVERIFY(lines[1].endsWith(QStringLiteral("\t1.00:1\t20.99:1")));
    QVERIFY(lines[2].endsWith(QStringLiteral("headings only\t\t")));
    QCOMPARE(lines[1].count(QLatin1Char('\t')), 9);
}

void TestReadability::findPicture_data()
{
    QTest::addColumn<QString>("name"); // "ABS/" stands for the temporary folder
    QTest::addColumn<QString>("found"); // relative to the temporary folder; empty: none
    QTest::newRow("absolute") << "ABS/doc/bg.gif" << "doc/bg.gif";
    QTest::newRow("beside the document") << "bg.gif" << "doc/bg.gif";
    QTest::newRow("in the chooser's folder") << "tile.jpg" << "chosen/tile.jpg";
    QTest::newRow("document folder first") << "both.gif" << "doc/both.gif";
    QTest::newRow("subfolder with a backslash") << "sub\\deep.gif" << "doc/sub/deep.gif";
    QTest::newRow("missing") << "nowhere.gif" << "";
    QTest::newRow("a folder is not a picture") << "sub" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blanks") << "   " << "";
}

void TestReadability::findPicture()
{
    QFETCH(QString, name);
    QFETCH(QString, found);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("doc/sub")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("chosen")));
    for (const char *file : {"doc/bg.gif", "doc/both.gif", "doc/sub/deep.gif", "chosen/tile.jpg", "chosen/both.gif"})
        QVERIFY(writeFile(dir.filePath(QLatin1StringView(file)), "x"));
    name.replace(QStringLiteral("ABS/"), dir.path() + QLatin1Char('/'));
    const QString result = colour::findPicture(name, {dir.filePath(QStringLiteral("doc")), QString(), dir.filePath(QStringLiteral("chosen"))});
    QCOMPARE(result, found.isEmpty() ? QString() : QFileInfo(dir.filePath(found)).absoluteFilePath());
}

QTEST_GUILESS_MAIN(TestReadability)
#include "tst_readability.moc"
