#include "core/colour/bodytag.h"
#include "core/html/css.h"
#include "core/html/html5page.h"
#include "core/html/pagecolours.h"
#include "defaulttag.h"
#include "files.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace colour;

namespace {

// The five colours in property order ("-" where the page sets none), then the image.
QString describe(const html::PageColours &page)
{
    QStringList parts;
    for (const std::optional<Rgb> &rgb : page.colours)
        parts.append(rgb ? QStringLiteral("#%1%2%3")
                               .arg(rgb->red, 2, 16, QLatin1Char('0'))
                               .arg(rgb->green, 2, 16, QLatin1Char('0'))
                               .arg(rgb->blue, 2, 16, QLatin1Char('0'))
                               .toUpper()
                         : QStringLiteral("-"));
    parts.append(page.background ? QLatin1Char('"') + *page.background + QLatin1Char('"') : QStringLiteral("-"));
    return parts.join(QLatin1Char(' '));
}

QString describeTable(const ColorTable &table, const QString &image)
{
    html::PageColours page;
    for (int p = 0; p < PropertyCount; ++p)
        page.colours[p] = Rgb{table.at(p, Red), table.at(p, Green), table.at(p, Blue)};
    page.background = image;
    return describe(page);
}

ColorTable someTable()
{
    ColorTable table;
    for (int i = 0; i < int(table.entries.size()); ++i)
        table.entries[i] = qint16(i * 17 + 3);
    return table;
}

} // namespace

// Reading a page's colours back: the BODY tag's attributes, the page's style rules, and files.
class TestPageColours : public QObject
{
    Q_OBJECT
private slots:
    void bodyTag_data();
    void bodyTag();
    void styleRules_data();
    void styleRules();
    void page_data();
    void page();
    void forTag_data();
    void forTag();
    void unreadable_data();
    void unreadable();
    void exportedPageReadsBack_data();
    void exportedPageReadsBack();
    void onlySetRolesChange();
    void pictureBesidePage_data();
    void pictureBesidePage();
};

void TestPageColours::bodyTag_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected");
    QTest::newRow("our own tag") << QString::fromLatin1(DefaultTagText) << "#FFFFFF #000000 #FF00FF #FF0000 #0000FF -";
    QTest::newRow("lower case, single quotes, no quotes, spaces around =")
        << "<body bgcolor='red' text=blue link = \"#0f0\">" << "#FF0000 #0000FF #00FF00 - - -";
    QTest::newRow("legacy values") << "<BODY BGCOLOR=\"chucknorris\" TEXT=\"\" LINK=\"transparent\" ALINK=\" #abc \">"
                                   << "#C00000 - - #AABBCC - -";
    QTest::newRow("a repeated attribute: the first counts") << "<body bgcolor=\"red\" BGCOLOR=\"blue\">"
                                                             << "#FF0000 - - - - -";
    QTest::newRow("across lines, spaced name") << "< BODY\r\n  bgcolor=\"navy\"\n\tvlink=#123456 >"
                                               << "#000080 - - - #123456 -";
    QTest::newRow("no value, a slash") << "<body bgcolor / text=\"red\">" << "- #FF0000 - - - -";
    QTest::newRow("'>' inside quotes") << "<body background=\"a>b\" text=red>" << "- #FF0000 - - - \"a>b\"";
    QTest::newRow("image with references")
        << "<body background=\"a&amp;b&#233;&eacute;&#x41;&copy=x&notit;&COPY&lt;.gif\">"
        << "- - - - - \"a&b\u00e9\u00e9A&copy=x&notit;\u00a9<.gif\"";
    QTest::newRow("numeric references out of range")
        << "<body background=\"&#128;&#0;&#x110000;&#xD800;&#;&#x;\">" << "- - - - - \"\u20ac\ufffd\ufffd\ufffd&#;&#x;\"";
    QTest::newRow("empty image") << "<body background=\"\">" << "- - - - - \"\"";
    QTest::newRow("image with spaces kept") << "<body background=\"  a b  \">" << "- - - - - \"  a b  \"";
    QTest::newRow("no attributes") << "<BODY>" << "- - - - - -";
}

void TestPageColours::bodyTag()
{
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    QCOMPARE(describe(html::bodyTagColours(tag)), expected);
}

void TestPageColours::styleRules_data()
{
    QTest::addColumn<QString>("css");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("expected");
    const QString image = QStringLiteral("C:\\pics\\\"old\"</style>\n.gif");
    QTest::newRow("our own rules") << html::cssRules(someTable(), image) << true << describeTable(someTable(), image);
    QTest::newRow("comments, an HTML comment around, any case")
        << "<!--\n/* body { color: red } */\nBODY { Color: Navy }\n-->" << true << "- #000080 - - - -";
    QTest::newRow("important, rgb()")
        << "body { background-color: rgb(255, 128, 0) !important; color: rgb(100% 0% 50%) }" << true
        << "#FF8000 #FF0080 - - - -";
    QTest::newRow("background shorthand") << "body { background: #fff\turl('bg.gif') repeat-x }" << true
                                          << "#FFFFFF - - - - \"bg.gif\"";
    QTest::newRow("selector list, the more specific rule wins over a later one")
        << "a:link, a:visited { color: red } :visited { color: #00f } :active { color: #0f0 } :active { color: #00f }"
        << true << "- - #FF0000 #0000FF #FF0000 -";
    QTest::newRow("a rule for a colours every link") << "a { color: blue }" << true << "- - #0000FF #0000FF #0000FF -";
    QTest::newRow("a rule for a and one state") << "a, a:visited { color: #444 }" << true << "- - #444444 #444444 #444444 -";
    QTest::newRow("a state's rule outweighs a later rule for a")
        << "a:visited { color: red } a { color: blue } :link { color: #0f0 }" << true << "- - #00FF00 #0000FF #FF0000 -";
    QTest::newRow("an important rule for a outweighs a state's rule")
        << "a { color: blue !important } a:link { color: red } a:active { color: red !important }" << true
        << "- - #0000FF #FF0000 #0000FF -";
    QTest::newRow("important body colours hold over later ones")
        << "body { color: red !important; background: #fff url(x.gif) !important } body { color: blue; background: #000 }"
        << true << "#FFFFFF #FF0000 - - - \"x.gif\"";
    QTest::newRow("at-rules left alone")
        << "@import url(x.css); @media print { body { color: red } } body { color: blue }" << true
        << "- #0000FF - - - -";
    QTest::newRow("other selectors") << "p { color: red } body p { color: red } .x { color: red }" << false
                                     << "- - - - - -";
    QTest::newRow("colours a table cannot hold")
        << "body { color: transparent; background-color: #12; } a:link { color: rgba(1, 2, 3, 0.5) }" << true
        << "- - - - - -";
    QTest::newRow("opaque alpha digits") << "a:active { color: #abcf } a:visited { color: #11223344 }" << true
                                         << "- - - #AABBCC - -";
    QTest::newRow("no image") << "body { background-image: none }" << true << "- - - - - \"\"";
    QTest::newRow("url escapes") << "body { background-image: url(\"a\\26 b\\\"c\\\nd;}\") }" << true
                                 << "- - - - - \"a&b\"cd;}\"";
    QTest::newRow("url without quotes") << "body{background-image:url( bg.gif )}" << true << "- - - - - \"bg.gif\"";
    QTest::newRow("a block left open") << "body { color: red" << true << "- #FF0000 - - - -";
}

void TestPageColours::styleRules()
{
    QFETCH(QString, css);
    QFETCH(bool, found);
    QFETCH(QString, expected);
    html::PageColours page;
    QCOMPARE(html::applyStyleRules(css, page), found);
    QCOMPARE(describe(page), expected);
}

void TestPageColours::page_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("style rules win over attributes")
        << QByteArray("<html><head><style>body{color:#010203}</style></head>\n<body text=\"red\" bgcolor=\"blue\">")
        << "#0000FF #010203 - - - -";
    QTest::newRow("style rules without a BODY tag")
        << QByteArray("<!DOCTYPE html><title>x</title><style media=\"screen\">a:link{color:lime}</style><p>hi")
        << "- - #00FF00 - - -";
    QTest::newRow("rules in comments and scripts do not count")
        << QByteArray("<!-- <style>body{color:red}</style> --><script>s='<style>body{color:red}</style>'</script>"
                      "<!--><style>a:link{color:blue}</style><body>")
        << "- - #0000FF - - -";
    QTest::newRow("the cascade runs across style elements, over the tag's colours")
        << QByteArray("<style>a:link{color:red}</style><style>a{color:blue}</style><body link=lime vlink=lime>")
        << "- - #FF0000 #0000FF #0000FF -";
    QTest::newRow("Latin-1 image name") << QByteArray("<body background=\"caf\xe9.gif\">") << "- - - - - \"caf\u00e9.gif\"";
    QTest::newRow("UTF-8 image name") << QByteArray("<body background=\"caf\xc3\xa9.gif\">") << "- - - - - \"caf\u00e9.gif\"";
    QTest::newRow("tag far into the page")
        << QByteArray(300000, 'x') + "\r\n<BODY\r\nBGCOLOR=\"#0A00C8\">" << "#0A00C8 - - - - -";
    QTest::newRow("BODY tags in comments and scripts passed over, as Apply To does")
        << QByteArray("<!-- <body bgcolor=red> --><script>document.write('<body text=blue>')</script><body link=lime>")
        << "- - #00FF00 - - -";
    QTest::newRow("a later tag adds what the first did not have")
        << QByteArray("<body text=red></body><body bgcolor=blue TEXT=lime>") << "#0000FF #FF0000 - - - -";
    QTest::newRow("<body><body bgcolor=red> is red") << QByteArray("<body><body bgcolor=red>") << "#FF0000 - - - - -";
    QTest::newRow("tags a browser drops add nothing")
        << QByteArray("<body text=red><template><body bgcolor=red></template><select><body link=red></select>"
                      "<a title='<body alink=red>'><textarea><body vlink=red></textarea>")
        << "- #FF0000 - - - -";
    QTest::newRow("a tag inside svg counts") << QByteArray("<p>x<svg><body bgcolor=navy></svg>") << "#000080 - - - - -";
    QTest::newRow("a quote in a value") << QByteArray("<body background='a\"b.gif'>") << "- - - - - \"a\"b.gif\"";
}

void TestPageColours::page()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QString error;
    html::ReadFailure failure = html::ReadFailure::Unreadable;
    const std::optional<html::PageColours> page = html::readPageColours(buffer, &error, &failure);
    QVERIFY2(page, qPrintable(error));
    QCOMPARE(failure, html::ReadFailure::None);
    QCOMPARE(describe(*page), expected);
}

// Long pages are read only as far as the answer needs: what lies beyond must still count
// wherever it stands, across the pieces the page is read in.
void TestPageColours::forTag_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("read");   // as a browser takes it
    QTest::addColumn<QString>("forTag"); // what a new first tag carries over
    const QByteArray all("<body bgcolor=red text=red link=red alink=red vlink=red background=a.gif>");
    const QByteArray colours("<body bgcolor=red text=red link=red alink=red vlink=red>");
    const auto filler = [](qsizetype size) {
        static const QByteArray line("<p>Some text of a page, with a <a href=\"x.html\">link</a>.</p>\n");
        QByteArray text = line.repeated(size / line.size());
        return text + QByteArray(size - text.size(), '\n');
    };
    QTest::newRow("a later picture stays with its tag") << colours + "<body background=b.gif>"
                                                        << "#FF0000 #FF0000 #FF0000 #FF0000 #FF0000 \"b.gif\""
                                                        << "#FF0000 #FF0000 #FF0000 #FF0000 #FF0000 -";
    QTest::newRow("a later tag still adds a colour") << QByteArray("<body text=red background=a.gif><body bgcolor=blue background=b.gif>")
                                                     << "#0000FF #FF0000 - - - \"a.gif\"" << "#0000FF #FF0000 - - - \"a.gif\"";
    QTest::newRow("a colour from far down") << QByteArray("<body bgcolor=red>") + filler(3 << 20) + "<body vlink=lime background=b.gif>"
                                            << "#FF0000 - - - #00FF00 \"b.gif\"" << "#FF0000 - - - #00FF00 -";
    for (const qsizetype at : {qsizetype(64 * 1024), qsizetype(192 * 1024), qsizetype(1 << 20), qsizetype(15 << 20)}) {
        for (const qsizetype before : {1, 3, 6}) {
            const QByteArray head = all + filler(at - before - all.size());
            const QByteArray page = head + "<sTyLe>body { color: lime }</style>" + filler(1 << 20) + "<body link=blue>";
            QTest::addRow("a style element at %lld", qlonglong(head.size()))
                << page << "#FF0000 #00FF00 #FF0000 #FF0000 #FF0000 \"a.gif\""
                << "#FF0000 #00FF00 #FF0000 #FF0000 #FF0000 \"a.gif\"";
        }
    }
    QTest::newRow("a style element past where they are looked for")
        << all + filler(16 << 20) + "<style>body { color: lime }</style>"
        << "#FF0000 #FF0000 #FF0000 #FF0000 #FF0000 \"a.gif\"" << "#FF0000 #FF0000 #FF0000 #FF0000 #FF0000 \"a.gif\"";
}

void TestPageColours::forTag()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, read);
    QFETCH(QString, forTag);
    // From memory, and from a file, whose head is looked at where it lies.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(path, bytes));
    for (const bool fromFile : {false, true}) {
        for (const bool tag : {false, true}) {
            QBuffer buffer(&bytes);
            QFile file(path);
            QIODevice &device = fromFile ? static_cast<QIODevice &>(file) : buffer;
            QVERIFY(device.open(QIODevice::ReadOnly));
            QString error;
            const std::optional<html::PageColours> page
                = tag ? html::readColoursForTag(device, &error) : html::readPageColours(device, &error);
            QVERIFY2(page, qPrintable(error));
            QCOMPARE(describe(*page), tag ? forTag : read);
        }
    }
}

void TestPageColours::unreadable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<html::ReadFailure>("failure");
    QTest::addColumn<QString>("error");
    QTest::newRow("no BODY tag, no rules") << "plain.html" << QByteArray("<html><p>Hello</p></html>")
                                           << html::ReadFailure::NotFound << html::notFoundMessage();
    QTest::newRow("empty file") << "empty.html" << QByteArray("") << html::ReadFailure::NotFound << html::notFoundMessage();
    QTest::newRow("missing file") << "missing.html" << QByteArray() << html::ReadFailure::Unreadable
                                  << "No such file or directory";
    QTest::newRow("a folder") << "folder" << QByteArray() << html::ReadFailure::Unreadable << "is a folder, not a file";
}

void TestPageColours::unreadable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(html::ReadFailure, failure);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    if (!bytes.isNull())
        QVERIFY(writeFile(dir.filePath(name), bytes));
    QString said;
    html::ReadFailure why = html::ReadFailure::None;
    QVERIFY(!html::readPageColours(dir.filePath(name), &said, &why));
    QCOMPARE(why, failure);
    QVERIFY2(said.contains(error), qPrintable(said));
}

void TestPageColours::exportedPageReadsBack_data()
{
    QTest::addColumn<ColorTable>("table");
    QTest::addColumn<QString>("image");
    QTest::newRow("default colours, no image") << defaultTable() << QString();
    QTest::newRow("own colours, plain image") << someTable() << QStringLiteral("bg01.gif");
    QTest::newRow("image with quotes, backslashes, line ends, </style>")
        << someTable() << QStringLiteral("C:\\pics\\\"old\"</style>\r\n\t.gif");
    QTest::newRow("image beyond ASCII, and spaces") << defaultTable() << QStringLiteral("  caf\u00e9 \u2615 \U0001F600.gif ");
}

void TestPageColours::exportedPageReadsBack()
{
    QFETCH(ColorTable, table);
    QFETCH(QString, image);
    QTemporaryDir dir;
    html::Html5Page page;
    page.table = table;
    page.image = image;
    page.title = QStringLiteral("<body bgcolor=red>");
    page.footer = true;
    page.mail = QStringLiteral("<body text=red>");
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QCOMPARE(html::writeHtml5Page(path, page), QString());
    QString error;
    const std::optional<html::PageColours> read = html::readPageColours(path, &error);
    QVERIFY2(read, qPrintable(error));
    const QString expected = describeTable(table, image);
    // Without an image the page names none, and the image box keeps what it has.
    QCOMPARE(describe(*read), image.isEmpty() ? expected.left(expected.lastIndexOf(QLatin1Char(' '))) + QStringLiteral(" -")
                                              : expected);
}

void TestPageColours::onlySetRolesChange()
{
    html::PageColours page;
    page.colours[Link] = Rgb{1, 2, 3};
    page.colours[VLink] = Rgb{250, 251, 252};
    ColorTable table = someTable();
    html::applyPageColours(page, table);
    ColorTable expected = someTable();
    for (const auto &[p, rgb] : {std::pair{int(Link), Rgb{1, 2, 3}}, std::pair{int(VLink), Rgb{250, 251, 252}}}) {
        expected.at(p, Red) = rgb.red;
        expected.at(p, Green) = rgb.green;
        expected.at(p, Blue) = rgb.blue;
    }
    QCOMPARE(table, expected);
}

void TestPageColours::pictureBesidePage_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("found"); // under the site folder; empty for none
    QTest::newRow("beside the page") << "bg.gif" << "sub/bg.gif";
    QTest::newRow("a folder up, percent escapes") << "../img/my%20bg.gif" << "img/my bg.gif";
    QTest::newRow("backslashes, a space, spaces around") << " ..\\img\\my bg.gif\n" << "img/my bg.gif";
    QTest::newRow("query and fragment") << "./bg.gif?v=2#top" << "sub/bg.gif";
    QTest::newRow("an ampersand") << "a&b.gif" << "sub/a&b.gif";
    QTest::newRow("a file address") << "file://SITE/img/my%20bg.gif" << "img/my bg.gif";
    QTest::newRow("from the file system's root") << "SITE/sub/bg.gif" << "sub/bg.gif";
    QTest::newRow("not there") << "missing.gif" << "";
    QTest::newRow("a folder") << "../img" << "";
    QTest::newRow("on the web") << "http://example.org/bg.gif" << "";
    QTest::newRow("no name") << "  " << "";
}

// A relative picture is looked for where a browser showing the page loads it from.
void TestPageColours::pictureBesidePage()
{
    QFETCH(QString, image);
    QFETCH(QString, found);
    QTemporaryDir dir;
    const QString site = dir.filePath(QStringLiteral("site"));
    QVERIFY(QDir().mkpath(site + QStringLiteral("/sub")) && QDir().mkpath(site + QStringLiteral("/img")));
    for (const char *picture : {"sub/bg.gif", "img/my bg.gif", "sub/a&b.gif"})
        QVERIFY(writeFile(site + QLatin1Char('/') + QLatin1String(picture), "GIF89a"));
    const QString page = site + QStringLiteral("/sub/page.html");
    image.replace(QStringLiteral("SITE"), site);
    const QByteArray quoted = QString(image).replace(QLatin1Char('&'), QStringLiteral("&amp;")).toUtf8();
    QVERIFY(writeFile(page, "<body background=\"" + quoted + "\">"));
    const QString expected = found.isEmpty() ? QString() : site + QLatin1Char('/') + found;
    QCOMPARE(html::pictureBesidePage(page, image), expected);
    QString error;
    const std::optional<html::PageColours> read = html::readPageColours(page, &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->backgroundFile, expected);
}

QTEST_GUILESS_MAIN(TestPageColours)
#include "tst_pagecolours.moc"
