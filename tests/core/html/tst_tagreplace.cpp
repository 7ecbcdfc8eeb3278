#include "core/batch/batch.h"
#include "core/colour/bodytag.h"
#include "core/html/headerpage.h"
#include "core/html/tagreplace.h"
#include "core/platform/safewrite.h"
#include "files.h"
#include "referencescanner.h"

#include "defaulttag.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using html::ApplyResult;
using html::PageRewrite;
using Outcome = html::ApplyResult::Outcome;

namespace {

const QByteArray Tag("<BODY NEW>");
const QByteArray DefaultTag(DefaultTagText);
const QByteArray Bom("\xEF\xBB\xBF");
// The default tag without its closing " >".
const QByteArray Built = DefaultTag.chopped(2);
const QByteArray AclName("system.posix_acl_access");

// A device that takes only so many bytes, like a disk that fills up.
class FullDevice : public QIODevice
{
public:
    explicit FullDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        if (size > room_) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        room_ -= size;
        return size;
    }

private:
    qint64 room_;
};

// What a rewrite must keep of a file besides its content.
struct Attributes
{
    struct stat info {};
    QMap<QByteArray, QByteArray> extended;

    static Attributes of(const QString &path)
    {
        Attributes a;
        const QByteArray name = QFile::encodeName(path);
        stat(name.constData(), &a.info);
        QByteArray list(listxattr(name.constData(), nullptr, 0), '\0');
        listxattr(name.constData(), list.data(), list.size());
        for (const QByteArray &key : list.split('\0')) {
            if (key.isEmpty())
                continue;
            QByteArray value(getxattr(name.constData(), key.constData(), nullptr, 0), '\0');
            getxattr(name.constData(), key.constData(), value.data(), value.size());
            a.extended.insert(key, value);
        }
        return a;
    }
};

// An access ACL as the kernel stores it: the owner, user 4242 and the group may read and
// write, others read.
QByteArray aclWithNamedUser()
{
    QByteArray value;
    const auto u32 = [&value](quint32 v) { value.append(reinterpret_cast<const char *>(&v), 4); };
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        value.append(reinterpret_cast<const char *>(&tag), 2);
        value.append(reinterpret_cast<const char *>(&perm), 2);
        u32(id);
    };
    u32(2);
    entry(0x01, 6, quint32(-1));
    entry(0x02, 6, 4242);
    entry(0x04, 6, quint32(-1));
    entry(0x10, 6, quint32(-1));
    entry(0x20, 4, quint32(-1));
    return value;
}

QByteArray pageOfLines(qsizetype size)
{
    QByteArray page("<HTML>\n<BODY BGCOLOR=old>\n");
    while (page.size() < size)
        page += "<P>A line of the page, kept byte for byte.</P>\n";
    return page;
}

} // namespace

class TestTagReplace : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void replace_data();
    void replace();
    void notFound_data();
    void notFound();
    void matchesReference();
    void headerPageAppliedTwice();
    void longImageAppliedTwice();
    void bigPages();
    void attributes_data();
    void attributes();
    void faults_data();
    void faults();
    void unwritable_data();
    void unwritable();
    void diskFull_data();
    void diskFull();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void failingWriterReportsError();
    void twoPhases_data();
    void twoPhases();
    void previewCopy_data();
    void previewCopy();
    void tagTextForAnyEncoding();
    void utf16Pages_data();
    void utf16Pages();
    void reviewShowsNewTag();

private:
    QTemporaryDir cache_;
};

void TestTagReplace::initTestCase()
{
    // Safety copies go under the user's cache folder: a private one for the test.
    QVERIFY(cache_.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
    QVERIFY(safewrite::safetyFolder().startsWith(cache_.path()));
}

void TestTagReplace::cleanup()
{
    // Whatever a test did, no safety copy outlives it.
    QCOMPARE(entries(safewrite::safetyFolder()), QStringList());
}

void TestTagReplace::replace_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("output");

    const QByteArray worked("<HTML>\r\n<HEAD><TITLE>Home</TITLE></HEAD>\r\n<body bgcolor=white\r\ntext=black>Welcome, friend\r\n</BODY></HTML>\r\n");
    QTest::newRow("worked example, CR LF")
        << worked << DefaultTag
        << QByteArray("<HTML>\r\n<HEAD><TITLE>Home</TITLE></HEAD>\r\n" + DefaultTag + "\r\nWelcome, friend\r\n</BODY></HTML>\r\n");
    QTest::newRow("worked example, LF")
        << QByteArray(worked).replace("\r\n", "\n") << DefaultTag
        << QByteArray("<HTML>\n<HEAD><TITLE>Home</TITLE></HEAD>\n" + DefaultTag + "\nWelcome, friend\n</BODY></HTML>\n");
    QTest::newRow("lower case, attributes over lines") << QByteArray("top\n<body\n bgcolor=1\n>rest\nz\n") << Tag
                                                       << QByteArray("top\n<BODY NEW>\nrest\nz\n");
    QTest::newRow("tag on line 1") << QByteArray("<BODY>\r\nx\r\n") << Tag << QByteArray("<BODY NEW>\r\nx\r\n");
    QTest::newRow("<HTML><BODY> on one line") << QByteArray("<HTML><BODY>\nx\n") << Tag << QByteArray("<HTML>\n<BODY NEW>\nx\n");
    QTest::newRow("</BODY> never matches") << QByteArray("</BODY>\n<BODY>\n") << Tag << QByteArray("</BODY>\n<BODY NEW>\n");
    QTest::newRow("only the first tag") << QByteArray("<BODY>\n<BODY>\n") << Tag << QByteArray("<BODY NEW>\n<BODY>\n");
    QTest::newRow("text after the tag kept exactly") << QByteArray("<BODY>Hello,  my  \"world\"\n") << Tag
                                                     << QByteArray("<BODY NEW>\nHello,  my  \"world\"\n");
    QTest::newRow("only spaces after >") << QByteArray("<BODY>   \nx\n") << Tag << QByteArray("<BODY NEW>\nx\n");
    QTest::newRow("tab after > is text") << QByteArray("<BODY>\t\n") << Tag << QByteArray("<BODY NEW>\n\t\n");
    QTest::newRow("text before the tag kept") << QByteArray("Welcome <BODY>\n") << Tag << QByteArray("Welcome \n<BODY NEW>\n");
    QTest::newRow("only spaces before the tag") << QByteArray("   <BODY>\n") << Tag << QByteArray("<BODY NEW>\n");
    QTest::newRow("line ending in < then P>") << QByteArray("x <\nP>\n<BODY>\n") << Tag << QByteArray("x <\nP>\n<BODY NEW>\n");
    QTest::newRow("lines copied as they are") << QByteArray(" a, \"b\" \n\n<BODY>\n  c,d  \n\n") << Tag
                                              << QByteArray(" a, \"b\" \n\n<BODY NEW>\n  c,d  \n\n");
    QTest::newRow("any bytes copied") << QByteArray("\xff\0\t<\xfe\n<BODY>\n\x80\0", 15) << Tag
                                      << QByteArray("\xff\0\t<\xfe\n<BODY NEW>\n\x80\0", 19);

    // Line ends: the page's own, everywhere.
    QTest::newRow("CR page") << QByteArray("a\r<BODY>rest\rnext") << Tag << QByteArray("a\r<BODY NEW>\rrest\rnext");
    QTest::newRow("mixed ends kept") << QByteArray("a\rb\r\n<BODY>\rc\nd\r") << Tag << QByteArray("a\rb\r\n<BODY NEW>\rc\nd\r");
    QTest::newRow("new lines end like the tag's line") << QByteArray("a\nWelcome <BODY>hi\r\nb\n") << Tag
                                                       << QByteArray("a\nWelcome \r\n<BODY NEW>\r\nhi\r\nb\n");
    QTest::newRow("no final line end: none added") << QByteArray("a\n<BODY>\nlast") << Tag << QByteArray("a\n<BODY NEW>\nlast");
    QTest::newRow("tag ends the file") << QByteArray("a\r\n<BODY>") << Tag << QByteArray("a\r\n<BODY NEW>");
    QTest::newRow("last line split: the file's first line end") << QByteArray("a\n\r\n<BODY>rest") << Tag
                                                                << QByteArray("a\n\r\n<BODY NEW>\nrest");
    QTest::newRow("no line end anywhere: CR LF") << QByteArray("x <BODY>y") << Tag << QByteArray("x \r\n<BODY NEW>\r\ny");

    // Quotes: only right after "=", and only when closed on their line.
    QTest::newRow("> inside double quotes") << QByteArray("<body onload=\"if(a>b)x()\">after\n") << Tag
                                            << QByteArray("<BODY NEW onload=\"if(a>b)x()\">\nafter\n");
    QTest::newRow("apostrophe in an unquoted value") << QByteArray("<BODY class=it's>\n<P>Don't panic</P>\n") << Tag
                                                     << QByteArray("<BODY NEW class=it's>\n<P>Don't panic</P>\n");
    QTest::newRow("quote inside a name") << QByteArray("<BODY a\"b=c>\n<P>\"</P>\n") << Tag << QByteArray("<BODY NEW a\"b=c>\n<P>\"</P>\n");
    QTest::newRow("spaces around =") << QByteArray("<BODY title = 'a>b' >x\n") << Tag << QByteArray("<BODY NEW title = 'a>b'>\nx\n");
    QTest::newRow("unclosed quote: the first >") << QByteArray("<BODY BGCOLOR=\"#FFFFFF>\n<P>x</P>\n") << Tag
                                                 << QByteArray("<BODY NEW>\n<P>x</P>\n");
    QTest::newRow("quote closing on a later line: the first >") << QByteArray("<body title='a\n>b'\n>\n") << Tag
                                                                << QByteArray("<BODY NEW>\nb'\n>\n");
    QTest::newRow("> in a closed quote, then an unclosed one") << QByteArray("<body a=\"x>y\" b=\"z\nw>\n") << Tag
                                                               << QByteArray("<BODY NEW>\ny\" b=\"z\nw>\n");
    QByteArray typo("<body text=\"#000000>\n");
    for (int i = 0; i < 997; ++i)
        typo += "<P>line " + QByteArray::number(i) + "</P>\n";
    typo += "12\">\n";
    QTest::newRow("typo: the closing quote 998 lines later") << typo << Tag << QByteArray(typo).replace("<body text=\"#000000>", Tag);
    // A browser reads the rest of the name as an attribute of its own, and so is it kept.
    QTest::newRow("raw quote in an old image name") << QByteArray("<BODY BACKGROUND=\"my\"pic.gif\" BGCOLOR=\"#FFFFFF\" >\nkeep 'this'\n")
                                                    << Tag << QByteArray("<BODY NEW pic.gif\">\nkeep 'this'\n");
    QTest::newRow("unclosed quote keeps what came before it") << QByteArray("<body class=a title=\"x\n>\nrest\n") << DefaultTag
                                                              << QByteArray(Built + " class=a >\nrest\n");

    // The old tag's other attributes stay, as they were written, after the built ones.
    QTest::newRow("other attributes kept")
        << QByteArray("<body class=\"home\" bgcolor=red onload=\"init()\">\n") << DefaultTag
        << QByteArray(Built + " class=\"home\" onload=\"init()\" >\n");
    QTest::newRow("built names in any case replaced")
        << QByteArray("<BODY Text=1 class=a LINK='x' ALink=y vLink=z BACKGROUND=p.gif id=b>\n") << DefaultTag
        << QByteArray(Built + " class=a id=b >\n");
    QTest::newRow("spaces between kept ones kept") << QByteArray("<body  class=a   lang=en  bgcolor=red dir=rtl>\n")
                                                   << DefaultTag << QByteArray(Built + " class=a   lang=en dir=rtl >\n");
    QTest::newRow("attributes over lines: one line") << QByteArray("<body class=a\n  lang=en\r\n>x\n") << DefaultTag
                                                     << QByteArray(Built + " class=a lang=en >\nx\n");
    QTest::newRow("line ends around =") << QByteArray("<body title\n=\n\"x y\">\n") << DefaultTag
                                        << QByteArray(Built + " title=\"x y\" >\n");
    QTest::newRow("a repeated attribute as written") << QByteArray("<body class=a class=b>\n") << DefaultTag
                                                     << QByteArray(Built + " class=a class=b >\n");
    QTest::newRow("no value; a slash") << QByteArray("<body hidden/>\n<body class=a/>\n") << DefaultTag
                                       << QByteArray(Built + " hidden >\n<body class=a/>\n");
    QTest::newRow("odd names") << QByteArray("<body =x a'b <c>\n") << DefaultTag << QByteArray(Built + " =x a'b <c >\n");

    // What a browser never takes for the tag.
    QTest::newRow("in a quoted value") << QByteArray("<a title=\"<body>\"><img alt='<body>'>\n<body>\n") << Tag
                                       << QByteArray("<a title=\"<body>\"><img alt='<body>'>\n<BODY NEW>\n");
    QTest::newRow("in an unquoted value") << QByteArray("<a title=<body>>\n<body>\n") << Tag
                                          << QByteArray("<a title=<body>>\n<BODY NEW>\n");
    QTest::newRow("in a name") << QByteArray("<div <body>><x<body>><frameset<body>\n<body>\n") << Tag
                               << QByteArray("<div <body>><x<body>><frameset<body>\n<BODY NEW>\n");
    QTest::newRow("in an end tag") << QByteArray("</div title=\"<body>\"><body>\n") << Tag
                                   << QByteArray("</div title=\"<body>\">\n<BODY NEW>\n");
    QTest::newRow("bogus comments") << QByteArray("<?php echo \"<body x>\"; ?>\n<?<body>\n</3<body>>\n<body>\n") << Tag
                                    << QByteArray("<?php echo \"<body x>\"; ?>\n<?<body>\n</3<body>>\n<BODY NEW>\n");
    QTest::newRow("CDATA outside svg ends at >") << QByteArray("<![CDATA[<body class=a>]]><body>\n") << Tag
                                                 << QByteArray("<![CDATA[<body class=a>]]>\n<BODY NEW>\n");
    QTest::newRow("CDATA in svg") << QByteArray("<svg><![CDATA[<body>]]></svg>\n<body>\n") << Tag
                                  << QByteArray("<svg><![CDATA[<body>]]></svg>\n<BODY NEW>\n");
    QTest::newRow("comment ends --!>, <!-->, <!--->") << QByteArray("<!-- x --!><!--><!---><body>\n") << Tag
                                                      << QByteArray("<!-- x --!><!--><!--->\n<BODY NEW>\n");
    QTest::newRow("iframe, noembed, noframes, noscript")
        << QByteArray("<iframe><body></iframe><noembed><body></noembed><noframes><body></noframes><noscript><body></noscript><body>\n")
        << Tag << QByteArray("<iframe><body></iframe><noembed><body></noembed><noframes><body></noframes><noscript><body></noscript>\n<BODY NEW>\n");
    QTest::newRow("end tag of raw text with attributes") << QByteArray("<title><body></title a=\"<body>\"><body>\n") << Tag
                                                         << QByteArray("<title><body></title a=\"<body>\">\n<BODY NEW>\n");
    QTest::newRow("script escapes") << QByteArray("<script><!--<script></script><body>--></script><body>\n") << Tag
                                    << QByteArray("<script><!--<script></script><body>--></script>\n<BODY NEW>\n");
    QTest::newRow("name ends at tab, LF, FF, space, / or >") << QByteArray("<bodyx><body\x0b><body\fid=x>\n") << Tag
                                                             << QByteArray("<bodyx><body\x0b>\n<BODY NEW id=x>\n");
    QTest::newRow("template contents") << QByteArray("<template><body></template><body>\n") << Tag
                                       << QByteArray("<template><body></template>\n<BODY NEW>\n");
    QTest::newRow("select") << QByteArray("<select><body></select><body>\n") << Tag
                            << QByteArray("<select><body></select>\n<BODY NEW>\n");
    QTest::newRow("svg title and style hold tags") << QByteArray("<svg><style><body class=a></style></svg>\n") << Tag
                                                   << QByteArray("<svg><style>\n<BODY NEW class=a>\n</style></svg>\n");
    QTest::newRow("math text point: style is raw") << QByteArray("<math><mi><style><body></style></mi></math><body>\n") << Tag
                                                   << QByteArray("<math><mi><style><body></style></mi></math>\n<BODY NEW>\n");
    QTest::newRow("comment") << QByteArray("<!-- <BODY old> -->\n<BODY>\n") << Tag << QByteArray("<!-- <BODY old> -->\n<BODY NEW>\n");
    QTest::newRow("comment over several lines") << QByteArray("<!--\n<body>\n-- >\n-->\n<BODY>\n") << Tag
                                                << QByteArray("<!--\n<body>\n-- >\n-->\n<BODY NEW>\n");
    QTest::newRow("comment before the tag on its line") << QByteArray("<!-- <body> --><BODY>x\n") << Tag
                                                        << QByteArray("<!-- <body> -->\n<BODY NEW>\nx\n");
    QTest::newRow("empty comment <!-->") << QByteArray("<!--><BODY>\n") << Tag << QByteArray("<!-->\n<BODY NEW>\n");
    QTest::newRow("script") << QByteArray("<script>document.write(\"<body>\")</script>\n<BODY>\n") << Tag
                            << QByteArray("<script>document.write(\"<body>\")</script>\n<BODY NEW>\n");
    QTest::newRow("script with attributes over lines") << QByteArray("<SCRIPT type=x\n>\nif (a<b) s='<body>';\n</Script\n>\n<BODY>\n")
                                                       << Tag << QByteArray("<SCRIPT type=x\n>\nif (a<b) s='<body>';\n</Script\n>\n<BODY NEW>\n");
    QTest::newRow("style") << QByteArray("<style>\n/* <body> </styles> */\n</style>\n<body>\n") << Tag
                           << QByteArray("<style>\n/* <body> </styles> */\n</style>\n<BODY NEW>\n");
    QTest::newRow("title") << QByteArray("<title><body></title><BODY>\n") << Tag << QByteArray("<title><body></title>\n<BODY NEW>\n");
    QTest::newRow("textarea") << QByteArray("<TEXTAREA rows=2><body></textarea >\n<BODY>\n") << Tag
                              << QByteArray("<TEXTAREA rows=2><body></textarea >\n<BODY NEW>\n");
    QTest::newRow("xmp") << QByteArray("<xmp><body></xmp><BODY>\n") << Tag << QByteArray("<xmp><body></xmp>\n<BODY NEW>\n");
    QTest::newRow("<scripts> is no script") << QByteArray("<scripts><BODY>\n") << Tag << QByteArray("<scripts>\n<BODY NEW>\n");
    QTest::newRow("CDATA") << QByteArray("<![CDATA[ <body> ]]>\n<BODY>\n") << Tag << QByteArray("<![CDATA[ <body> ]]>\n<BODY NEW>\n");
    QTest::newRow("DOCTYPE") << QByteArray("<!DOCTYPE html>\n<BODY>\n") << Tag << QByteArray("<!DOCTYPE html>\n<BODY NEW>\n");

    // A byte order mark is the file's first bytes, not text.
    QTest::newRow("byte order mark") << QByteArray(Bom + "<BODY>\nx\n") << Tag << QByteArray(Bom + "<BODY NEW>\nx\n");
    QTest::newRow("byte order mark, spaces") << QByteArray(Bom + "  <BODY>\n") << Tag << QByteArray(Bom + "<BODY NEW>\n");
    QTest::newRow("byte order mark, text") << QByteArray(Bom + "Hi <BODY>\n") << Tag << QByteArray(Bom + "Hi \n<BODY NEW>\n");
    QTest::newRow("FE or FF alone is text") << QByteArray("\xFE<BODY>\n") << Tag << QByteArray("\xFE\n<BODY NEW>\n");
    QTest::newRow("half a byte order mark is text") << QByteArray("\xEF\xBB<BODY>\n") << Tag << QByteArray("\xEF\xBB\n<BODY NEW>\n");
}

void TestTagReplace::replace()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, output);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(path, input));
    const ApplyResult result = html::applyBodyTag(path, tag);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.outcome, Outcome::Replaced);
    QCOMPARE(readFile(path), output);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("page.html")});

    // The same place however the input is cut into pieces, and as the plain reading finds it.
    QBuffer buffer(&input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const auto whole = html::findBodyTag(buffer, nullptr);
    QVERIFY(whole);
    html::BodyTagScanner bytewise;
    for (char c : input)
        bytewise.feed(&c, 1);
    bytewise.finish();
    QVERIFY(bytewise.location() == whole);
    QVERIFY(reference::findBodyTag(input) == whole);
}

void TestTagReplace::notFound_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("end tag only") << QByteArray("<HTML>\n</BODY>\n</HTML>\n");
    QTest::newRow("unclosed tag") << QByteArray("<BODY bgcolor=white\n");
    QTest::newRow("unclosed quote, no >") << QByteArray("<BODY title=\"a\nb\n");
    QTest::newRow("tab inside the name") << QByteArray("<\tBODY>\n");
    QTest::newRow("BOD then Y on a later tag") << QByteArray("<BOD>\n<Y>\n");
    QTest::newRow("only in a comment") << QByteArray("<!-- <body> -->\n");
    QTest::newRow("only in an unclosed comment") << QByteArray("<!-- <body>\n--\n>");
    QTest::newRow("only in a script") << QByteArray("<script>\"<body>\"</script>");
    QTest::newRow("only in a double-escaped script") << QByteArray("<script><!--<script></script><body>");
    QTest::newRow("only in CDATA in svg") << QByteArray("<svg><![CDATA[<body>]]>");
    QTest::newRow("< body> is text") << QByteArray("a\n< body >\nb\n");
    QTest::newRow("no tag across lines") << QByteArray("<BO\nDY>\n");
    QTest::newRow("<B<BODY>") << QByteArray("<B<BODY>\n");
    QTest::newRow("<BODYX>, <bodyd>, <body\\x0b>") << QByteArray("<BODYX>\n<bodyd><body\x0b>");
    QTest::newRow("in attribute values") << QByteArray("<a title=\"<body>\">\n<img alt='<body x>'>");
    QTest::newRow("after plaintext") << QByteArray("<plaintext><body>\n");
    QTest::newRow("frameset page") << QByteArray("<html><frameset></frameset><body>\n");
    QTest::newRow("in a template") << QByteArray("<template><body class=a></template>\n");
    QTest::newRow("in noscript") << QByteArray("<noscript><body></noscript>\n");
    QTest::newRow("end of the page in the tag") << QByteArray("<body class=a");
}

void TestTagReplace::notFound()
{
    QFETCH(QByteArray, input);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(path, input));
    QCOMPARE(html::applyBodyTag(path, Tag).outcome, Outcome::NotFound);
    QCOMPARE(readFile(path), input);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("page.html")});
    QVERIFY(!reference::findBodyTag(input));
}

void TestTagReplace::matchesReference()
{
    // Pages made of the pieces the rules care about, in every order: the streaming scanner,
    // fed in pieces of any size, agrees with the plain one, and the page comes out as the rules say.
    static const QList<QByteArray> Tokens{
        "<", ">", "body", "BoDy", "b", "o", " ", "\t", "\n", "\r", "\r\n", "=", "\"", "'", "x", "a=b", "/", "-", "]",
        "<!--", "-->", "<!", "<![CDATA[", "]]>", "<!DOCTYPE", "<script", "</script", "<title>", "</TITLE ", "<xmp>",
        "</xmp>", "<s", "</", "\xEF\xBB\xBF", "\xEF", "<svg>", "</svg>", "<math>", "<mi>", "<desc>", "<foreignObject>",
        "<template>", "</template>", "<select>", "</select>", "<frameset>", "<plaintext>", "<iframe>", "</iframe>",
        "<noscript>", "--!>", "<?", "</3", "<!--<script>", "<script>", "</script>", "class=a", "bgcolor=x", "lang=en",
        "<font color=red>", "<p>", "</p>", "\f", "\x0b", "<body", "<BODY ", "text", "BACKGROUND"};
    QRandomGenerator random(12);
    for (int round = 0; round < 30000; ++round) {
        QByteArray page;
        const int count = random.bounded(1, 24);
        for (int i = 0; i < count; ++i)
            page += Tokens[random.bounded(int(Tokens.size()))];
        const auto expected = reference::findBodyTag(page);

        html::BodyTagScanner scanner;
        const qsizetype piece = random.bounded(1, 9);
        for (qsizetype at = 0; at < page.size(); at += piece)
            scanner.feed(page.constData() + at, qMin(piece, page.size() - at));
        scanner.finish();
        const auto found = scanner.location();
        if (found != expected)
            QFAIL(qPrintable(QStringLiteral("scanners differ on: ") + QString::fromLatin1(page.toPercentEncoding())));

        // Every BODY tag a browser takes, as the reading of colours wants them.
        static const QList<QByteArray> Names{"bgcolor", "class", "text", "background", "lang"};
        html::BodyTagScanner all;
        all.collect(Names);
        for (qsizetype at = 0; at < page.size(); at += piece)
            all.feed(page.constData() + at, qMin(piece, page.size() - at));
        all.finish();
        int tags = 0;
        const auto values = reference::bodyAttributes(page, Names, &tags);
        if (all.bodyTags() != tags || all.values() != values)
            QFAIL(qPrintable(QStringLiteral("collected attributes differ on: ") + QString::fromLatin1(page.toPercentEncoding())));
        if (!found)
            continue;
        QBuffer in(&page);
        QByteArray output;
        QBuffer out(&output);
        QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        QCOMPARE(html::rewritePage(in, out, *found, Tag), QString());
        if (output != reference::rewrite(page, *found, Tag))
            QFAIL(qPrintable(QStringLiteral("rewrites differ on: ") + QString::fromLatin1(page.toPercentEncoding())));
    }
}

void TestTagReplace::headerPageAppliedTwice()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    html::HeaderPage page;
    page.bodyTag = QString::fromLatin1(DefaultTag);
    page.title = QStringLiteral("T");
    QCOMPARE(html::writeHeaderPage(path, page), QString());
    const QByteArray written = readFile(path);
    // Built tags: each replaces the one before it whole, the image of the first going too.
    const QByteArray first = html::asciiWithReferences(colour::buildBodyTag(colour::defaultTable(), QStringLiteral("one.gif")));
    const QByteArray second = html::asciiWithReferences(colour::buildBodyTag(colour::defaultTable(), QString()));
    QCOMPARE(html::applyBodyTag(path, first).outcome, Outcome::Replaced);
    QByteArray expected = written;
    expected.replace(DefaultTag, first);
    QCOMPARE(readFile(path), expected);
    QCOMPARE(html::applyBodyTag(path, second).outcome, Outcome::Replaced);
    expected.replace(first, second);
    QCOMPARE(readFile(path), expected);
    QCOMPARE(readFile(path).split('\n').at(6), second + '\r');
}

void TestTagReplace::longImageAppliedTwice()
{
    // A long name with a quote in it: the tag is whole and one tag, found again as it was written.
    const QString name = QStringLiteral("my\"pic") + QString(294, QLatin1Char('x'));
    const QByteArray first = html::asciiWithReferences(colour::buildBodyTag(colour::defaultTable(), name));
    QVERIFY(first.endsWith(" >"));
    const QByteArray second = html::asciiWithReferences(colour::buildBodyTag(colour::defaultTable(), QStringLiteral("b.gif")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QByteArray before("<HTML>\n<HEAD><TITLE>It's</TITLE></HEAD>\n");
    const QByteArray after("\n<P>Don't \"panic\"</P>\n</BODY>\n");
    QVERIFY(writeFile(path, before + "<BODY>" + after));
    QCOMPARE(html::applyBodyTag(path, first).outcome, Outcome::Replaced);
    QCOMPARE(readFile(path), before + first + after);
    PageRewrite again = PageRewrite::prepare(path, second);
    QCOMPARE(again.outcome(), Outcome::Replaced);
    QCOMPARE(again.oldTag(), first);
    QCOMPARE(again.commit().outcome, Outcome::Replaced);
    QCOMPARE(readFile(path), before + second + after);
}

void TestTagReplace::bigPages()
{
    // Pieces of the page are read 1 MiB at a time: a CR LF split between two, and a line of
    // several MiB after the tag.
    const qsizetype piece = 1024 * 1024;
    const QByteArray before(piece - 1, 'a');
    const QByteArray after(3 * piece, 'b');
    const QList<QPair<QByteArray, QByteArray>> cases{
        {before + "\r\n<BODY old>\r\n" + after + "\rnext\nlast", before + "\r\n<BODY NEW old>\r\n" + after + "\rnext\nlast"},
        {"<html><head><title>min</title></head><body class=\"a\">" + after + "</body>",
         "<html><head><title>min</title></head>\r\n<BODY NEW class=\"a\">\r\n" + after + "</body>"},
        {"<BODY>\n" + before + "\r\nend", Tag + "\n" + before + "\r\nend"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.html"));
    for (const auto &[input, output] : cases) {
        QVERIFY(writeFile(path, input));
        QCOMPARE(html::applyBodyTag(path, Tag).outcome, Outcome::Replaced);
        QVERIFY(readFile(path) == output);
        QVERIFY(reference::findBodyTag(input).has_value());
    }
}

void TestTagReplace::attributes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("hard link") << "hardlink";
    QTest::newRow("symbolic link stays a link") << "symlink";
    QTest::newRow("group and set-group-id") << "group";
    QTest::newRow("set-user-id and sticky") << "setuid";
    QTest::newRow("ACL entry") << "acl";
    QTest::newRow("user extended attribute") << "xattr";
    QTest::newRow("name of 255 bytes") << "longname";
}

void TestTagReplace::attributes()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(kind == QLatin1String("longname") ? QString(250, QLatin1Char('p')) + QStringLiteral(".html")
                                                                   : QStringLiteral("page.html"));
    const QByteArray original = pageOfLines(4096);
    QVERIFY(writeFile(path, original));
    const QByteArray name = QFile::encodeName(path);
    QString other; // a second name for the page
    bool ready = true;
    if (kind == QLatin1String("hardlink")) {
        other = dir.filePath(QStringLiteral("other.html"));
        ready = link(name.constData(), QFile::encodeName(other).constData()) == 0;
    } else if (kind == QLatin1String("symlink")) {
        other = path;
        path = dir.filePath(QStringLiteral("link.html"));
        ready = QFile::link(other, path);
    } else if (kind == QLatin1String("group")) {
        ready = chown(name.constData(), uid_t(-1), 4242) == 0 && chmod(name.constData(), 02664) == 0;
    } else if (kind == QLatin1String("setuid")) {
        ready = chmod(name.constData(), 05755) == 0;
    } else if (kind == QLatin1String("acl")) {
        const QByteArray acl = aclWithNamedUser();
        ready = setxattr(name.constData(), AclName.constData(), acl.constData(), acl.size(), 0) == 0;
    } else if (kind == QLatin1String("xattr")) {
        ready = setxattr(name.constData(), "user.tintwright.note", "kept", 4, 0) == 0;
    }
    if (!ready)
        QSKIP("this file system or user cannot set that attribute up");
    const QString file = other.isEmpty() ? path : other;
    const Attributes was = Attributes::of(file);
    const QStringList names = entries(dir.path());

    const ApplyResult result = html::applyBodyTag(path, Tag);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.outcome, Outcome::Replaced);
    const QByteArray expected = QByteArray(original).replace("<BODY BGCOLOR=old>", Tag);
    QCOMPARE(readFile(path), expected);
    if (!other.isEmpty())
        QCOMPARE(readFile(other), expected);
    QCOMPARE(QFileInfo(path).isSymLink(), kind == QLatin1String("symlink"));
    const Attributes now = Attributes::of(file);
    QCOMPARE(now.info.st_uid, was.info.st_uid);
    QCOMPARE(now.info.st_gid, was.info.st_gid);
    QCOMPARE(now.info.st_mode, was.info.st_mode);
    QCOMPARE(now.info.st_nlink, was.info.st_nlink);
    QCOMPARE(now.extended, was.extended);
    if (kind == QLatin1String("hardlink"))
        QCOMPARE(now.info.st_ino, was.info.st_ino);
    QCOMPARE(entries(dir.path()), names);
}

void TestTagReplace::faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("folder") << "folder";
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("device") << "device";
}

void TestTagReplace::faults()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("page.html"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("page.html")));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("device"))
        path = QStringLiteral("/dev/null");
    const QStringList before = entries(dir.path());
    const ApplyResult result = html::applyBodyTag(path, Tag);
    QCOMPARE(result.outcome, Outcome::Failed);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(entries(dir.path()), before);
}

void TestTagReplace::unwritable_data()
{
    QTest::addColumn<bool>("lockFile");
    QTest::addColumn<bool>("lockFolder");
    QTest::newRow("read-only file") << true << false;
    QTest::newRow("read-only folder, writable file: in place") << false << true;
    QTest::newRow("read-only folder and file") << true << true;
}

void TestTagReplace::unwritable()
{
    QFETCH(bool, lockFile);
    QFETCH(bool, lockFolder);
    if (geteuid() == 0)
        QSKIP("root may write anything; the unprivileged run of this test covers it");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QByteArray original("<HTML>\n<BODY>\nx");
    QVERIFY(writeFile(path, original));
    const QFile::Permissions fileWas = QFile::permissions(path);
    const QFile::Permissions folderWas = QFile::permissions(dir.path());
    if (lockFile)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    if (lockFolder)
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const ApplyResult result = html::applyBodyTag(path, Tag);
    const QStringList names = entries(dir.path());
    const QFile::Permissions fileNow = QFile::permissions(path);
    QVERIFY(QFile::setPermissions(dir.path(), folderWas));
    QVERIFY(QFile::setPermissions(path, fileWas));
    QCOMPARE(names, QStringList{QStringLiteral("page.html")});
    if (lockFile) {
        QCOMPARE(result.outcome, Outcome::Failed);
        QCOMPARE(result.error, QStringLiteral("Permission denied"));
        QCOMPARE(readFile(path), original);
    } else {
        QCOMPARE(result.error, QString());
        QCOMPARE(readFile(path), QByteArray("<HTML>\n<BODY NEW>\nx"));
        QCOMPARE(fileNow, fileWas);
    }
}

void TestTagReplace::diskFull_data()
{
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("one name: new file beside") << false;
    QTest::newRow("hard link: in place, put back") << true;
}

void TestTagReplace::diskFull()
{
    QFETCH(bool, hardLink);
    SmallDisk disk(QStringLiteral("64k"));
    if (disk.path().isEmpty())
        QSKIP("cannot mount a small tmpfs here (needs root)");
    const QString path = disk.path() + QStringLiteral("/page.html");
    const QString other = disk.path() + QStringLiteral("/other.html");
    const QByteArray original = pageOfLines(40 * 1024);
    QVERIFY(writeFile(path, original));
    if (hardLink)
        QCOMPARE(link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const QStringList names = entries(disk.path());
    // A tag of 30 KiB: the new page needs more room than is left.
    const ApplyResult result = html::applyBodyTag(path, "<BODY " + QByteArray(30 * 1024, 'x') + ">");
    QCOMPARE(result.outcome, Outcome::Failed);
    QCOMPARE(result.error, QStringLiteral("No space left on device"));
    QVERIFY(readFile(path) == original);
    if (hardLink)
        QVERIFY(readFile(other) == original);
    QCOMPARE(entries(disk.path()), names);
}

void TestTagReplace::fileSizeLimit_data()
{
    diskFull_data();
}

void TestTagReplace::fileSizeLimit()
{
    // A writer that fails part way: the process may write files of 16 KiB at most.
    QFETCH(bool, hardLink);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QString other = dir.filePath(QStringLiteral("other.html"));
    const QByteArray original = pageOfLines(40 * 1024);
    QVERIFY(writeFile(path, original));
    if (hardLink)
        QCOMPARE(link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const QStringList names = entries(dir.path());
    rlimit was {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &was), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = was;
    small.rlim_cur = 16 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ApplyResult result = html::applyBodyTag(path, Tag);
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(result.outcome, Outcome::Failed);
    QVERIFY2(result.error.contains(QStringLiteral("File too large")), qPrintable(result.error));
    QVERIFY(readFile(path) == original);
    if (hardLink)
        QVERIFY(readFile(other) == original);
    QCOMPARE(entries(dir.path()), names);
}

void TestTagReplace::failingWriterReportsError()
{
    QByteArray input("a\n<BODY>\n" + QByteArray(3 * 1024 * 1024, 'z') + "\n");
    QBuffer buffer(&input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const auto tag = html::findBodyTag(buffer, nullptr);
    QVERIFY(tag);
    FullDevice full(1024 * 1024);
    QCOMPARE(html::rewritePage(buffer, full, *tag, Tag), QStringLiteral("No space left on device"));
}

void TestTagReplace::twoPhases_data()
{
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("new file beside") << false;
    QTest::newRow("in place behind a safety copy") << true;
}

void TestTagReplace::twoPhases()
{
    QFETCH(bool, hardLink);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QByteArray original = pageOfLines(3 * 1024 * 1024);
    const QByteArray expected = QByteArray(original).replace("<BODY BGCOLOR=old>", Tag);
    QVERIFY(writeFile(path, original));
    if (hardLink)
        QCOMPARE(link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath(QStringLiteral("other.html"))).constData()), 0);
    const QStringList names = entries(dir.path());

    {
        // Prepared, then dropped: nothing changes and nothing stays.
        PageRewrite page = PageRewrite::prepare(path, Tag);
        QCOMPARE(page.outcome(), Outcome::Replaced);
        QCOMPARE(page.oldTag(), QByteArray("<BODY BGCOLOR=old>"));
        QVERIFY(readFile(path) == original);
        const QStringList during = entries(dir.path());
        // The new file beside has no name at all where the file system allows.
        QVERIFY(during.size() <= names.size() + (hardLink ? 0 : 1));
        for (const QString &name : during)
            QVERIFY2(names.contains(name) || name.size() <= 16, qPrintable(name)); // a short temporary name
        QCOMPARE(entries(safewrite::safetyFolder()).size(), hardLink ? 1 : 0);
    }
    QCOMPARE(entries(dir.path()), names);
    QCOMPARE(entries(safewrite::safetyFolder()), QStringList());

    // Cancelled part way.
    qint64 seen = 0;
    PageRewrite cancelled = PageRewrite::prepare(path, Tag, [&seen](qint64 done) {
        seen = done;
        return done < 1024 * 1024;
    });
    QCOMPARE(cancelled.outcome(), Outcome::Failed);
    QVERIFY(cancelled.cancelled());
    QVERIFY(seen >= 1024 * 1024);
    QVERIFY(readFile(path) == original);
    QCOMPARE(entries(dir.path()), names);

    PageRewrite page = PageRewrite::prepare(path, Tag);
    QVERIFY(page.flush());
    QVERIFY(readFile(path) == original);
    const ApplyResult result = page.commit();
    QCOMPARE(result.error, QString());
    QCOMPARE(result.outcome, Outcome::Replaced);
    QVERIFY(readFile(path) == expected);
    if (hardLink)
        QVERIFY(readFile(dir.filePath(QStringLiteral("other.html"))) == expected);
    QCOMPARE(entries(dir.path()), names);
}

void TestTagReplace::previewCopy_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("tag replaced") << QByteArray("a\n<body x=1>b\nc") << QByteArray("a\n<BODY NEW x=1>\nb\nc") << Outcome::Replaced;
    QTest::newRow("no tag: the page as it is") << QByteArray("a\n<!-- <body> -->") << QByteArray("a\n<!-- <body> -->")
                                               << Outcome::NotFound;
}

void TestTagReplace::previewCopy()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QFETCH(Outcome, outcome);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("page.html"));
    const QString preview = dir.filePath(QStringLiteral("preview.html"));
    QVERIFY(writeFile(source, input));
    QVERIFY(writeFile(preview, "an older, longer preview page"));
    const ApplyResult result = html::applyBodyTagToCopy(source, preview, Tag);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(readFile(preview), output);
    QCOMPARE(readFile(source), input);
    QCOMPARE(html::applyBodyTagToCopy(dir.filePath(QStringLiteral("missing.html")), preview, Tag).error,
             QStringLiteral("No such file or directory"));
}

void TestTagReplace::tagTextForAnyEncoding()
{
    QCOMPARE(html::asciiWithReferences(QStringLiteral("<BODY BACKGROUND=\"\u00e9\u6771\U0001F600.gif\" >")),
             QByteArray("<BODY BACKGROUND=\"&#233;&#26481;&#128512;.gif\" >"));
}

QTEST_GUILESS_MAIN(TestTagReplace)
void TestTagReplace::utf16Pages_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("big-endian") << QByteArray("\xFE\xFF\0<\0b\0o\0d\0y\0>", 12);
    QTest::newRow("little-endian") << QByteArray("\xFF\xFE<\0b\0o\0d\0y\0>\0", 12);
    QTest::newRow("with a UTF-8 tag after the mark") << QByteArray("\xFF\xFE<body>");
}

void TestTagReplace::utf16Pages()
{
    // Read as bytes such a page may seem to hold a tag; it is said why it is left alone.
    QFETCH(QByteArray, input);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(path, input));
    const ApplyResult result = html::applyBodyTag(path, Tag);
    QCOMPARE(result.outcome, Outcome::NotFound);
    QCOMPARE(result.error, QStringLiteral("UTF-16 page: not changed"));
    QCOMPARE(readFile(path), input);
    QCOMPARE(batch::surveyPage(path, QString(), false, Tag).skipReason, QStringLiteral("UTF-16 page: not changed"));
    html::BodyTagScanner bytewise;
    for (char c : input)
        bytewise.feed(&c, 1);
    bytewise.finish();
    QVERIFY(bytewise.utf16());
    QVERIFY(!bytewise.location());
    QVERIFY(!reference::findBodyTag(input));
}

void TestTagReplace::reviewShowsNewTag()
{
    // What the review of a batch shows is what the page will get: its other attributes too.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(path, "<html>\n<body class=\"home\"\n bgcolor=red onload=\"init()\">\nx\n"));
    const batch::PagePlan plan = batch::surveyPage(path, QString(), false, DefaultTag);
    QVERIFY(plan.ready());
    QCOMPARE(plan.oldTag, QStringLiteral("<body class=\"home\" bgcolor=red onload=\"init()\">"));
    QCOMPARE(plan.newTag, QString::fromLatin1(Built + " class=\"home\" onload=\"init()\" >"));
    QCOMPARE(html::applyBodyTag(path, DefaultTag).outcome, Outcome::Replaced);
    QCOMPARE(readFile(path).split('\n').at(1), plan.newTag.toLatin1());
}

#include "tst_tagreplace.moc"
