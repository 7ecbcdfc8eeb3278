#include "core/colour/bodytag.h"
#include "core/colour/legacycolour.h"
#include "core/html/headerpage.h"
#include "core/html/html5page.h"
#include "core/html/pagecolours.h"
#include "browser.h"
#include "files.h"
#include "../colour/legacycases.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace colour;

// Headless Chromium reads our pages: colour attribute values and character references as our
// parser does, and the
// exported page in the same colours as the header page. One browser run per test.
class TestBrowserColours : public QObject
{
    Q_OBJECT
private slots:
    void attributesAsChromiumReadsThem();
    void exportedPageLooksLikeHeaderPage();
    void linkRulesAsChromiumCascades();
};

namespace {

QString computedForm(Rgb rgb)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(rgb.red).arg(rgb.green).arg(rgb.blue);
}

QString computedForm(const QString &hex)
{
    if (hex == QLatin1String("none"))
        return QStringLiteral("rgba(0, 0, 0, 0)");
    return computedForm(Rgb{qint16(hex.mid(1, 2).toInt(nullptr, 16)), qint16(hex.mid(3, 2).toInt(nullptr, 16)),
                            qint16(hex.mid(5, 2).toInt(nullptr, 16))});
}

// Reads each framed page's body text and background colours, background image and first link's
// colour, one line per page.
constexpr char FrameProbe[] = R"(<pre id="result"></pre>
<script>
window.onload = () => {
  const lines = [];
  for (const frame of document.querySelectorAll('iframe')) {
    const page = frame.contentDocument;
    const body = page.defaultView.getComputedStyle(page.body);
    const link = page.defaultView.getComputedStyle(page.querySelector('a'));
    lines.push([frame.getAttribute('src'), body.color, body.backgroundColor, body.backgroundImage, link.color].join(' | '));
  }
  document.getElementById('result').textContent = lines.join('\n');
};
</script>
)";

} // namespace

// Colour values as <body bgcolor="...">, and image names with character references as
// <body background="...">, each through Chromium's own parser.
void TestBrowserColours::attributesAsChromiumReadsThem()
{
    TW_REQUIRE_TOOL(chromium, "chromium");
    QJsonArray colourValues;
    QStringList labels;
    QStringList expected;
    for (const LegacyCase &c : legacyColourCases()) {
        colourValues.append(c.value);
        labels.append(QString::fromLatin1(c.name));
        expected.append(labels.constLast() + QStringLiteral(" => ") + computedForm(c.expected));
    }
    for (int i = 0; i < namedColourCount(); ++i) {
        const QString name = namedColourName(i);
        colourValues.append(name);
        labels.append(name);
        expected.append(name + QStringLiteral(" => ") + computedForm(*namedColour(name)));
    }
    const QStringList references{
        "a&amp;b&AMP;c&amp", "&lt&gt;&quot;&QUOT", "&eacute&Eacute;&yuml;&copy;&COPY&REG;",
        "&copy=x &notit; &copyx &amp1", "&apos;&apos &euro;&hellip;&trade;", "&#65;&#x42;&#X43&#68",
        "&#128;&#x81;&#x9F;&#150", "&#0;&#x110000;&#xD800;&#9999999999;", "&#;&#x;&#xg;&;& x",
        "caf&#233; &#x2615;.gif",
    };
    for (const QString &raw : references) {
        labels.append(raw);
        const QJsonArray decoded{html::decodeAttributeValue(raw)};
        expected.append(raw + QStringLiteral(" => ") + QString::fromUtf8(QJsonDocument(decoded).toJson(QJsonDocument::Compact)));
    }

    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("attributes.html"));
    QVERIFY(writeFile(page, "<!DOCTYPE html><html><body><pre id=\"result\"></pre><script>\nconst colours = "
                                + QJsonDocument(colourValues).toJson(QJsonDocument::Compact) + ";\nconst references = "
                                + QJsonDocument(QJsonArray::fromStringList(references)).toJson(QJsonDocument::Compact) + R"(;
const out = colours.map(v => { document.body.setAttribute('bgcolor', v); return getComputedStyle(document.body).backgroundColor; });
document.body.removeAttribute('bgcolor');
for (const raw of references) {
  const parsed = new DOMParser().parseFromString('<body background="' + raw + '">', 'text/html');
  out.push(JSON.stringify([parsed.body.getAttribute('background')]));
}
document.getElementById('result').textContent = out.join('\n');
</script></body></html>
)"));
    QString error;
    const QByteArray dom = chromiumDumpDom(chromium, page, dir.filePath(QStringLiteral("profile")), &error);
    const QStringList computed = resultText(dom).split(QLatin1Char('\n'));
    QVERIFY2(computed.size() == expected.size(), qPrintable(error + QString::fromUtf8(dom)));
    QStringList seen;
    for (qsizetype i = 0; i < computed.size(); ++i)
        seen.append(labels[i] + QStringLiteral(" => ") + computed[i]);
    QCOMPARE(seen, expected);
}

// Each page in a frame of its own, loaded from its file as a browser would load it.
void TestBrowserColours::exportedPageLooksLikeHeaderPage()
{
    TW_REQUIRE_TOOL(chromium, "chromium");
    ColorTable custom;
    const std::array<Rgb, PropertyCount> colours{{{0x33, 0x66, 0x99}, {0xFF, 0xCC, 0x00}, {0x00, 0xFF, 0x7F},
                                                  {0x12, 0x34, 0x56}, {0xAB, 0xCD, 0xEF}}};
    for (int p = 0; p < PropertyCount; ++p) {
        custom.at(p, Red) = colours[p].red;
        custom.at(p, Green) = colours[p].green;
        custom.at(p, Blue) = colours[p].blue;
    }
    const QList<std::pair<ColorTable, QString>> cases{{defaultTable(), QString()}, {custom, QStringLiteral("my bg.gif")}};

    QTemporaryDir dir;
    QByteArray frames;
    QStringList expected;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const auto &[table, image] = cases[i];
        html::HeaderPage header;
        header.bodyTag = buildBodyTag(table, image);
        header.title = QStringLiteral("Colours");
        header.footer = true;
        header.mail = QStringLiteral("you@example.com");
        const QString headerName = QStringLiteral("header%1.html").arg(i);
        QCOMPARE(html::writeHeaderPage(dir.filePath(headerName), header), QString());

        html::Html5Page modern;
        modern.table = table;
        modern.image = image;
        modern.title = header.title;
        modern.footer = true;
        modern.mail = header.mail;
        const QString modernName = QStringLiteral("modern%1.html").arg(i);
        QCOMPARE(html::writeHtml5Page(dir.filePath(modernName), modern), QString());

        const auto rgb = [&table](int p) {
            return computedForm(Rgb{table.at(p, Red), table.at(p, Green), table.at(p, Blue)});
        };
        const QString imageForm = image.isEmpty()
            ? QStringLiteral("none")
            : QStringLiteral("url(\"%1\")").arg(QUrl::fromLocalFile(dir.filePath(image)).toString(QUrl::FullyEncoded));
        const QString look = QStringList{rgb(Text), rgb(colour::Background), imageForm, rgb(Link)}.join(QStringLiteral(" | "));
        for (const QString &name : {headerName, modernName}) {
            frames += "<iframe src=\"" + name.toUtf8() + "\"></iframe>\n";
            expected.append(name + QStringLiteral(" | ") + look);
        }
    }
    const QString parent = dir.filePath(QStringLiteral("frames.html"));
    QVERIFY(writeFile(parent, "<!DOCTYPE html><html><body>\n" + frames + FrameProbe + "</body></html>\n"));
    QString error;
    const QByteArray dom = chromiumDumpDom(chromium, parent, dir.filePath(QStringLiteral("profile")), &error,
                                           {QStringLiteral("--allow-file-access-from-files")});
    QCOMPARE(resultText(dom).split(QLatin1Char('\n')), expected);
}


// The colour an unvisited link gets from the page's rules and its BODY tag, as we read it and
// as Chromium cascades it (a visited link's colour is kept from scripts, so only this one).
void TestBrowserColours::linkRulesAsChromiumCascades()
{
    TW_REQUIRE_TOOL(chromium, "chromium");
    const QStringList sheets{
        "a { color: blue }",
        "a:link { color: red } a { color: blue }",
        ":link { color: red } a { color: blue }",
        "a { color: blue } :link { color: red }",
        "a { color: blue !important } a:link { color: red }",
        "a, a:visited { color: #444 }",
        "body { color: red } a:visited { color: blue }",
        "a:link { color: red }</style><style>a { color: blue !important }",
    };
    QJsonArray pages;
    QStringList expected;
    for (const QString &sheet : sheets) {
        const QString page = QStringLiteral("<style>%1</style><body link=\"lime\" text=\"olive\"><a href=\"#never\">x</a>").arg(sheet);
        pages.append(page);
        QByteArray bytes = page.toUtf8();
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QString error;
        const std::optional<html::PageColours> read = html::readPageColours(buffer, &error);
        QVERIFY2(read && read->colours[Link] && read->colours[Text], qPrintable(error));
        expected.append(sheet + QStringLiteral(" => ") + computedForm(*read->colours[Text]) + QStringLiteral(" ")
                        + computedForm(*read->colours[Link]));
    }
    QTemporaryDir dir;
    const QString probe = dir.filePath(QStringLiteral("links.html"));
    QVERIFY(writeFile(probe, "<!DOCTYPE html><html><body><pre id=\"result\"></pre><script>\nconst pages = "
                                 + QJsonDocument(pages).toJson(QJsonDocument::Compact) + R"(;
for (const page of pages) {
  const frame = document.createElement('iframe');
  frame.srcdoc = page;
  document.body.appendChild(frame);
}
window.onload = () => {
  const out = [];
  for (const frame of document.querySelectorAll('iframe')) {
    const view = frame.contentWindow;
    const link = frame.contentDocument.querySelector('a');
    out.push(view.getComputedStyle(frame.contentDocument.body).color + ' ' + view.getComputedStyle(link).color);
  }
  document.getElementById('result').textContent = out.join('\n');
};
</script></body></html>
)"));
    QString error;
    const QByteArray dom = chromiumDumpDom(chromium, probe, dir.filePath(QStringLiteral("profile")), &error);
    const QStringList computed = resultText(dom).split(QLatin1Char('\n'));
    QVERIFY2(computed.size() == sheets.size(), qPrintable(error + QString::fromUtf8(dom)));
    QStringList seen;
    for (qsizetype i = 0; i < computed.size(); ++i)
        seen.append(sheets[i] + QStringLiteral(" => ") + computed[i]);
    QCOMPARE(seen, expected);
}

QTEST_GUILESS_MAIN(TestBrowserColours)
#include "tst_browsercolours.moc"
