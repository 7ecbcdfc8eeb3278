#include "core/colour/legacycolour.h"
#include "legacycases.h"

#include <QTest>

using namespace colour;

namespace {

QString hex(const std::optional<Rgb> &rgb)
{
    if (!rgb)
        return QStringLiteral("none");
    return QStringLiteral("#%1%2%3")
        .arg(rgb->red, 2, 16, QLatin1Char('0'))
        .arg(rgb->green, 2, 16, QLatin1Char('0'))
        .arg(rgb->blue, 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace

class TestLegacyColour : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void everyNameIsFound();
};

void TestLegacyColour::parse_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    for (const LegacyCase &c : legacyColourCases())
        QTest::newRow(c.name) << c.value << c.expected;
}

void TestLegacyColour::parse()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(hex(parseLegacyColour(value)), expected);
}

// The lookup searches a sorted table: a name out of order would not be found.
void TestLegacyColour::everyNameIsFound()
{
    QCOMPARE(namedColourCount(), 148);
    for (int i = 0; i < namedColourCount(); ++i) {
        const QString name = namedColourName(i);
        QVERIFY2(namedColour(name), qPrintable(name));
        QVERIFY2(namedColour(name.toUpper()), qPrintable(name));
        if (i > 0)
            QVERIFY(QString(namedColourName(i - 1)) < name);
    }
    QVERIFY(!namedColour(QStringLiteral("transparent")));
    QVERIFY(!namedColour(QStringLiteral("re d")));
}

QTEST_GUILESS_MAIN(TestLegacyColour)
#include "tst_legacycolour.moc"
