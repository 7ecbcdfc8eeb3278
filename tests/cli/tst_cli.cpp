#include "cli/cli.h"
#include "files.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Files = QMap<QString, QByteArray>;

const QByteArray Page("<html>\r\n<body bgcolor=red>\r\nhello\r\n</body>\r\n");
const QByteArray DefaultTag(R"(<BODY BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >)");

QByteArray pageWith(const QByteArray &tag)
{
    return "<html>\r\n" + tag + "\r\n" + "hello\r\n</body>\r\n";
}

// The site every row starts from: pages, one with colours and a picture of its own, a page
// without a tag, a text file and a link loop.
const Files Site{
    {"a.html", Page},
    {"own.html", "<html>\n<body text=navy background=\"sky.gif\" bgcolor=\"#ffe\">\nhi\n"},
    {"kept.html", "<body class=\"home\" bgcolor=red onload=\"init()\">\n"},
    {"notes.txt", "not a page"},
    {"sub/b.HTM", Page},
    {"sub/none.html", "no tag here"},
};

Files filesUnder(const QString &root)
{
    Files files;
    const QDir dir(root);
    std::function<void(const QString &)> walk = [&](const QString &folder) {
        for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (entry.isSymLink())
                files.insert(dir.relativeFilePath(entry.filePath()), "-> " + entry.symLinkTarget().toUtf8());
            else if (entry.isDir())
                walk(entry.filePath());
            else
                files.insert(dir.relativeFilePath(entry.filePath()), readFile(entry.filePath()));
        }
    };
    walk(root);
    return files;
}

// The cache folder of every run here, for the undo records: none of the user's.
QString cacheHome;

struct Run
{
    int status = -1;
    QByteArray out;
    QString error;
};

// The program as a script calls it, without a display; input goes to its standard input.
Run tintwright(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    // A command must not need a display: with one asked for and none there, a window would abort.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_CACHE_HOME", cacheHome);
    process.setProcessEnvironment(environment);
    process.start(TINTWRIGHT_BINARY, arguments);
    process.write(input);
    process.closeWriteChannel();
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.error = QString::fromUtf8(process.readAllStandardError());
    return run;
}

bool writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

QByteArray readRaw(const QByteArray &path)
{
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return "(unreadable)";
    return file.readAll();
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowOrCommand_data();
    void windowOrCommand();
    void run_data();
    void run();
    void jsonShapes();
    void checkJson();
    void standardInput();
    void closedPipeStopsBetweenPages();
    void fullOutputIsAFailure();
    void namesAreBytes();
    void checkWithBackgroundPicture();
    void undoLeavesPagesChangedSince();
    void numberedBackupsTwice();

private:
    QTemporaryDir cache_;
};

void TestCli::initTestCase()
{
    QVERIFY(cache_.isValid());
    cacheHome = cache_.path();
    qputenv("XDG_CACHE_HOME", cacheHome.toUtf8());
}

void TestCli::windowOrCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("command");
    QTest::newRow("nothing") << QStringList{} << false;
    QTest::newRow("Qt option with its value") << QStringList{"-platform", "offscreen"} << false;
    QTest::newRow("Qt options, = form and alone") << QStringList{"--style=fusion", "-reverse"} << false;
    QTest::newRow("Qt option, then a command") << QStringList{"-style", "fusion", "apply", "x"} << true;
    QTest::newRow("command") << QStringList{"check"} << true;
    QTest::newRow("help") << QStringList{"--help"} << true;
    QTest::newRow("short version") << QStringList{"-V"} << true;
    QTest::newRow("a page to open goes to the window") << QStringList{"page.html"} << false;
    QTest::newRow("an option that is not Qt's is a usage error") << QStringList{"--frob"} << true;
}

void TestCli::windowOrCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, command);
    arguments.prepend("tintwright");
    QCOMPARE(cli::wantsCommand(arguments), command);
}

void TestCli::run_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("firstErrorLine");
    QTest::addColumn<Files>("changed"); // files that differ from the site afterwards

    auto tag = [](const char *bgcolor, const char *text, const char *link, const char *image = nullptr) {
        QByteArray t = "<BODY ";
        if (image)
            t += "BACKGROUND=\"" + QByteArray(image) + "\" ";
        return t + "BGCOLOR=\"" + bgcolor + "\" TEXT=\"" + text + "\" LINK=\"" + link
               + R"(" ALINK="#FF0000" VLINK="#0000FF" >)";
    };
    const QByteArray ownPageStart = "<html>\n";
    const QByteArray ownPageEnd = "\nhi\n";

    QTest::newRow("one colour: each page keeps the rest, its picture too")
        << QStringList{"apply", "--link", "lime", "{}/a.html", "{}/own.html"} << 0
        << "changed: {}/a.html\nchanged: {}/own.html\n" << ""
        << Files{{"a.html", pageWith(tag("#FF0000", "#000000", "#00FF00"))},
                 {"own.html", ownPageStart + tag("#FFFFEE", "#000080", "#00FF00", "sky.gif") + ownPageEnd}};
    QTest::newRow("--all sets the whole tag")
        << QStringList{"apply", "--all", "--link", "rgb(0 0 128)", "{}/own.html"} << 0 << "changed: {}/own.html\n" << ""
        << Files{{"own.html", ownPageStart + tag("#FFFFFF", "#000000", "#000080") + ownPageEnd}};
    QTest::newRow("--from gives all five and the picture, an option over them")
        << QStringList{"apply", "--from", "{}/own.html", "--link", "hsl(120 100% 25%)", "{}/a.html"} << 0
        << "changed: {}/a.html\n" << ""
        << Files{{"a.html", pageWith(tag("#FFFFEE", "#000080", "#008000", "sky.gif"))}};
    QTest::newRow("a picture alone")
        << QStringList{"apply", "--background=stars.gif", "{}/a.html"} << 0 << "changed: {}/a.html\n" << ""
        << Files{{"a.html", pageWith(tag("#FF0000", "#000000", "#FF00FF", "stars.gif"))}};
    QTest::newRow("folder, link loop, a page without a tag, quiet")
        << QStringList{"apply", "-q", "--text", "#123456", "{}/sub"} << 1
        << "skipped: {}/sub/none.html: no BODY tag\n" << ""
        << Files{{"sub/b.HTM", pageWith(tag("#FF0000", "#123456", "#FF00FF"))}};
    QTest::newRow("dry run shows old and new tags, changes nothing")
        << QStringList{"apply", "-n", "--text", "#abc", "{}/a.html", "{}/sub/none.html"} << 1
        << "would change: {}/a.html\n  old: <body bgcolor=red>\n  new: " + QString(tag("#FF0000", "#AABBCC", "#FF00FF"))
               + "\nskipped: {}/sub/none.html: no BODY tag\n"
        << "" << Files{};
    QTest::newRow("the page's other attributes stay, and the dry run shows them")
        << QStringList{"apply", "-n", "--all", "--text", "black", "{}/kept.html"} << 0
        << "would change: {}/kept.html\n  old: <body class=\"home\" bgcolor=red onload=\"init()\">\n  new: "
               + QString(DefaultTag).chopped(1) + "class=\"home\" onload=\"init()\" >\n"
        << "" << Files{};
    QTest::newRow("the page's other attributes stay")
        << QStringList{"apply", "--all", "--text", "black", "{}/kept.html"} << 0 << "changed: {}/kept.html\n" << ""
        << Files{{"kept.html", DefaultTag.chopped(1) + "class=\"home\" onload=\"init()\" >\n"}};
    QTest::newRow("missing page, the others done")
        << QStringList{"apply", "--text", "black", "{}/missing.html", "{}/a.html"} << 1
        << "skipped: {}/missing.html: No such file or folder\nchanged: {}/a.html\n" << ""
        << Files{{"a.html", pageWith(tag("#FF0000", "#000000", "#FF00FF"))}};
    QTest::newRow("read a page's tag")
        << QStringList{"read", "{}/own.html"} << 0
        << "<BODY BACKGROUND=\"sky.gif\" BGCOLOR=\"#FFFFEE\" TEXT=\"#000080\" LINK=\"#FF00FF\" ALINK=\"#FF0000\" VLINK=\"#0000FF\" >\n"
        << "" << Files{};
    QTest::newRow("read a folder: each page named, one without a tag")
        << QStringList{"read", "{}/sub"} << 1
        << "{}/sub/b.HTM: <BODY BGCOLOR=\"#FF0000\" TEXT=\"#000000\" LINK=\"#FF00FF\" ALINK=\"#FF0000\" VLINK=\"#0000FF\" >\n"
        << "tintwright: read: {}/sub/none.html: <BODY> Not Found" << Files{};
    QTest::newRow("read a page's CSS")
        << QStringList{"read", "--css", "{}/a.html"} << 0
        << "body { color: #000000; background-color: #FF0000; }\na:link { color: #FF00FF; }\n"
           "a:visited { color: #0000FF; }\na:active { color: #FF0000; }\n" << "" << Files{};
    // Links against the text need 3:1 at every mark, so the marks agree with the status.
    QTest::newRow("check colours that pass")
        << QStringList{"check", "--link", "#C00000", "--alink", "#C00000", "--vlink", "#C00000"} << 0
        << QString("Pair\tRatio\tAA\tAA large\tAAA\tAAA large\tAPCA Lc\tAPCA reading\n"
           "Text on background\t21.00:1\tpass\tpass\tpass\tpass\t106.0\tbody text\n"
           "Link on background\t6.47:1\tpass\tpass\tfail\tpass\t79.3\tbody text\n"
           "Active link on background\t6.47:1\tpass\tpass\tfail\tpass\t79.3\tbody text\n"
           "Visited link on background\t6.47:1\tpass\tpass\tfail\tpass\t79.3\tbody text\n"
           "Link against text\t3.24:1\tpass\tpass\tpass\tpass\t-22.5\tfails\n"
           "Visited link against text\t3.24:1\tpass\tpass\tpass\tpass\t-22.5\tfails\n") << "" << Files{};
    QTest::newRow("check at AAA fails what passes AA")
        << QStringList{"check", "-q", "--aaa", "--link", "#C00000", "--alink", "#C00000", "--vlink", "#C00000"} << 3
        << QString("Pair\tRatio\tAA\tAA large\tAAA\tAAA large\tAPCA Lc\tAPCA reading\n"
           "Text on background\t21.00:1\tpass\tpass\tpass\tpass\t106.0\tbody text\n"
           "Link on background\t6.47:1\tpass\tpass\tfail\tpass\t79.3\tbody text\n"
           "Active link on background\t6.47:1\tpass\tpass\tfail\tpass\t79.3\tbody text\n"
           "Visited link on background\t6.47:1\tpass\tpass\tfail\tpass\t79.3\tbody text\n"
           "Link against text\t3.24:1\tpass\tpass\tpass\tpass\t-22.5\tfails\n"
           "Visited link against text\t3.24:1\tpass\tpass\tpass\tpass\t-22.5\tfails\n") << "" << Files{};
    QTest::newRow("check pages quietly: only the failing one, status 3")
        << QStringList{"check", "-q", "--bgcolor", "white", "--link", "#C00000", "--alink", "#C00000", "--vlink",
                       "#C00000", "{}/own.html", "{}/a.html"}
        << 3 << QString("{}/own.html:\n"
           "Pair\tRatio\tAA\tAA large\tAAA\tAAA large\tAPCA Lc\tAPCA reading\n"
           "Text on background\t16.00:1\tpass\tpass\tpass\tpass\t100.9\tbody text\n"
           "Link on background\t6.47:1\tpass\tpass\tfail\tpass\t79.3\tbody text\n"
           "Active link on background\t6.47:1\tpass\tpass\tfail\tpass\t79.3\tbody text\n"
           "Visited link on background\t6.47:1\tpass\tpass\tfail\tpass\t79.3\tbody text\n"
           "Link against text\t2.47:1\tfail\tfail\tfail\tfail\t-18.5\tfails\n"
           "Visited link against text\t2.47:1\tfail\tfail\tfail\tfail\t-18.5\tfails\n") << "tintwright: check: {}/own.html: background picture not found: sky.gif" << Files{};
    QTest::newRow("version") << QStringList{"-V"} << 0 << "tintwright 2.0.1\n" << "" << Files{};

    // Usage errors: one line and where to look, status 2, nothing written.
    QTest::newRow("typo in a colour name")
        << QStringList{"apply", "--bgcolor", "whtie", "{}"} << 2 << ""
        << "tintwright: apply: --bgcolor: \"whtie\" is not a colour name; did you mean white?" << Files{};
    QTest::newRow("no colour near")
        << QStringList{"apply", "--bgcolor", "nosuchcolour", "{}"} << 2 << ""
        << "tintwright: apply: --bgcolor: \"nosuchcolour\" is not a colour name" << Files{};
    QTest::newRow("five hex digits") << QStringList{"apply", "--text=#FFFFF", "{}"} << 2 << ""
                                     << "tintwright: apply: --text: \"#FFFFF\" has 5 hexadecimal digits; give 3 or 6" << Files{};
    QTest::newRow("alpha") << QStringList{"apply", "--link", "#ff000080", "{}"} << 2 << ""
                           << "tintwright: apply: --link: \"#ff000080\" has an alpha channel; BODY colours are opaque" << Files{};
    QTest::newRow("transparent") << QStringList{"check", "--vlink", "transparent"} << 2 << ""
                                 << "tintwright: check: --vlink: \"transparent\" is transparent; BODY colours are opaque" << Files{};
    QTest::newRow("empty colour") << QStringList{"check", "--alink="} << 2 << ""
                                  << "tintwright: check: --alink: \"\" is empty" << Files{};
    QTest::newRow("colour without a value") << QStringList{"apply", "{}", "--link"} << 2 << ""
                                            << "tintwright: apply: Missing value after '--link'." << Files{};
    QTest::newRow("nothing to set") << QStringList{"apply", "{}"} << 2 << ""
                                    << "tintwright: apply: nothing to set; name a colour, --background, --all or --from" << Files{};
    QTest::newRow("no path") << QStringList{"apply", "--dry-run", "--text", "red"} << 2 << ""
                             << "tintwright: apply: no page or folder given" << Files{};
    QTest::newRow("unknown option") << QStringList{"apply", "--force", "{}"} << 2 << ""
                                    << "tintwright: apply: Unknown option 'force'." << Files{};
    QTest::newRow("backup word") << QStringList{"apply", "--backup=sometimes", "--text", "red", "{}"} << 2 << ""
                                 << "tintwright: apply: --backup: \"sometimes\" is not none, off, numbered, t, existing, nil, simple or never"
                                 << Files{};
    QTest::newRow("read without a page") << QStringList{"read", "--css"} << 2 << ""
                                         << "tintwright: read: no page or folder given" << Files{};
    QTest::newRow("unknown command") << QStringList{"--paint", "{}"} << 2 << ""
                                     << "tintwright: unknown option --paint" << Files{};
}

void TestCli::run()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, firstErrorLine);
    QFETCH(Files, changed);

    QTemporaryDir dir;
    for (auto it = Site.begin(); it != Site.end(); ++it) {
        QDir().mkpath(QFileInfo(dir.filePath(it.key())).absolutePath());
        QVERIFY(writeFile(dir.filePath(it.key()), it.value()));
    }
    QVERIFY(QFile::link(dir.path(), dir.filePath("sub/loop")));
    Files expected = filesUnder(dir.path());
    for (auto it = changed.begin(); it != changed.end(); ++it)
        expected.insert(it.key(), it.value());

    for (QString &argument : arguments)
        argument.replace("{}", dir.path());
    const Run result = tintwright(arguments);
    QCOMPARE(QString::fromUtf8(result.out), QString(out).replace("{}", dir.path()));
    QCOMPARE(result.error.section('\n', 0, 0), QString(firstErrorLine).replace("{}", dir.path()));
    if (status == 2)
        QCOMPARE(result.error.section('\n', 1), QString("Try 'tintwright --help'\n"));
    QCOMPARE(result.status, status);
    QCOMPARE(filesUnder(dir.path()), expected);
}

// Every command's output in JSON reads back with the fields a script needs.
void TestCli::jsonShapes()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a.html"), Page));
    QVERIFY(writeFile(dir.filePath("none.html"), "no tag"));

    Run run = tintwright({"apply", "-n", "--json", "--vlink", "teal", dir.path()});
    QCOMPARE(run.status, 1);
    QJsonArray pages = QJsonDocument::fromJson(run.out).array();
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages[0].toObject()["path"].toString(), dir.filePath("a.html"));
    QCOMPARE(pages[0].toObject()["status"].toString(), QString("would change"));
    QCOMPARE(pages[0].toObject()["old_tag"].toString(), QString("<body bgcolor=red>"));
    QCOMPARE(pages[0].toObject()["new_tag"].toString(),
             QString(R"(<BODY BGCOLOR="#FF0000" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#008080" >)"));
    QCOMPARE(pages[1].toObject()["status"].toString(), QString("skipped"));
    QCOMPARE(pages[1].toObject()["reason"].toString(), QString("no BODY tag"));
    QCOMPARE(readFile(dir.filePath("a.html")), Page);

    run = tintwright({"apply", "--json", "--vlink", "teal", dir.filePath("a.html")});
    QCOMPARE(run.status, 0);
    pages = QJsonDocument::fromJson(run.out).array();
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages[0].toObject()["status"].toString(), QString("changed"));

    run = tintwright({"read", "--json", dir.path()});
    QCOMPARE(run.status, 1);
    pages = QJsonDocument::fromJson(run.out).array();
    QCOMPARE(pages.size(), 1);
    const QJsonObject colours = pages[0].toObject()["colours"].toObject();
    QCOMPARE(colours["bgcolor"].toString(), QString("#FF0000"));
    QCOMPARE(colours["vlink"].toString(), QString("#008080"));
    QVERIFY(pages[0].toObject()["background"].isNull());
    QVERIFY(pages[0].toObject()["tag"].toString().startsWith("<BODY BGCOLOR=\"#FF0000\""));
}

// One object per page; each row's marks follow its own requirement and agree with the status.
void TestCli::checkJson()
{
    const Run run = tintwright({"check", "--json", "--text", "#777777"});
    QCOMPARE(run.status, 3);
    const QJsonArray pages = QJsonDocument::fromJson(run.out).array();
    QCOMPARE(pages.size(), 1);
    const QJsonObject page = pages[0].toObject();
    QVERIFY(page["path"].isNull());
    QCOMPARE(page["pass"].toBool(), false);
    QCOMPARE(page["level"].toString(), QString("AA"));
    QCOMPARE(page["colours"]["text"].toString(), QString("#777777"));
    const QJsonArray rows = page["rows"].toArray();
    QCOMPARE(rows.size(), 6);
    const QJsonObject text = rows[0].toObject();
    QCOMPARE(text["pair"].toString(), QString("Text on background"));
    QCOMPARE(text["foreground"].toString(), QString("#777777"));
    QVERIFY(qAbs(text["ratio"].toDouble() - 4.47809) < 0.00001);
    QCOMPARE(text["required"]["aa"].toDouble(), 4.5);
    QCOMPARE(text["required"]["aaa"].toDouble(), 7.0);
    QCOMPARE(text["aa"].toBool(), false);
    QCOMPARE(text["aa_large"].toBool(), true);
    QCOMPARE(text["pass"].toBool(), false);
    QVERIFY(text["apca"].toDouble() > 70 && text["apca"].toDouble() < 72);
    const QJsonObject linkText = rows[4].toObject();
    QCOMPARE(linkText["pair"].toString(), QString("Link against text"));
    QCOMPARE(linkText["required"]["aa"].toDouble(), 3.0);
    QCOMPARE(linkText["required"]["aaa"].toDouble(), 3.0);
    for (const QJsonValue &row : rows)
        QCOMPARE(row["pass"].toBool(), row["aa"].toBool());
}

// "-" is a page read from standard input, named "-".
void TestCli::standardInput()
{
    const QByteArray page = "<body bgcolor=navy text=white link=yellow alink=yellow vlink=yellow>";
    Run run = tintwright({"read", "-"}, page);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray(R"(<BODY BGCOLOR="#000080" TEXT="#FFFFFF" LINK="#FFFF00" ALINK="#FFFF00" VLINK="#FFFF00" >)"
                                 "\n"));
    run = tintwright({"check", "--json", "-"}, page);
    QCOMPARE(run.status, 3); // yellow against white text is 1.07:1
    QCOMPARE(QJsonDocument::fromJson(run.out).array()[0].toObject()["path"].toString(), QString("-"));
    run = tintwright({"check", "-"}, "no tag");
    QCOMPARE(run.status, 1);
    QCOMPARE(run.error, QString("tintwright: check: -: <BODY> Not Found\n"));
}

// A reader that goes away after the first line stops the run between pages: no temporary
// file, every page wholly old or wholly new, status 4 and a word on standard error.
void TestCli::closedPipeStopsBetweenPages()
{
    QTemporaryDir dir;
    const int pages = 3000;
    for (int i = 0; i < pages; ++i)
        QVERIFY(writeFile(dir.filePath(QString("p%1.html").arg(i, 4, 10, QChar('0'))), Page));
    QProcess shell;
    shell.start("bash", {"-c", QString("'%1' apply --link teal '%2' | head -n 1; echo \"status ${PIPESTATUS[0]}\" >&2")
                                   .arg(TINTWRIGHT_BINARY, dir.path())});
    QVERIFY(shell.waitForFinished(120000));
    const QString out = QString::fromUtf8(shell.readAllStandardOutput());
    const QString error = QString::fromUtf8(shell.readAllStandardError());
    QCOMPARE(out.count('\n'), 1);
    QVERIFY2(error.endsWith("status 4\n"), qPrintable(error));
    QVERIFY2(error.contains("stopped before the end"), qPrintable(error));

    const QByteArray changed = pageWith(R"(<BODY BGCOLOR="#FF0000" TEXT="#000000" LINK="#008080" ALINK="#FF0000" VLINK="#0000FF" >)");
    int newPages = 0;
    const QStringList names = entries(dir.path());
    QCOMPARE(names.size(), pages);
    for (const QString &name : names) {
        QVERIFY2(name.endsWith(".html"), qPrintable(name));
        const QByteArray bytes = readFile(dir.filePath(name));
        QVERIFY2(bytes == Page || bytes == changed, qPrintable(name));
        newPages += bytes == changed;
    }
    QVERIFY2(newPages < pages, "the run did not stop");
}

// A write error on standard output is a failure, not success.
void TestCli::fullOutputIsAFailure()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a.html"), Page));
    QProcess process;
    process.setStandardOutputFile("/dev/full");
    process.start(TINTWRIGHT_BINARY, {"read", "--css", dir.filePath("a.html")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 4);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QString("tintwright: read: standard output: No space left on device\n"));
}

// A Latin-1 name and a newline in a name: found, changed and reported, escaped for people and
// byte for byte in JSON (Python, which nobody here wrote, turns the JSON back into the bytes).
void TestCli::namesAreBytes()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray latin1 = folder + "/caf\xe9.html";
    const QByteArray newline = folder + "/two\nlines.html";
    // Qt cannot name them to remove them with the folder.
    struct Remove
    {
        QByteArrayList names;
        ~Remove()
        {
            for (const QByteArray &name : names)
                ::unlink(name.constData());
        }
    } remove{{latin1, newline}};
    QVERIFY(writeRaw(latin1, Page));
    QVERIFY(writeRaw(newline, Page));

    // The names go to the program as bytes through the shell's printf.
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    shell.start("bash", {"-c", QString("exec '%1' read --json \"$(printf 'caf\\351.html')\" \"$(printf 'two\\nlines.html')\"")
                                   .arg(TINTWRIGHT_BINARY)});
    QVERIFY(shell.waitForFinished(30000));
    Run run{shell.exitCode(), shell.readAllStandardOutput(), QString::fromUtf8(shell.readAllStandardError())};
    QCOMPARE(run.status, 0);
    QProcess python;
    python.start("python3", {"-c", "import json, os, sys\n"
                                   "for page in json.load(sys.stdin):\n"
                                   "    sys.stdout.buffer.write(os.fsencode(page['path']) + b'|')\n"});
    python.write(run.out);
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.readAllStandardOutput(), QByteArray("caf\xe9.html|two\nlines.html|"));

    run = tintwright({"apply", "--text", "navy", dir.path()});
    const QByteArray changed = pageWith(R"(<BODY BGCOLOR="#FF0000" TEXT="#000080" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >)");
    QCOMPARE(readRaw(newline), changed);
    QCOMPARE(QString::fromUtf8(run.out),
             QString("changed: %1/caf\\xE9.html\nchanged: %1/two\\nlines.html\n").arg(dir.path()));
    QCOMPARE(run.status, 0);
    QCOMPARE(readRaw(latin1), changed);
}

// Black text on white over a #202020 picture (drawn by ImageMagick) is judged by the picture:
// the WCAG figure of black on #202020, as the Readability window shows it, fails, and so does
// the run; the picture is looked for beside the page, wherever the run starts.
void TestCli::checkWithBackgroundPicture()
{
    QTemporaryDir dir;
    QProcess convert;
    convert.start("convert", {"-size", "16x16", "xc:#202020", dir.filePath("dark.gif")});
    QVERIFY(convert.waitForFinished(30000));
    QCOMPARE(convert.exitCode(), 0);
    QVERIFY(writeFile(dir.filePath("p.html"), "<body background=\"dark.gif\" text=black bgcolor=white>"));

    const Run run = tintwright({"check", "--json", dir.filePath("p.html")});
    QCOMPARE(run.status, 3);
    const QJsonObject page = QJsonDocument::fromJson(run.out).array()[0].toObject();
    QCOMPARE(page["picture"].toString(), dir.filePath("dark.gif"));
    QCOMPARE(page["pass"].toBool(), false);
    const QJsonObject text = page["rows"].toArray()[0].toObject();
    const double channel = std::pow((0x20 / 255.0 + 0.055) / 1.055, 2.4); // WCAG's relative luminance
    const double expected = (channel + 0.05) / 0.05;
    QVERIFY2(qAbs(text["picture_95"].toDouble() - expected) < 1e-6, qPrintable(QString::number(expected)));
    QVERIFY(qAbs(text["picture_worst"].toDouble() - expected) < 1e-6);
    QCOMPARE(text["ratio"].toDouble(), 21.0);
    QCOMPARE(text["aa"].toBool(), false);
    QCOMPARE(text["pass"].toBool(), false);
    QVERIFY(!page["rows"].toArray()[4].toObject().contains("picture_95")); // against the text: no picture

    const Run plain = tintwright({"check", dir.filePath("p.html")});
    QCOMPARE(plain.status, 3);
    QVERIFY2(plain.out.contains("Text on background\t21.00:1\tfail\tfail\tfail\tfail\t106.0\tbody text\t1.28:1\t1.28:1\n"),
             plain.out.constData());
}

// Undo puts back the pages of the last apply that nobody changed since, and names the others.
void TestCli::undoLeavesPagesChangedSince()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a.html"), Page));
    QVERIFY(writeFile(dir.filePath("b.html"), Page));
    Run run = tintwright({"apply", "-q", "--link", "navy", dir.path()});
    QCOMPARE(run.status, 0);
    const QByteArray navy = pageWith(R"(<BODY BGCOLOR="#FF0000" TEXT="#000000" LINK="#000080" ALINK="#FF0000" VLINK="#0000FF" >)");
    QCOMPARE(readFile(dir.filePath("a.html")), navy);
    const QByteArray edited = navy + "<p>added by hand</p>\r\n";
    QVERIFY(writeFile(dir.filePath("b.html"), edited));

    run = tintwright({"undo", "-n"});
    QCOMPARE(run.status, 0);
    QCOMPARE(QString::fromUtf8(run.out), QString("would restore: %1/a.html\nwould restore: %1/b.html\n").arg(dir.path()));
    run = tintwright({"undo"});
    QCOMPARE(run.status, 1);
    QCOMPARE(QString::fromUtf8(run.out),
             QString("restored: %1/a.html\nleft: %1/b.html: changed since the Apply\n").arg(dir.path()));
    QCOMPARE(readFile(dir.filePath("a.html")), Page);
    QCOMPARE(readFile(dir.filePath("b.html")), edited);
    QCOMPARE(entries(dir.path()), QStringList({"a.html", "b.html"}));
}

// GNU's numbered backups: each run keeps the page as it was in the next free name.
void TestCli::numberedBackupsTwice()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a.html"), Page));
    QCOMPARE(tintwright({"apply", "--backup=numbered", "--link", "navy", dir.filePath("a.html")}).status, 0);
    const Run second = tintwright({"apply", "--backup=numbered", "--link", "teal", dir.filePath("a.html")});
    QCOMPARE(second.status, 0);
    QCOMPARE(QString::fromUtf8(second.out), QString("changed: %1\n").arg(dir.filePath("a.html")));
    QCOMPARE(entries(dir.path()), QStringList({"a.html", "a.html.~1~", "a.html.~2~"}));
    QCOMPARE(readFile(dir.filePath("a.html.~1~")), Page);
    QCOMPARE(readFile(dir.filePath("a.html.~2~")),
             pageWith(R"(<BODY BGCOLOR="#FF0000" TEXT="#000000" LINK="#000080" ALINK="#FF0000" VLINK="#0000FF" >)"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
