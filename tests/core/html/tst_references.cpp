#include "core/colour/bodytag.h"
#include "core/html/pagecolours.h"
#include "files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The WHATWG parser html5lib (python3-html5lib) reads what a browser reads. Values go in as
// a JSON list; the script prints, for each, what html5lib makes of it.
const char *const AttributeJudge = R"(
import html5lib, json, sys
values = json.load(sys.stdin)
page = "<!DOCTYPE html><body>" + "".join('<p title="%s">' % v for v in values)
tree = html5lib.parse(page, namespaceHTMLElements=False)
json.dump([p.get("title") for p in tree.iter("p")], sys.stdout)
)";

// Every named reference html5lib's Python knows, bare and followed by what decides whether
// a reference without a semicolon counts in an attribute.
const char *const ReferenceValues = R"(
import html.entities, json, sys
values = []
for name in sorted(html.entities.html5):
    for after in ("", "x", "=", "9", " ", ";", "&amp;"):
        values.append("&" + name + after)
    values.append("a&" + name[:-1] + "Z" if name.endswith(";") else "&" + name + "Z;")
json.dump(values, sys.stdout)
)";

const char *const BodyJudge = R"(
import html5lib, json, sys
out = []
for path in json.load(sys.stdin):
    with open(path, "rb") as f:
        tree = html5lib.parse(f.read(), namespaceHTMLElements=False)
    out.append(tree.find("body").get("background"))
json.dump(out, sys.stdout)
)";

// Debian's own Python, where python3-html5lib is installed, before any other on PATH.
QString pythonProgram()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

bool haveJudge()
{
    QProcess probe;
    probe.start(pythonProgram(), {QStringLiteral("-c"), QStringLiteral("import html5lib")});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

QJsonArray python(const char *script, const QJsonArray &input)
{
    QProcess process;
    process.start(pythonProgram(), {QStringLiteral("-c"), QString::fromUtf8(script)});
    process.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        qWarning() << process.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
}

} // namespace

class TestReferences : public QObject
{
    Q_OBJECT
private slots:
    void decoding_data();
    void decoding();
    void everyNamedReferenceAsHtml5lib();
    void imageNameRoundTrip_data();
    void imageNameRoundTrip();
};

void TestReferences::decoding_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two characters") << "&NotNestedGreaterGreater;&fjlig;" << "\u2AA2\u0338fj";
    QTest::newRow("longest name") << "&CounterClockwiseContourIntegral;" << "\u2233";
    QTest::newRow("longest name, no semicolon: not a reference") << "&CounterClockwiseContourIntegral"
                                                                 << "&CounterClockwiseContourIntegral";
    QTest::newRow("old name, no semicolon, at the end") << "a&amp" << "a&";
    QTest::newRow("old name before a letter, digit or =") << "&copyx&copy1&copy=" << "&copyx&copy1&copy=";
    QTest::newRow("old name before other text") << "&copy.gif&lt-" << "\u00A9.gif<-";
    QTest::newRow("longest match, then the attribute rule") << "&notin;&notit;&not-" << "\u2209&notit;\u00AC-";
    QTest::newRow("new name needs its semicolon") << "&hearts &hearts;" << "&hearts \u2665";
    QTest::newRow("case matters") << "&Amp;&AMP;&aMp;" << "&Amp;&&aMp;";
    QTest::newRow("lone ampersands") << "& && &; &#" << "& && &; &#";
}

void TestReferences::decoding()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(html::decodeAttributeValue(value), expected);
}

// Every name of the standard's table, in every context that matters, read as html5lib reads it.
void TestReferences::everyNamedReferenceAsHtml5lib()
{
    if (!haveJudge())
        QSKIP("python3-html5lib is needed");
    const QJsonArray values = python(ReferenceValues, {});
    QVERIFY(values.size() > 2231 * 7);
    const QJsonArray judged = python(AttributeJudge, values);
    QCOMPARE(judged.size(), values.size());
    int differ = 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString ours = html::decodeAttributeValue(values[i].toString());
        if (ours != judged[i].toString() && ++differ <= 10)
            qWarning() << values[i].toString() << "ours:" << ours << "html5lib:" << judged[i].toString();
    }
    QCOMPARE(differ, 0);
}

void TestReferences::imageNameRoundTrip_data()
{
    QTest::addColumn<QString>("image");
    QTest::newRow("a reference's name after &") << "x&copy.gif";
    QTest::newRow("a written-out reference") << "a&amp;b.gif";
    QTest::newRow("quotes and ampersands") << "say \"&quot;\" & go.gif";
    QTest::newRow("numeric reference") << "&#65;&#x42;.jpg";
    QTest::newRow("beyond ASCII") << "caf\u00e9 & \U0001F600.jpeg";
    QTest::newRow("ampersands alone") << "&&;&";
}

// The built tag, put into a page, reads back as the name it was built from, for us and for html5lib.
void TestReferences::imageNameRoundTrip()
{
    QFETCH(QString, image);
    QTemporaryDir dir;
    const QString tag = colour::buildBodyTag(colour::ColorTable{}, image);
    QCOMPARE(html::bodyTagColours(tag).background.value_or(QString()), image);
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(path, "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>t</title></head>\r\n" + tag.toUtf8() + "\r\n<p>x</p></body></html>\r\n"));
    QString error;
    const std::optional<html::PageColours> read = html::readPageColours(path, &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->background.value_or(QString()), image);
    if (!haveJudge())
        QSKIP("python3-html5lib is needed for the browser's reading");
    const QJsonArray judged = python(BodyJudge, QJsonArray{path});
    QCOMPARE(judged.size(), 1);
    QCOMPARE(judged[0].toString(), image);
}

QTEST_GUILESS_MAIN(TestReferences)
#include "tst_references.moc"
