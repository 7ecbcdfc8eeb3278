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

namespace {

using Files = QMap<QString, QByteArray>;

const QByteArray Page("<html>\r\n<body bgcolor=red>\r\nhello\r\n</body>\r\n");
const QByteArray DefaultTag(R"(<BODY BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >)");

QByteArray pageWith(const QByteArray &tag)
{
    return "<html>\r\n" + tag + "\r\n" + "hello\r\n</body>\r\n";
}

// The site every row starts from: pages, a page without a tag, a text file and a link loop.
const Files Site{
    {"a.html", Page},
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

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void windowOrCommand_data();
    void windowOrCommand();
    void run_data();
    void run();
    void checkJson();
};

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
    QTest::newRow("a word that is no command gets the usage") << QStringList{"page.html"} << true;
    QTest::newRow("an option that is not Qt's gets the usage") << QStringList{"--frob"} << true;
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

    const QByteArray newTag(R"(<BODY BGCOLOR="#FFFFFF" TEXT="#123456" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >)");
    QTest::newRow("folder, link loop and a page without a tag")
        << QStringList{"apply", "--text", "#123456", "{}"} << 1
        << "changed: {}/a.html\nchanged: {}/sub/b.HTM\nskipped: {}/sub/none.html: no BODY tag\n" << ""
        << Files{{"a.html", pageWith(newTag)}, {"sub/b.HTM", pageWith(newTag)}};
    QTest::newRow("one page, defaults, option=value")
        << QStringList{"apply", "--background=sky.gif", "{}/a.html"} << 0 << "changed: {}/a.html\n" << ""
        << Files{{"a.html", pageWith(R"(<BODY BACKGROUND="sky.gif" BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >)")}};
    QTest::newRow("dry run changes nothing")
        << QStringList{"apply", "--dry-run", "--bgcolor", "#000000", "{}"} << 1
        << "would change: {}/a.html: <body bgcolor=red>\nwould change: {}/sub/b.HTM: <body bgcolor=red>\n"
           "skipped: {}/sub/none.html: no BODY tag\n" << "" << Files{};
    QTest::newRow("backup with its default suffix")
        << QStringList{"apply", "--backup", "{}/a.html"} << 0 << "changed: {}/a.html\n" << ""
        << Files{{"a.html", pageWith(DefaultTag)}, {"a.html~", Page}};
    QTest::newRow("backup with a suffix")
        << QStringList{"apply", "--backup=.orig", "{}/sub/b.HTM"} << 0 << "changed: {}/sub/b.HTM\n" << ""
        << Files{{"sub/b.HTM", pageWith(DefaultTag)}, {"sub/b.HTM.orig", Page}};
    QTest::newRow("missing page, the others done")
        << QStringList{"apply", "{}/missing.html", "{}/a.html"} << 1
        << "skipped: {}/missing.html: No such file or folder\nchanged: {}/a.html\n" << ""
        << Files{{"a.html", pageWith(DefaultTag)}};
    QTest::newRow("a file named is a page whatever its name")
        << QStringList{"apply", "{}/notes.txt"} << 1 << "skipped: {}/notes.txt: no BODY tag\n" << "" << Files{};
    QTest::newRow("colours as a browser reads them")
        << QStringList{"apply", "--bgcolor", "navy", "--text=#abc", "--link", "chucknorris", "{}/a.html"} << 0
        << "changed: {}/a.html\n" << ""
        << Files{{"a.html", pageWith(R"(<BODY BGCOLOR="#000080" TEXT="#AABBCC" LINK="#C00000" ALINK="#FF0000" VLINK="#0000FF" >)")}};
    QTest::newRow("colours from a page, an option over them")
        << QStringList{"apply", "--from", "{}/a.html", "--link", "lime", "{}/sub/b.HTM"} << 0 << "changed: {}/sub/b.HTM\n" << ""
        << Files{{"sub/b.HTM", pageWith(R"(<BODY BGCOLOR="#FF0000" TEXT="#000000" LINK="#00FF00" ALINK="#FF0000" VLINK="#0000FF" >)")}};
    QTest::newRow("colours from a page without any")
        << QStringList{"apply", "--from", "{}/sub/none.html", "{}/a.html"} << 1 << ""
        << "tintwright: apply: {}/sub/none.html: <BODY> Not Found" << Files{};
    QTest::newRow("read a page's tag")
        << QStringList{"read", "{}/a.html"} << 0
        << "<BODY BGCOLOR=\"#FF0000\" TEXT=\"#000000\" LINK=\"#FF00FF\" ALINK=\"#FF0000\" VLINK=\"#0000FF\" >\n" << "" << Files{};
    QTest::newRow("read a page's CSS")
        << QStringList{"read", "--css", "{}/a.html"} << 0
        << "body { color: #000000; background-color: #FF0000; }\na:link { color: #FF00FF; }\n"
           "a:visited { color: #0000FF; }\na:active { color: #FF0000; }\n" << "" << Files{};
    QTest::newRow("read a page without a tag")
        << QStringList{"read", "{}/sub/none.html"} << 1 << "" << "tintwright: read: {}/sub/none.html: <BODY> Not Found" << Files{};
    // Links told from text need 3:1 against it; the AA mark is the normal-text figure.
    QTest::newRow("check colours that pass")
        << QStringList{"check", "--link", "#C00000", "--alink", "#C00000", "--vlink", "#C00000"} << 0
        << QString("Pair\tRatio\tAA\tAA large\tAAA\tAAA large\tAPCA Lc\tAPCA reading\n"
           "Text on background\t21.00:1\tpass\tpass\tpass\tpass\t106.0\tbody text\n"
           "Link on background\t6.47:1\tpass\tpass\tfail\tpass\t79.3\tbody text\n"
           "Active link on background\t6.47:1\tpass\tpass\tfail\tpass\t79.3\tbody text\n"
           "Visited link on background\t6.47:1\tpass\tpass\tfail\tpass\t79.3\tbody text\n"
           "Link against text\t3.24:1\tfail\tpass\tfail\tfail\t-22.5\tfails\n"
           "Visited link against text\t3.24:1\tfail\tpass\tfail\tfail\t-22.5\tfails\n") << "" << Files{};
    QTest::newRow("check a page, one row failing")
        << QStringList{"check", "{}/a.html"} << 1 << QString("{}/a.html:\n"
           "Pair\tRatio\tAA\tAA large\tAAA\tAAA large\tAPCA Lc\tAPCA reading\n"
           "Text on background\t5.25:1\tpass\tpass\tfail\tpass\t39.9\tfails\n"
           "Link on background\t1.27:1\tfail\tfail\tfail\tfail\t-7.9\tfails\n"
           "Active link on background\t1.00:1\tfail\tfail\tfail\tfail\t0.0\tfails\n"
           "Visited link on background\t2.14:1\tfail\tfail\tfail\tfail\t19.7\tfails\n"
           "Link against text\t6.69:1\tpass\tpass\tfail\tpass\t-46.2\theadings only\n"
           "Visited link against text\t2.44:1\tfail\tfail\tfail\tfail\t-16.2\tfails\n") << "" << Files{};
    QTest::newRow("version") << QStringList{"--version"} << 0 << "tintwright 2.0.1\n" << "" << Files{};

    // Usage errors: one line, the usage, status 2, nothing written.
    QTest::newRow("bad colour") << QStringList{"apply", "--text", "transparent", "{}"} << 2 << ""
                                << "tintwright: apply: \"transparent\" is not a colour for --text (give #RRGGBB or a colour name)" << Files{};
    QTest::newRow("colour without a value") << QStringList{"apply", "{}", "--link"} << 2 << ""
                                            << "tintwright: apply: --link needs a value" << Files{};
    QTest::newRow("no path") << QStringList{"apply", "--dry-run"} << 2 << ""
                             << "tintwright: apply: no page or folder given" << Files{};
    QTest::newRow("unknown option") << QStringList{"apply", "--force", "{}"} << 2 << ""
                                    << "tintwright: apply: unknown option --force" << Files{};
    QTest::newRow("flag with a value") << QStringList{"apply", "--dry-run=yes", "{}"} << 2 << ""
                                       << "tintwright: apply: --dry-run takes no value" << Files{};
    QTest::newRow("read without a page") << QStringList{"read", "--css"} << 2 << ""
                                         << "tintwright: read: give exactly one page" << Files{};
    QTest::newRow("check with a bad colour") << QStringList{"check", "--vlink="} << 2 << ""
                                             << "tintwright: check: \"\" is not a colour for --vlink (give #RRGGBB or a colour name)" << Files{};
    QTest::newRow("unknown command") << QStringList{"paint", "{}"} << 2 << ""
                                     << "tintwright: unknown command paint" << Files{};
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
    QProcess process;
    // A command must not need a display: with one asked for and none there, a window would abort.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(environment);
    process.start(TINTWRIGHT_BINARY, arguments);
    QVERIFY(process.waitForFinished(30000));
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QString(out).replace("{}", dir.path()));
    QCOMPARE(error.section('\n', 0, 0), QString(firstErrorLine).replace("{}", dir.path()));
    if (status == 2)
        QVERIFY(error.contains("Usage: tintwright"));
    QCOMPARE(process.exitCode(), status);
    QCOMPARE(filesUnder(dir.path()), expected);
}

// The JSON rows carry the figures at full precision, the page named, and the marks.
void TestCli::checkJson()
{
    QProcess process;
    process.start(TINTWRIGHT_BINARY, {"check", "--json", "--text", "#777777"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    const QJsonArray rows = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), 6);
    const QJsonObject text = rows.first().toObject();
    QCOMPARE(text.value("pair").toString(), QString("Text on background"));
    QVERIFY(text.value("page").isNull());
    QVERIFY(qAbs(text.value("ratio").toDouble() - 4.47809) < 0.00001);
    QVERIFY(text.value("ratio").toDouble() < 4.48);
    QCOMPARE(text.value("aa").toBool(), false);
    QCOMPARE(text.value("aa_large").toBool(), true);
    QCOMPARE(text.value("aaa").toBool(), false);
    QVERIFY(text.value("apca").toDouble() > 70 && text.value("apca").toDouble() < 72);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
