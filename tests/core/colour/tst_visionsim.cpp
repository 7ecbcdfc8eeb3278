#include "core/colour/contrast.h"
#include "core/colour/visionsim.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace colour;

Q_DECLARE_METATYPE(colour::Vision)
Q_DECLARE_METATYPE(colour::Rgb)

namespace {

// Colours across the cube: primaries, greys, and a page's usual ones.
const QList<Rgb> Samples{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 0, 238}, {85, 26, 139},
                         {255, 255, 0}, {0, 255, 255}, {128, 128, 128}, {34, 139, 34}, {255, 165, 0}, {12, 200, 77}};

const char *oracleName(Vision v)
{
    switch (v) {
    case Vision::Protanopia: return "protanomaly";
    case Vision::Deuteranopia: return "deuteranomaly";
    case Vision::Tritanopia: return "tritanomaly";
    default: return "";
    }
}

} // namespace

class TestVisionSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void againstColorspacious_data();
    void againstColorspacious();
    void knownColours_data();
    void knownColours();
    void greysStayGrey_data();
    void greysStayGrey();

private:
    // colorspacious's simulation at severity 100 for each vision and sample; empty without it.
    QHash<QString, Rgb> oracle_;
};

void TestVisionSim::initTestCase()
{
    // Debian's python3-colorspacious: a simulation nobody here wrote, with the same published matrices.
    QString script = QStringLiteral("import colorspacious as c\nfor v in ['protanomaly','deuteranomaly','tritanomaly']:\n");
    script += QStringLiteral(" for s in [");
    for (const Rgb &s : Samples)
        script += QStringLiteral("(%1,%2,%3),").arg(s.red).arg(s.green).arg(s.blue);
    script += QStringLiteral("]:\n  o=c.cspace_convert([x/255 for x in s],{'name':'sRGB1+CVD','cvd_type':v,'severity':100},'sRGB1')\n"
                             "  print(v,*s,*[round(min(1,max(0,x))*255) for x in o])\n");
    for (const QString &python : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(python, {QStringLiteral("-c"), script});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            continue;
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 7)
                continue;
            oracle_.insert(QString::fromLatin1(f[0] + ' ' + f[1] + ' ' + f[2] + ' ' + f[3]),
                           Rgb{qint16(f[4].toInt()), qint16(f[5].toInt()), qint16(f[6].toInt())});
        }
        break;
    }
}

void TestVisionSim::againstColorspacious_data()
{
    QTest::addColumn<Vision>("vision");
    QTest::addColumn<Rgb>("colour");
    for (Vision v : {Vision::Protanopia, Vision::Deuteranopia, Vision::Tritanopia})
        for (const Rgb &s : Samples)
            QTest::addRow("%s #%02X%02X%02X", qPrintable(visionName(v)), s.red, s.green, s.blue) << v << s;
}

void TestVisionSim::againstColorspacious()
{
    QFETCH(Vision, vision);
    QFETCH(Rgb, colour);
    if (oracle_.isEmpty())
        QSKIP("python3-colorspacious is not installed");
    const QString key = QStringLiteral("%1 %2 %3 %4").arg(QLatin1String(oracleName(vision))).arg(colour.red).arg(colour.green).arg(colour.blue);
    QVERIFY(oracle_.contains(key));
    const Rgb expected = oracle_.value(key);
    const Rgb got = simulateVision(colour, vision);
    // One step either way: the two round at different places.
    QVERIFY2(qAbs(got.red - expected.red) <= 1 && qAbs(got.green - expected.green) <= 1 && qAbs(got.blue - expected.blue) <= 1,
             qPrintable(QStringLiteral("got %1,%2,%3, colorspacious %4,%5,%6")
                            .arg(got.red).arg(got.green).arg(got.blue).arg(expected.red).arg(expected.green).arg(expected.blue)));
}

void TestVisionSim::knownColours_data()
{
    QTest::addColumn<Vision>("vision");
    QTest::addColumn<Rgb>("colour");
    QTest::addColumn<Rgb>("seen");
    QTest::newRow("none leaves red") << Vision::Normal << Rgb{255, 0, 0} << Rgb{255, 0, 0};
    // Linear 0.2126 is sRGB 0.4985: 127.
    QTest::newRow("achromatopsia red") << Vision::Achromatopsia << Rgb{255, 0, 0} << Rgb{127, 127, 127};
    QTest::newRow("achromatopsia green") << Vision::Achromatopsia << Rgb{0, 255, 0} << Rgb{220, 220, 220};
    QTest::newRow("achromatopsia blue") << Vision::Achromatopsia << Rgb{0, 0, 255} << Rgb{76, 76, 76};
    // Protanopia: red loses most of its light (0.152, 0.115, clipped blue).
    QTest::newRow("protanopia red") << Vision::Protanopia << Rgb{255, 0, 0} << Rgb{109, 95, 0};
}

void TestVisionSim::knownColours()
{
    QFETCH(Vision, vision);
    QFETCH(Rgb, colour);
    QFETCH(Rgb, seen);
    QCOMPARE(simulateVision(colour, vision), seen);
}

void TestVisionSim::greysStayGrey_data()
{
    QTest::addColumn<Vision>("vision");
    for (Vision v : AllVisions)
        QTest::newRow(qPrintable(visionName(v))) << v;
}

void TestVisionSim::greysStayGrey()
{
    // Every row of each matrix sums to one: black, white and greys look the same to everyone,
    // so the contrast of a grey page stays what it was.
    QFETCH(Vision, vision);
    for (qint16 g : {0, 64, 119, 200, 255}) {
        const Rgb seen = simulateVision({g, g, g}, vision);
        QVERIFY2(qAbs(seen.red - g) <= 1 && qAbs(seen.green - g) <= 1 && qAbs(seen.blue - g) <= 1, qPrintable(QString::number(g)));
    }
    QCOMPARE(contrastRatio(simulateVision({0, 0, 0}, vision), simulateVision({255, 255, 255}, vision)), 21.0);
}

QTEST_GUILESS_MAIN(TestVisionSim)
#include "tst_visionsim.moc"
