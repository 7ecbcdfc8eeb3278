#include "cli/cli.h"
#include "cli/output.h"
#include "core/batch/backup.h"
#include "core/batch/batch.h"
#include "core/batch/journal.h"
#include "core/batch/pagefinder.h"
#include "core/batch/undostore.h"
#include "core/colour/bodytag.h"
#include "core/colour/colortable.h"
#include "core/colour/csscolour.h"
#include "core/colour/readability.h"
#include "core/html/css.h"
#include "core/html/pagecolours.h"
#include "core/html/tagreplace.h"
#include "core/platform/fsname.h"
#include "core/platform/identity.h"
#include "core/picture/background.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

const QStringList Commands{QStringLiteral("apply"), QStringLiteral("read"), QStringLiteral("check"), QStringLiteral("undo")};

// Options that Qt's windowing takes from any program's command line; they go to the window.
const QStringList QtOptionsWithValue{
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"), QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
    QStringLiteral("qwindowicon"), QStringLiteral("qwindowtitle"), QStringLiteral("display"),
    QStringLiteral("geometry"), QStringLiteral("style"), QStringLiteral("stylesheet"), QStringLiteral("session"),
    QStringLiteral("title"), QStringLiteral("icon"), QStringLiteral("name"),
};
const QStringList QtOptionsAlone{
    QStringLiteral("reverse"), QStringLiteral("nograb"), QStringLiteral("dograb"), QStringLiteral("sync"),
    QStringLiteral("widgetcount"), QStringLiteral("qwindowalwaysontop"),
};

const QString Usage = QStringLiteral(
    "Usage: tintwright [PAGE]                       open the window\n"
    "       tintwright apply [OPTION...] PATH...    set BODY colours in pages\n"
    "       tintwright read [OPTION...] PATH...     print the colours pages use\n"
    "       tintwright check [OPTION...] [PATH...]  judge how readable the colours are\n"
    "       tintwright undo [OPTION...]             put back the pages of the last apply\n"
    "       tintwright -h|--help | -V|--version\n"
    "\n"
    "A PATH that is a folder stands for every .htm and .html page in it and below it;\n"
    "- reads one page from standard input (read, check).\n"
    "Colours are CSS colours: a name (navy), #RGB, #RRGGBB, rgb(0 0 128), hsl(240 100% 25%).\n"
    "'tintwright COMMAND --help' tells a command's options.\n"
    "\n"
    "Exit status: 0 done; 1 some page was skipped or failed; 2 usage error;\n"
    "3 check found a pair of colours that fails; 4 stopped before the end.\n");

// The option's name without its dashes, when the argument is one of Qt's; its value follows.
std::optional<bool> qtOptionTakesValue(const QString &argument)
{
    if (!argument.startsWith(u'-') || argument == QStringLiteral("-"))
        return std::nullopt;
    QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
    const bool inline_ = name.contains(u'=');
    name = name.section(u'=', 0, 0);
    if (QtOptionsAlone.contains(name))
        return false;
    if (QtOptionsWithValue.contains(name))
        return !inline_;
    return std::nullopt;
}

// The arguments after the program name, Qt's own options left out.
QStringList ownArguments(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (const std::optional<bool> takesValue = qtOptionTakesValue(arguments[i])) {
            i += *takesValue ? 1 : 0;
            continue;
        }
        return arguments.mid(i);
    }
    return {};
}

class UsageFault
{
public:
    explicit UsageFault(QString message) : message(std::move(message)) {}
    QString message;
};

// Ctrl+C, a termination, a closed pipe: the run stops between pages.
std::atomic<bool> stopAsked = false;
std::atomic<batch::Batch *> runningBatch = nullptr;

void stopRunning(int)
{
    stopAsked = true;
    if (batch::Batch *run = runningBatch.load())
        run->cancel();
}

class StopOnSignals
{
public:
    StopOnSignals()
    {
        struct sigaction action = {};
        action.sa_handler = stopRunning;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &oldInt_);
        ::sigaction(SIGTERM, &action, &oldTerm_);
        ::sigaction(SIGHUP, &action, &oldHup_);
        // A closed pipe shows as a failed write, which stops the run like Ctrl+C.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &oldPipe_);
    }
    ~StopOnSignals()
    {
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
        ::sigaction(SIGHUP, &oldHup_, nullptr);
        ::sigaction(SIGPIPE, &oldPipe_, nullptr);
        runningBatch = nullptr;
    }
    StopOnSignals(const StopOnSignals &) = delete;
    StopOnSignals &operator=(const StopOnSignals &) = delete;

private:
    struct sigaction oldInt_ = {};
    struct sigaction oldTerm_ = {};
    struct sigaction oldHup_ = {};
    struct sigaction oldPipe_ = {};
};

QString shown(const QString &path)
{
    return fsname::display(path);
}

QString hexColour(const colour::Rgb &rgb)
{
    return u'#' + colour::HexByte(rgb.red) + colour::HexByte(rgb.green) + colour::HexByte(rgb.blue);
}

const std::array<const char *, colour::PropertyCount> ColourNames{"bgcolor", "text", "link", "alink", "vlink"};
const std::array<const char *, colour::PropertyCount> ColourHelp{
    "background colour", "text colour", "link colour", "active link colour", "visited link colour"};

// The parser of one command, with the options every command shares.
class CommandParser
{
public:
    explicit CommandParser(const QString &command) : command_(command)
    {
        parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
        parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
        parser_.addOption(help_);
        parser_.addOption(version_);
    }

    QCommandLineParser &parser() { return parser_; }

    // description: "Set the %1." for apply, another for check; %1 is the colour's name.
    void addColourOptions(const QString &description)
    {
        for (int p = 0; p < colour::PropertyCount; ++p) {
            colours_[p] = QCommandLineOption(QString::fromLatin1(ColourNames[p]),
                                             description.arg(QLatin1String(ColourHelp[p])),
                                             QStringLiteral("COLOUR"));
            parser_.addOption(colours_[p]);
        }
    }

    // Parses; true when the command is to run (false: help or version was printed).
    bool parse(const QStringList &arguments, Output &out)
    {
        if (!parser_.parse(QStringList{QStringLiteral("tintwright")} + arguments))
            throw UsageFault(command_ + QStringLiteral(": ") + parser_.errorText());
        if (parser_.isSet(help_)) {
            // Qt names the program as it was called; the first line names the command.
            QString help = parser_.helpText();
            const qsizetype options = help.indexOf(QStringLiteral(" [options]"));
            if (help.startsWith(QStringLiteral("Usage: ")) && options > 0)
                help.replace(7, options - 7, QStringLiteral("tintwright ") + command_);
            out << help;
            return false;
        }
        if (parser_.isSet(version_)) {
            out << versionLine();
            return false;
        }
        return true;
    }

    // The colours the options name, each strictly a CSS colour.
    std::array<std::optional<colour::Rgb>, colour::PropertyCount> colours() const
    {
        std::array<std::optional<colour::Rgb>, colour::PropertyCount> given;
        for (int p = 0; p < colour::PropertyCount; ++p) {
            if (!parser_.isSet(colours_[p]))
                continue;
            const QString value = parser_.value(colours_[p]);
            const colour::CssColourResult result = colour::parseCssColour(value);
            if (!result) {
                QString message = QStringLiteral("%1: --%2: \"%3\" %4")
                                      .arg(command_, QLatin1String(ColourNames[p]), fsname::display(value), result.error);
                if (!result.suggestions.isEmpty())
                    message += QStringLiteral("; ") + colour::didYouMean(result.suggestions);
                throw UsageFault(message);
            }
            given[p] = result.rgb;
        }
        return given;
    }

    QString command() const { return command_; }
    static QString versionLine()
    {
        return QStringLiteral("tintwright %1.%2.%3\n").arg(identity::Major).arg(identity::Minor).arg(identity::Revision);
    }

private:
    QString command_;
    QCommandLineParser parser_;
    QCommandLineOption help_{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
    QCommandLineOption version_{{QStringLiteral("V"), QStringLiteral("version")}, QStringLiteral("Show the version and exit.")};
    std::array<QCommandLineOption, colour::PropertyCount> colours_{
        QCommandLineOption(QStringLiteral("x0")), QCommandLineOption(QStringLiteral("x1")),
        QCommandLineOption(QStringLiteral("x2")), QCommandLineOption(QStringLiteral("x3")),
        QCommandLineOption(QStringLiteral("x4"))};
};

// A page opened by its bytes, so that any name works; "-" is standard input.
std::optional<html::PageColours> readColours(const QString &path, QString *error, html::ReadFailure *failure,
                                             bool forTag = false)
{
    if (path == QStringLiteral("-")) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            *error = in.errorString();
            *failure = html::ReadFailure::Unreadable;
            return std::nullopt;
        }
        QBuffer buffer;
        buffer.setData(in.readAll());
        buffer.open(QIODevice::ReadOnly);
        return html::readPageColours(buffer, error, failure);
    }
    const int fd = ::open(fsname::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = errno == ENOENT ? QStringLiteral("No such file or folder") : QString::fromLocal8Bit(std::strerror(errno));
        *failure = html::ReadFailure::Unreadable;
        return std::nullopt;
    }
    struct stat info = {};
    // Reading a FIFO or a device could block or never end.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("not a regular file");
        *failure = html::ReadFailure::Unreadable;
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        *failure = html::ReadFailure::Unreadable;
        return std::nullopt;
    }
    return forTag ? html::readColoursForTag(file, error, failure) : html::readPageColours(file, error, failure);
}

// Every page the paths name, in order; "-" stands for itself.
void forEachPage(const QStringList &paths, const std::function<void(const batch::FoundPage &)> &visit)
{
    for (const QString &path : paths) {
        if (stopAsked)
            return;
        struct stat info = {};
        // A page named on the command line is taken by its bytes, whatever its name.
        if (path == QStringLiteral("-") || (::stat(fsname::encode(path).constData(), &info) == 0 && !S_ISDIR(info.st_mode)))
            visit(batch::FoundPage{path, QString(), true});
        else
            batch::findPages(QStringList{path}, visit);
    }
}

// The colours and image a page ends up with: its own, the defaults where it sets none, and
// what the options give over them.
struct Choice
{
    std::array<std::optional<colour::Rgb>, colour::PropertyCount> colours;
    std::optional<QString> image;

    void over(colour::ColorTable &table, QString &pageImage) const
    {
        for (int p = 0; p < colour::PropertyCount; ++p) {
            if (!colours[p])
                continue;
            table.at(p, colour::Red) = colours[p]->red;
            table.at(p, colour::Green) = colours[p]->green;
            table.at(p, colour::Blue) = colours[p]->blue;
        }
        if (image)
            pageImage = *image;
    }
};

// Gives each page the tag of its own colours with those named put over them.
class OwnColoursWriter : public batch::PageWriter
{
public:
    OwnColoursWriter(batch::PageWriter &inner, const Choice &choice) : inner_(inner), choice_(choice) {}

    Prepared prepare(const QString &path, const QByteArray &tagLine) override { return prepare(path, tagLine, false); }
    Prepared prepare(const QString &path, const QByteArray &, bool followLink) override
    {
        const std::optional<QByteArray> tag = tagFor(path, &error_);
        if (!tag)
            return {notFound_ ? Outcome::NotFound : Outcome::Failed, error_, nullptr};
        return inner_.prepare(path, *tag, followLink);
    }
    bool groupsFlushes() const override { return inner_.groupsFlushes(); }

    std::optional<QByteArray> tagFor(const QString &path, QString *error)
    {
        html::ReadFailure failure = html::ReadFailure::None;
        const std::optional<html::PageColours> page = readColours(path, error, &failure, true);
        notFound_ = failure == html::ReadFailure::NotFound;
        if (!page)
            return std::nullopt;
        colour::ColorTable table = colour::defaultTable();
        html::applyPageColours(*page, table);
        QString image = page->background.value_or(QString());
        choice_.over(table, image);
        return html::asciiWithReferences(colour::buildBodyTag(table, image));
    }

private:
    batch::PageWriter &inner_;
    Choice choice_;
    QString error_;
    bool notFound_ = false;
};

QString statusWord(batch::PageResult::Status status)
{
    using Status = batch::PageResult::Status;
    switch (status) {
    case Status::Changed: return QStringLiteral("changed");
    case Status::WouldChange: return QStringLiteral("would change");
    case Status::Skipped: return QStringLiteral("skipped");
    case Status::Failed: return QStringLiteral("failed");
    case Status::Cancelled: return QStringLiteral("cancelled");
    }
    return QString();
}

// Writes one page's result: text for people or one JSON object a line, inside an array.
class PageReport
{
public:
    PageReport(Output &out, bool json, bool quiet) : out_(out), json_(json), quiet_(quiet)
    {
        if (json_)
            out_ << "[";
    }

    void page(const batch::PageResult &result, const QString &newTag)
    {
        using Status = batch::PageResult::Status;
        if (json_) {
            out_ << (first_ ? "\n" : ",\n") << "{\"path\": " << jsonString(result.path)
                 << ", \"status\": " << jsonString(statusWord(result.status));
            if (!result.reason.isEmpty() && result.status != Status::Changed && result.status != Status::WouldChange)
                out_ << ", \"reason\": " << jsonString(result.reason);
            if (result.status == Status::WouldChange)
                out_ << ", \"old_tag\": " << jsonString(result.oldTag) << ", \"new_tag\": " << jsonString(newTag);
            out_ << "}";
            first_ = false;
        } else if (result.status == Status::WouldChange) {
            out_ << "would change: " << shown(result.path) << "\n  old: " << shown(result.oldTag)
                 << "\n  new: " << shown(newTag) << '\n';
        } else if (!(quiet_ && result.status == Status::Changed)) {
            out_ << statusWord(result.status) << ": " << shown(result.path);
            if (result.status == Status::Skipped || result.status == Status::Failed)
                out_ << ": " << shown(result.reason);
            out_ << '\n';
        }
        // Each page's line leaves at once: a reader that has gone away stops the run here.
        if (!out_.flush())
            stopRunning(0);
    }

    void finish()
    {
        if (json_)
            out_ << (first_ ? "]\n" : "\n]\n");
        out_.flush();
    }

private:
    Output &out_;
    bool json_;
    bool quiet_;
    bool first_ = true;
};

// Tells on standard error why output stopped, once.
void reportOutputFailure(const Output &out, Output &err, const QString &command)
{
    if (out.failed() && out.error() != EPIPE)
        err << "tintwright: " << command << ": standard output: " << QString::fromLocal8Bit(std::strerror(out.error()))
            << '\n';
}

// Finishes or rolls back what killed runs left, and says so on standard error.
void reportRecovery(Output &err, const QString &command)
{
    const journal::Recovery recovery = journal::recover();
    for (const QString &line : recovery.lines())
        err << "tintwright: " << command << ": " << line << '\n';
    err.flush();
}

int apply(const QStringList &arguments, Output &out, Output &err)
{
    CommandParser command(QStringLiteral("apply"));
    QCommandLineParser &parser = command.parser();
    parser.setApplicationDescription(QStringLiteral(
        "Put BODY colours into pages. Only the colours named change; each page keeps its own\n"
        "for the rest. --all or --from sets the whole tag."));
    command.addColourOptions(QStringLiteral("Set the %1."));
    const QCommandLineOption background(QStringLiteral("background"), QStringLiteral("Set the background picture (\"\" for none)."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("Set the whole tag: the program's colours for those not named."));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("Set the whole tag to the colours of PAGE."),
                                  QStringLiteral("PAGE"));
    const QCommandLineOption dryRun({QStringLiteral("n"), QStringLiteral("dry-run")},
                                    QStringLiteral("Change nothing; show each page's old and new tag."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Report each page as JSON."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")}, QStringLiteral("Do not list the pages changed."));
    const QCommandLineOption verbose({QStringLiteral("v"), QStringLiteral("verbose")},
                                     QStringLiteral("Say how many pages were changed, skipped and failed."));
    const QCommandLineOption backup(QStringLiteral("backup"),
                                    QStringLiteral("Keep a copy of each page changed: CONTROL is none, numbered, "
                                                   "existing or simple; --backup alone or -b: $VERSION_CONTROL, else "
                                                   "existing."),
                                    QStringLiteral("CONTROL"));
    const QCommandLineOption suffix({QStringLiteral("S"), QStringLiteral("suffix")},
                                    QStringLiteral("The suffix of simple backups (default ~, or $SIMPLE_BACKUP_SUFFIX)."),
                                    QStringLiteral("SUFFIX"));
    const QCommandLineOption noUndo(QStringLiteral("no-undo"), QStringLiteral("Keep no record for tintwright undo."));
    parser.addOptions({background, all, from, dryRun, json, quiet, verbose, backup, suffix, noUndo});
    parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("Pages, and folders of pages."), QStringLiteral("PATH..."));
    // GNU's --backup takes its word only after "="; QCommandLineParser wants a value always.
    QStringList spelled;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--")) {
            spelled += arguments.mid(i);
            break;
        }
        spelled += arguments[i] == QStringLiteral("--backup") || arguments[i] == QStringLiteral("-b")
                       ? QStringLiteral("--backup=")
                       : arguments[i];
    }
    if (!command.parse(spelled, out))
        return Success;

    const QStringList paths = parser.positionalArguments();
    if (paths.isEmpty())
        throw UsageFault(QStringLiteral("apply: no page or folder given"));
    batch::Backup backups;
    if (parser.isSet(backup) || parser.isSet(suffix)) {
        const std::optional<batch::BackupMode> mode =
            batch::parseBackupControl(parser.value(backup), qEnvironmentVariable("VERSION_CONTROL"));
        if (!mode)
            throw UsageFault(QStringLiteral("apply: --backup: \"%1\" is not none, off, numbered, t, existing, nil, simple or never")
                                 .arg(fsname::display(parser.value(backup))));
        backups.mode = *mode;
        const QString fromEnvironment = qEnvironmentVariable("SIMPLE_BACKUP_SUFFIX");
        backups.suffix = parser.isSet(suffix) ? parser.value(suffix)
                                              : fromEnvironment.isEmpty() ? QStringLiteral("~") : fromEnvironment;
        if (backups.suffix.isEmpty() || backups.suffix.contains(u'/'))
            throw UsageFault(QStringLiteral("apply: --suffix: \"%1\" must be a name's ending, without /")
                                 .arg(fsname::display(backups.suffix)));
    }
    if (paths.contains(QStringLiteral("-")))
        throw UsageFault(QStringLiteral("apply: pages are changed where they are; - (standard input) is not taken"));
    Choice choice;
    choice.colours = command.colours();
    if (parser.isSet(background))
        choice.image = parser.value(background);
    const bool whole = parser.isSet(all) || parser.isSet(from);
    if (parser.isSet(all) && parser.isSet(from))
        throw UsageFault(QStringLiteral("apply: give --all or --from, not both"));
    if (!whole && !choice.image && std::none_of(choice.colours.begin(), choice.colours.end(), [](const auto &c) { return c.has_value(); }))
        throw UsageFault(QStringLiteral("apply: nothing to set; name a colour, --background, --all or --from"));

    const StopOnSignals stop;
    // Even a dry run: what it shows must be the pages as a killed run's repair leaves them.
    reportRecovery(err, QStringLiteral("apply"));
    // The whole tag is the same for every page: built once.
    std::optional<QByteArray> wholeTag;
    if (whole) {
        colour::ColorTable table = colour::defaultTable();
        QString image;
        if (parser.isSet(from)) {
            QString error;
            html::ReadFailure failure = html::ReadFailure::None;
            const std::optional<html::PageColours> page = readColours(parser.value(from), &error, &failure);
            if (!page) {
                err << "tintwright: apply: --from " << shown(parser.value(from)) << ": " << error << '\n';
                return SomeFailed;
            }
            html::applyPageColours(*page, table);
            image = page->background.value_or(QString());
        }
        choice.over(table, image);
        wholeTag = html::asciiWithReferences(colour::buildBodyTag(table, image));
    }

    // A group of pages holds files open until it is flushed: allow as many as the system lets.
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    const std::unique_ptr<batch::PageWriter> standard = batch::standardWriter();
    OwnColoursWriter ownColours(*standard, choice);
    batch::PageWriter &writer = wholeTag ? *standard : static_cast<batch::PageWriter &>(ownColours);

    PageReport report(out, parser.isSet(json), parser.isSet(quiet));
    qint64 changed = 0, skipped = 0, failed = 0, cancelled = 0;
    auto count = [&](const batch::PageResult &result) {
        using Status = batch::PageResult::Status;
        switch (result.status) {
        case Status::Changed:
        case Status::WouldChange: ++changed; break;
        case Status::Skipped: ++skipped; break;
        case Status::Failed: ++failed; break;
        case Status::Cancelled: ++cancelled; break;
        }
    };

    if (parser.isSet(dryRun)) {
        forEachPage(paths, [&](const batch::FoundPage &found) {
            if (stopAsked)
                return;
            const QString &path = found.path;
            // The tag the colours make, then the page read with it: the new tag as the page will
            // hold it, its own other attributes kept.
            QString error;
            std::optional<QByteArray> tag;
            if (found.problem.isEmpty())
                tag = wholeTag ? wholeTag : ownColours.tagFor(path, &error);
            const batch::PagePlan plan = batch::surveyPage(path, found.problem, found.followLink, tag.value_or(QByteArray()));
            batch::PageResult result{path, batch::PageResult::Status::Skipped, plan.skipReason, plan.oldTag};
            QString newTag;
            if (plan.ready()) {
                if (tag) {
                    result.status = batch::PageResult::Status::WouldChange;
                    newTag = plan.newTag;
                } else {
                    result.status = batch::PageResult::Status::Failed;
                    result.reason = error;
                }
            }
            count(result);
            report.page(result, newTag);
        });
    } else {
        batch::Options options;
        options.tagLine = wholeTag.value_or(QByteArray());
        options.backup = backups;
        std::optional<batch::UndoStore> undo;
        if (!parser.isSet(noUndo))
            options.undo = &undo.emplace(batch::UndoOwner::CommandLine);
        batch::Batch run(writer, options);
        runningBatch = &run;
        run.onResult = [&](const batch::PageResult &result) {
            count(result);
            report.page(result, QString());
        };
        forEachPage(paths, [&run](const batch::FoundPage &found) {
            if (!run.cancelled())
                run.add(found.path, found.problem, found.followLink);
        });
        run.finish();
        runningBatch = nullptr;
    }
    report.finish();
    reportOutputFailure(out, err, QStringLiteral("apply"));
    const bool stopped = stopAsked || out.failed() || cancelled > 0;
    if (stopped)
        err << "tintwright: apply: stopped before the end; " << QString::number(changed)
            << (parser.isSet(dryRun) ? " pages looked at" : " pages changed") << ", the others left as they were\n";
    else if (parser.isSet(verbose))
        err << "tintwright: apply: " << QString::number(changed) << (parser.isSet(dryRun) ? " would change, " : " changed, ")
            << QString::number(skipped) << " skipped, " << QString::number(failed) << " failed\n";
    if (stopped)
        return Stopped;
    return skipped + failed > 0 ? SomeFailed : Success;
}

struct PageRead
{
    QString path;
    colour::ColorTable table;
    QString image;
};

// Reads each page the paths name; pages that cannot be read are reported on err.
template<typename Visit>
qint64 readPages(const QString &command, const QStringList &paths, Output &err, const Visit &visit)
{
    qint64 unreadable = 0;
    forEachPage(paths, [&](const batch::FoundPage &found) {
        if (stopAsked)
            return;
        const QString &path = found.path;
        QString error = found.problem;
        std::optional<html::PageColours> page;
        if (error.isEmpty()) {
            html::ReadFailure failure = html::ReadFailure::None;
            page = readColours(path, &error, &failure);
        }
        if (!page) {
            ++unreadable;
            err << "tintwright: " << command << ": " << shown(path) << ": " << error << '\n';
            err.flush();
            return;
        }
        PageRead read{path, colour::defaultTable(), page->background.value_or(QString())};
        html::applyPageColours(*page, read.table);
        visit(read);
    });
    return unreadable;
}

QString coloursJson(const colour::ColorTable &table)
{
    QString json = QStringLiteral("{");
    for (int p = 0; p < colour::PropertyCount; ++p)
        json += (p ? QStringLiteral(", \"") : QStringLiteral("\"")) + QLatin1String(ColourNames[p]) + QStringLiteral("\": \"")
                + hexColour(colour::colourOf(table, p)) + u'"';
    return json + u'}';
}

int read(const QStringList &arguments, Output &out, Output &err)
{
    CommandParser command(QStringLiteral("read"));
    QCommandLineParser &parser = command.parser();
    parser.setApplicationDescription(QStringLiteral(
        "Print the BODY tag of the colours each page shows (its tag and its style rules),\n"
        "the program's colours where it sets none."));
    const QCommandLineOption css(QStringLiteral("css"), QStringLiteral("Print the colours as style rules instead."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print the colours as JSON."));
    parser.addOptions({css, json});
    parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("Pages, folders of pages, - for standard input."),
                                 QStringLiteral("PATH..."));
    if (!command.parse(arguments, out))
        return Success;
    const QStringList paths = parser.positionalArguments();
    if (paths.isEmpty())
        throw UsageFault(QStringLiteral("read: no page or folder given"));
    if (parser.isSet(css) && parser.isSet(json))
        throw UsageFault(QStringLiteral("read: give --css or --json, not both"));
    const StopOnSignals stop;
    // One page named as a file prints its tag alone; several are each named.
    const bool several = paths.size() > 1 || (paths.first() != QStringLiteral("-") && QFileInfo(paths.first()).isDir());
    bool first = true;
    if (parser.isSet(json))
        out << "[";
    const qint64 unreadable = readPages(QStringLiteral("read"), paths, err, [&](const PageRead &page) {
        const QString tag = colour::buildBodyTag(page.table, page.image);
        if (parser.isSet(json)) {
            out << (first ? "\n" : ",\n") << "{\"path\": " << jsonString(page.path) << ", \"colours\": "
                << coloursJson(page.table) << ", \"background\": "
                << (page.image.isEmpty() ? QStringLiteral("null") : jsonString(page.image)) << ", \"tag\": " << jsonString(tag)
                << "}";
        } else if (parser.isSet(css)) {
            if (several)
                out << "/* " << shown(page.path).replace(QStringLiteral("*/"), QStringLiteral("*\\/")) << " */\n";
            out << html::cssRules(page.table, page.image);
        } else {
            if (several)
                out << shown(page.path) << ": ";
            out << tag << '\n';
        }
        first = false;
        if (!out.flush())
            stopAsked = true;
    });
    if (parser.isSet(json))
        out << (first ? "]\n" : "\n]\n");
    out.flush();
    reportOutputFailure(out, err, QStringLiteral("read"));
    if (stopAsked || out.failed())
        return Stopped;
    return unreadable > 0 ? SomeFailed : Success;
}

// Background pictures, each read once however many pages name it.
class Pictures
{
public:
    struct Measure
    {
        QString path;  // the file found; empty when none
        QString error; // why it could not be read
        QList<colour::PictureContrast> contrast; // one per foreground
    };

    Measure measure(const QString &name, const QString &pageFolder, colour::Rgb background, const QList<colour::Rgb> &foregrounds)
    {
        Measure measure;
        if (name.trimmed().isEmpty())
            return measure;
        measure.path = colour::findPicture(name, {pageFolder});
        if (measure.path.isEmpty()) {
            measure.error = QStringLiteral("background picture not found: %1").arg(name);
            return measure;
        }
        auto found = read_.find(measure.path);
        if (found == read_.end()) {
            QString error;
            colour::Pixels pixels = picture::readBackground(measure.path, &error);
            found = read_.insert(measure.path, {pixels, error});
        }
        if (found->pixels.argb.isEmpty()) {
            measure.error = QStringLiteral("cannot read the background picture %1: %2").arg(measure.path, found->error);
            return measure;
        }
        measure.contrast = colour::pictureContrast(found->pixels, background, foregrounds);
        return measure;
    }

private:
    struct Read
    {
        colour::Pixels pixels;
        QString error;
    };
    QHash<QString, Read> read_;
};

int check(const QStringList &arguments, Output &out, Output &err)
{
    CommandParser command(QStringLiteral("check"));
    QCommandLineParser &parser = command.parser();
    parser.setApplicationDescription(QStringLiteral(
        "Judge each page's colours as the Readability window does: text and links on the\n"
        "background need 4.5:1 (AA) or 7:1 (AAA), links against the text 3:1; over the\n"
        "page's background picture, 95 % of it must give that too. Without a page, the\n"
        "program's colours. Colour options try other colours over the page's."));
    command.addColourOptions(QStringLiteral("Judge this %1 in place of the page's."));
    const QCommandLineOption aaa(QStringLiteral("aaa"), QStringLiteral("Judge at level AAA instead of AA."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print the judgement as JSON."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Print only the pages that fail."));
    parser.addOptions({aaa, json, quiet});
    parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("Pages, folders of pages, - for standard input."),
                                 QStringLiteral("[PATH...]"));
    if (!command.parse(arguments, out))
        return Success;
    Choice choice;
    choice.colours = command.colours();
    const colour::Level level = parser.isSet(aaa) ? colour::Level::AAA : colour::Level::AA;
    const StopOnSignals stop;

    bool anyFails = false;
    bool first = true;
    Pictures pictures;
    if (parser.isSet(json))
        out << "[";
    auto judge = [&](const PageRead &page) {
        colour::ColorTable table = page.table;
        QString image = page.image;
        choice.over(table, image);
        QList<colour::ReadabilityRow> rows = colour::readabilityRows(table);
        // Text and links stand on the picture as much as on the colour: where 95 % of the
        // picture gives less contrast than the colour, that figure is the row's.
        QList<colour::Rgb> foregrounds;
        for (const colour::ReadabilityRow &row : rows)
            if (row.against == colour::Background)
                foregrounds.append(row.foreground);
        const QString folder = page.path.isEmpty() || page.path == QStringLiteral("-")
                                   ? QDir::currentPath()
                                   : QFileInfo(page.path).absolutePath();
        const Pictures::Measure picture = pictures.measure(image, folder, colour::colourOf(table, colour::Background), foregrounds);
        if (!picture.error.isEmpty())
            err << "tintwright: check: " << (page.path.isEmpty() ? QStringLiteral("the colours") : shown(page.path)) << ": "
                << shown(picture.error) << '\n';
        QList<std::optional<colour::PictureContrast>> pictureRows;
        if (!picture.contrast.isEmpty()) {
            for (qsizetype i = 0, f = 0; i < rows.size(); ++i) {
                colour::ReadabilityRow &row = rows[i];
                if (row.against != colour::Background || f >= picture.contrast.size()) {
                    pictureRows.append(std::nullopt);
                    continue;
                }
                const colour::PictureContrast stats = picture.contrast[f++];
                pictureRows.append(stats);
                const double judged = std::min(row.ratio, stats.typical);
                row.aa = colour::meetsRatio(judged, row.required.aa);
                row.aaLarge = colour::meetsRatio(judged, row.required.aaLarge);
                row.aaa = colour::meetsRatio(judged, row.required.aaa);
                row.aaaLarge = colour::meetsRatio(judged, row.required.aaaLarge);
            }
        }
        bool pagePasses = true;
        QList<bool> rowPasses;
        for (const colour::ReadabilityRow &row : rows) {
            rowPasses.append(level == colour::Level::AAA ? row.aaa : row.aa);
            pagePasses = pagePasses && rowPasses.constLast();
        }
        anyFails = anyFails || !pagePasses;
        if (parser.isSet(quiet) && pagePasses)
            return;
        if (parser.isSet(json)) {
            out << (first ? "\n" : ",\n") << "{\"path\": " << (page.path.isEmpty() ? QStringLiteral("null") : jsonString(page.path))
                << ", \"level\": \"" << (level == colour::Level::AAA ? "AAA" : "AA") << "\", \"pass\": "
                << (pagePasses ? "true" : "false") << ", \"colours\": " << coloursJson(table) << ", \"background\": "
                << (image.isEmpty() ? QStringLiteral("null") : jsonString(image)) << ", \"picture\": "
                << (picture.contrast.isEmpty() ? QStringLiteral("null") : jsonString(picture.path));
            if (!picture.error.isEmpty())
                out << ", \"picture_error\": " << jsonString(picture.error);
            out << ", \"rows\": [";
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const colour::ReadabilityRow &row = rows[i];
                auto number = [](double v) { return QString::number(v, 'g', 10); };
                auto boolean = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
                out << (i ? ",\n  " : "\n  ") << "{\"pair\": " << jsonString(row.pair) << ", \"foreground\": \""
                    << hexColour(row.foreground) << "\", \"background\": \"" << hexColour(row.background)
                    << "\", \"ratio\": " << number(row.ratio) << ", \"required\": {\"aa\": " << number(row.required.aa)
                    << ", \"aa_large\": " << number(row.required.aaLarge) << ", \"aaa\": " << number(row.required.aaa)
                    << ", \"aaa_large\": " << number(row.required.aaaLarge) << "}, \"aa\": " << boolean(row.aa)
                    << ", \"aa_large\": " << boolean(row.aaLarge) << ", \"aaa\": " << boolean(row.aaa)
                    << ", \"aaa_large\": " << boolean(row.aaaLarge) << ", \"apca\": " << number(row.apca)
                    << ", \"apca_reading\": " << jsonString(row.apcaReading);
                if (i < pictureRows.size() && pictureRows[i])
                    out << ", \"picture_worst\": " << number(pictureRows[i]->worst) << ", \"picture_95\": "
                        << number(pictureRows[i]->typical);
                out << ", \"pass\": " << boolean(rowPasses[i]) << "}";
            }
            out << "]}";
        } else {
            if (!page.path.isEmpty())
                out << shown(page.path) << ":\n";
            out << colour::readabilityText(rows, pictureRows);
        }
        first = false;
        if (!out.flush())
            stopAsked = true;
    };

    qint64 unreadable = 0;
    if (parser.positionalArguments().isEmpty())
        judge(PageRead{QString(), colour::defaultTable(), QString()});
    else
        unreadable = readPages(QStringLiteral("check"), parser.positionalArguments(), err, judge);
    if (parser.isSet(json))
        out << (first ? "]\n" : "\n]\n");
    out.flush();
    reportOutputFailure(out, err, QStringLiteral("check"));
    if (stopAsked || out.failed())
        return Stopped;
    if (unreadable > 0)
        return SomeFailed;
    return anyFails ? CheckFailed : Success;
}

int undo(const QStringList &arguments, Output &out, Output &err)
{
    CommandParser command(QStringLiteral("undo"));
    QCommandLineParser &parser = command.parser();
    parser.setApplicationDescription(QStringLiteral(
        "Put back the pages that the last tintwright apply changed, except those changed since,\n"
        "which are listed and left alone."));
    const QCommandLineOption dryRun({QStringLiteral("n"), QStringLiteral("dry-run")},
                                    QStringLiteral("Change nothing; list the pages the last apply changed."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")}, QStringLiteral("Do not list the pages put back."));
    parser.addOptions({dryRun, quiet});
    if (!command.parse(arguments, out))
        return Success;
    if (!parser.positionalArguments().isEmpty())
        throw UsageFault(QStringLiteral("undo: takes no page; it puts back the last apply's"));
    const StopOnSignals stop;
    if (!parser.isSet(dryRun))
        reportRecovery(err, QStringLiteral("undo"));
    batch::UndoStore store(batch::UndoOwner::CommandLine);
    QString error;
    if (!store.loadLast(&error)) {
        err << "tintwright: undo: " << error << '\n';
        return SomeFailed;
    }
    if (store.interrupted())
        err << "tintwright: undo: the last Apply was interrupted; its record holds the pages it had changed\n";
    if (parser.isSet(dryRun)) {
        for (const QString &page : store.pages())
            out << "would restore: " << shown(page) << '\n';
        out.flush();
        reportOutputFailure(out, err, QStringLiteral("undo"));
        return out.failed() ? Stopped : Success;
    }
    const batch::UndoStore::Result result = store.undo({}, &stopAsked);
    if (!parser.isSet(quiet))
        for (const QString &page : result.restored)
            out << "restored: " << shown(page) << '\n';
    for (const auto &[page, why] : result.notRestored)
        out << "left: " << shown(page) << ": " << shown(why) << '\n';
    out.flush();
    reportOutputFailure(out, err, QStringLiteral("undo"));
    if (result.cancelled || stopAsked || out.failed()) {
        err << "tintwright: undo: stopped before the end; tintwright undo puts back the rest\n";
        return Stopped;
    }
    return result.notRestored.isEmpty() ? Success : SomeFailed;
}

} // namespace

bool wantsCommand(const QStringList &arguments)
{
    const QStringList own = ownArguments(arguments);
    if (own.isEmpty())
        return false;
    const QString &first = own.first();
    return Commands.contains(first) || (first.startsWith(u'-') && first != QStringLiteral("-"));
}

int run(const QStringList &arguments, Output &out, Output &err)
{
    const QStringList own = ownArguments(arguments);
    const QString command = own.value(0);
    stopAsked = false;
    try {
        if (command == QStringLiteral("--help") || command == QStringLiteral("-h")) {
            out << Usage;
            return out.flush() ? Success : Stopped;
        }
        if (command == QStringLiteral("--version") || command == QStringLiteral("-V")) {
            out << CommandParser::versionLine();
            return out.flush() ? Success : Stopped;
        }
        if (command == QStringLiteral("apply"))
            return apply(own.mid(1), out, err);
        if (command == QStringLiteral("read"))
            return read(own.mid(1), out, err);
        if (command == QStringLiteral("check"))
            return check(own.mid(1), out, err);
        if (command == QStringLiteral("undo"))
            return undo(own.mid(1), out, err);
        throw UsageFault(command.startsWith(u'-') ? QStringLiteral("unknown option %1").arg(fsname::display(command))
                                                  : QStringLiteral("unknown command %1").arg(fsname::display(command)));
    } catch (const UsageFault &fault) {
        out.flush();
        err << "tintwright: " << fault.message << "\nTry 'tintwright --help'\n";
        err.flush();
        return UsageError;
    }
}

} // namespace cli
