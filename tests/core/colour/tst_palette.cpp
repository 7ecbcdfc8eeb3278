#include "core/colour/colourmemory.h"
#include "core/colour/palette.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace colour;
using namespace palette;

Q_DECLARE_METATYPE(palette::Scheme)

namespace {

Rgb grey(int n)
{
    return {qint16(n), qint16(n), qint16(n)};
}

Scheme scheme(std::array<Rgb, PropertyCount> colours, const QString &image)
{
    Scheme s;
    for (int p = 0; p < PropertyCount; ++p) {
        s.table.at(p, Red) = colours[p].red;
        s.table.at(p, Green) = colours[p].green;
        s.table.at(p, Blue) = colours[p].blue;
    }
    s.image = image;
    return s;
}

} // namespace

class TestPalette : public QObject
{
    Q_OBJECT
private slots:
    void historyOrderAndLimit();
    void savedLimitAndDuplicates();
    void memoryInSettings();
    void schemeRoundTrip_data();
    void schemeRoundTrip();
    void handWrittenPalette();
    void handWrittenScheme();
    void badPalettes_data();
    void badPalettes();
    void notAScheme();
    void cssProperties();
    void hexTexts();
};

void TestPalette::historyOrderAndLimit()
{
    ColourMemory memory;
    for (int i = 0; i < 20; ++i)
        QVERIFY(memory.noteSet(grey(i)));
    QCOMPARE(memory.history().size(), ColourMemory::HistorySize);
    QCOMPARE(memory.history().front(), grey(19));
    QCOMPARE(memory.history().back(), grey(4)); // the four oldest are gone
    // Set again, a colour moves to the front and is not there twice.
    QVERIFY(memory.noteSet(grey(10)));
    QCOMPARE(memory.history().size(), ColourMemory::HistorySize);
    QCOMPARE(memory.history().front(), grey(10));
    QCOMPARE(memory.history()[1], grey(19));
    QCOMPARE(memory.history().count(grey(10)), 1);
    QVERIFY(!memory.noteSet(grey(10)));
}

void TestPalette::savedLimitAndDuplicates()
{
    ColourMemory memory;
    QVERIFY(memory.save(grey(1)));
    QVERIFY(memory.save(grey(2)));
    QVERIFY(memory.save(grey(1)));
    QCOMPARE(memory.saved(), (QList<Rgb>{grey(1), grey(2)}));
    QList<Rgb> many;
    for (int i = 0; i < 40; ++i)
        many.append(grey(i));
    QCOMPARE(memory.saveAll(many), ColourMemory::SavedSize - 2);
    QVERIFY(memory.savedFull());
    QVERIFY(!memory.save(grey(200)));
    QVERIFY(memory.save(grey(5))); // kept already
    QCOMPARE(memory.saved().size(), ColourMemory::SavedSize);
    QCOMPARE(memory.saved()[2], grey(0));
    memory.removeSaved(0);
    QCOMPARE(memory.saved().front(), grey(2));
    memory.removeSaved(99);
    QCOMPARE(memory.saved().size(), ColourMemory::SavedSize - 1);
}

void TestPalette::memoryInSettings()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.conf"));
    ColourMemory memory;
    memory.noteSet({1, 2, 3});
    memory.noteSet({255, 128, 0});
    memory.save({16, 32, 48});
    {
        QSettings settings(file, QSettings::IniFormat);
        memory.store(settings);
    }
    {
        QSettings settings(file, QSettings::IniFormat);
        ColourMemory again;
        again.load(settings);
        QCOMPARE(again.history(), memory.history());
        QCOMPARE(again.saved(), memory.saved());
        // What someone typed into the file by hand: bad entries and doubles are left out.
        settings.setValue(QStringLiteral("colours/history"),
                          QStringList{QStringLiteral("#00ff00"), QStringLiteral("green"), QStringLiteral("#00FF00"),
                                      QStringLiteral("#12345"), QStringLiteral("#0000FF")});
        again.load(settings);
        QCOMPARE(again.history(), (QList<Rgb>{{0, 255, 0}, {0, 0, 255}}));
    }
}

void TestPalette::schemeRoundTrip_data()
{
    QTest::addColumn<Scheme>("original");
    QTest::newRow("defaults, no image") << Scheme{};
    QTest::newRow("colours and an image")
        << scheme({Rgb{255, 255, 240}, {32, 32, 32}, {0, 0, 128}, {255, 0, 0}, {85, 26, 139}}, QStringLiteral("images/paper.gif"));
    QTest::newRow("image name with backslash, tab, newline, non-ASCII")
        << scheme({grey(0), grey(1), grey(2), grey(3), grey(255)}, QStringLiteral("a\\x41 b\tc\nd é.png"));
}

void TestPalette::schemeRoundTrip()
{
    QFETCH(Scheme, original);
    const QByteArray gpl = schemeToGpl(original, QStringLiteral("My page"));
    QVERIFY(gpl.startsWith("GIMP Palette\nName: My page\n"));
    QString error;
    const std::optional<Scheme> back = schemeFromGpl(gpl, &error);
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(*back, original);
    // Any program that reads palettes sees five named colours.
    const std::optional<Palette> plain = parseGpl(gpl, &error);
    QVERIFY(plain);
    QCOMPARE(plain->entries.size(), PropertyCount);
    QCOMPARE(plain->entries[Link].name, QStringLiteral("link"));
    QCOMPARE(plain->name, QStringLiteral("My page"));
}

void TestPalette::handWrittenPalette()
{
    // As GIMP ships them, with a byte-order mark and Windows line ends added.
    const QByteArray bytes = "\xEF\xBB\xBFGIMP Palette\r\nName: Hand made\r\nColumns: 4\r\n#\r\n# a comment\r\n"
                             "  0   0   0\tBlack\r\n255 255 255\tWhite as snow\r\n\r\n 12  34  56\r\n9 8 7 Untitled";
    QString error;
    const std::optional<Palette> p = parseGpl(bytes, &error);
    QVERIFY2(p, qPrintable(error));
    QCOMPARE(p->name, QStringLiteral("Hand made"));
    const QList<Entry> expected{{{0, 0, 0}, QStringLiteral("Black")},
                                {{255, 255, 255}, QStringLiteral("White as snow")},
                                {{12, 34, 56}, QString()},
                                {{9, 8, 7}, QStringLiteral("Untitled")}};
    QCOMPARE(p->entries, expected);
    // Written back, it reads the same.
    const std::optional<Palette> again = parseGpl(writeGpl(*p), &error);
    QVERIFY(again);
    QCOMPARE(again->entries, expected);
}

void TestPalette::handWrittenScheme()
{
    // Entries in another order and case, with a comment and an extra colour between them.
    const QByteArray bytes = "GIMP Palette\nName: x\n# background-image: back ground.jpg\n"
                             "0 0 255 VLink\n1 2 3 text\n200 200 200 Extra\n255 0 0 ALINK\n0 128 0 link\n250 250 250 bgcolor\n";
    QString error;
    const std::optional<Scheme> s = schemeFromGpl(bytes, &error);
    QVERIFY2(s, qPrintable(error));
    QCOMPARE(*s, scheme({Rgb{250, 250, 250}, {1, 2, 3}, {0, 128, 0}, {255, 0, 0}, {0, 0, 255}}, QStringLiteral("back ground.jpg")));
    // Five unnamed colours are taken in the scheme's order.
    const std::optional<Scheme> five = schemeFromGpl("GIMP Palette\n1 1 1\n2 2 2\n3 3 3\n4 4 4\n5 5 5\n", &error);
    QVERIFY(five);
    QCOMPARE(*five, scheme({grey(1), grey(2), grey(3), grey(4), grey(5)}, QString()));
}

void TestPalette::badPalettes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("first line");
    QTest::newRow("other format") << QByteArray("JASC-PAL\n0100\n") << QStringLiteral("first line");
    QTest::newRow("channel over 255") << QByteArray("GIMP Palette\n0 0 256 x\n") << QStringLiteral("Line 2");
    QTest::newRow("two channels") << QByteArray("GIMP Palette\nName: a\n10 20\n") << QStringLiteral("Line 3");
    QTest::newRow("negative") << QByteArray("GIMP Palette\n-1 0 0\n") << QStringLiteral("Line 2");
    QTest::newRow("letters in a number") << QByteArray("GIMP Palette\n1 2x 3\n") << QStringLiteral("Line 2");
}

void TestPalette::badPalettes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QString error;
    QVERIFY(!parseGpl(bytes, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestPalette::notAScheme()
{
    QString error;
    QVERIFY(!schemeFromGpl("GIMP Palette\n1 1 1 a\n2 2 2 b\n", &error));
    QVERIFY(error.contains(QStringLiteral("Import it into the saved colours")));
}

void TestPalette::cssProperties()
{
    const Scheme s = scheme({Rgb{255, 255, 240}, {32, 32, 32}, {0, 0, 128}, {255, 0, 0}, {85, 26, 139}}, QStringLiteral("a \"b\".gif"));
    QCOMPARE(cssCustomProperties(s), QStringLiteral(":root {\n"
                                                    "  --page-background: #FFFFF0;\n"
                                                    "  --page-text: #202020;\n"
                                                    "  --page-link: #000080;\n"
                                                    "  --page-active-link: #FF0000;\n"
                                                    "  --page-visited-link: #551A8B;\n"
                                                    "  --page-background-image: url(\"a \\\"b\\\".gif\");\n"
                                                    "}\n"));
    QVERIFY(!cssCustomProperties(Scheme{}).contains(QStringLiteral("image")));
}

void TestPalette::hexTexts()
{
    QCOMPARE(hexText({255, 10, 171}), QStringLiteral("#FF0AAB"));
    QCOMPARE(fromHexText(u"#ff0aab"), (std::optional<Rgb>(Rgb{255, 10, 171})));
    for (const char *bad : {"", "#FF0AA", "FF0AABB", "#GG0000", "#FF0AAB "})
        QVERIFY2(!fromHexText(QString::fromLatin1(bad)), bad);
}

QTEST_GUILESS_MAIN(TestPalette)
#include "tst_palette.moc"
