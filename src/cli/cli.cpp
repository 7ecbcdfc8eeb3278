#include "cli/cli.h"
#include "core/batch/batch.h"
#include "core/batch/journal.h"
#include "core/batch/pagefinder.h"
#include "core/batch/undostore.h"
#include "core/colour/bodytag.h"
#include "core/colour/colortable.h"
#include "core/colour/legacycolour.h"
#include "core/colour/readability.h"
#include "core/html/css.h"
#include "core/html/pagecolours.h"
#include "core/html/tagreplace.h"
#include "core/platform/identity.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <optional>

namespace cli {

namespace {

// Options that Qt's windowing takes from any program's command line.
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
    "Usage: tintwright [COMMAND [OPTION...] [ARGUMENT...]]\n"
    "  tintwright apply [--dry-run] [--backup[=SUFFIX]] [COLOUR OPTIONS] [--background NAME]\n"
    "                   [--from PAGE] PATH...\n"
    "  tintwright read [--css] PAGE\n"
    "  tintwright check [--json] [COLOUR OPTIONS] [PAGE...]\n"
    "  tintwright --help | --version\n"
    "Colour options: --bgcolor C, --text C, --link C, --alink C, --vlink C; C is #RRGGBB or\n"
    "any colour value a browser takes in a BODY tag (a name such as navy, or #RGB).\n"
    "A PATH that is a folder stands for every .htm and .html page in it and its subfolders.\n"
    "With no command the window starts. Exit status: 0 all done, 1 a page was skipped or\n"
    "failed (check: or a pair fails AA; a link against the text needs 3:1), 2 a usage error.\n");

// The option's name without its dashes, when the argument is one of Qt's; its value follows.
std::optional<bool> qtOptionTakesValue(const QString &argument)
{
    if (!argument.startsWith(u'-'))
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
    QStringList own;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (const std::optional<bool> takesValue = qtOptionTakesValue(arguments[i])) {
            i += *takesValue ? 1 : 0;
            continue;
        }
        own = arguments.mid(i);
        break;
    }
    return own;
}

class UsageFault
{
public:
    explicit UsageFault(QString message) : message(std::move(message)) {}
    QString message;
};

// A page that --from names could not be read; its message has been printed.
class PageFault
{
};

// The page's colours, or nothing when it cannot be read or has none; err then says why.
std::optional<html::PageColours> readPage(const QString &command, const QString &path, QTextStream &err)
{
    QString error;
    std::optional<html::PageColours> page = html::readPageColours(path, &error);
    if (!page) {
        err << QStringLiteral("tintwright: %1: %2: %3\n").arg(command, path, error);
        err.flush();
    }
    return page;
}

const std::array<QString, colour::PropertyCount> ColourOptions{
    QStringLiteral("--bgcolor"), QStringLiteral("--text"), QStringLiteral("--link"),
    QStringLiteral("--alink"), QStringLiteral("--vlink"),
};

// Reads the options of a command; what is not an option is an operand.
class Options
{
public:
    Options(const QString &command, const QStringList &arguments, const QStringList &flags, const QStringList &valued)
        : command_(command)
    {
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QString &argument = arguments[i];
            if (argument == QStringLiteral("--")) {
                operands.append(arguments.mid(i + 1));
                break;
            }
            if (!argument.startsWith(QStringLiteral("--")) || argument.size() == 2) {
                if (argument.startsWith(u'-') && argument.size() > 1)
                    throw UsageFault(QStringLiteral("%1: unknown option %2").arg(command, argument));
                operands.append(argument);
                continue;
            }
            const QString name = argument.section(u'=', 0, 0);
            const bool hasValue = argument.contains(u'=');
            if (flags.contains(name)) {
                if (hasValue)
                    throw UsageFault(QStringLiteral("%1: %2 takes no value").arg(command, name));
                flagsSeen.insert(name, QString());
            } else if (valued.contains(name)) {
                if (hasValue) {
                    values.insert(name, argument.section(u'=', 1));
                } else if (i + 1 < arguments.size()) {
                    values.insert(name, arguments[++i]);
                } else {
                    throw UsageFault(QStringLiteral("%1: %2 needs a value").arg(command, name));
                }
            } else if (name == QStringLiteral("--backup") && flags.contains(QStringLiteral("--backup="))) {
                flagsSeen.insert(name, hasValue ? argument.section(u'=', 1) : QStringLiteral("~"));
            } else {
                throw UsageFault(QStringLiteral("%1: unknown option %2").arg(command, name));
            }
        }
    }

    bool has(const QString &name) const { return flagsSeen.contains(name) || values.contains(name); }
    QString value(const QString &name) const { return values.value(name, flagsSeen.value(name)); }

    // The default colours with those the options give put over them.
    colour::ColorTable colours(colour::ColorTable table) const
    {
        for (int property = 0; property < colour::PropertyCount; ++property) {
            if (!values.contains(ColourOptions[property]))
                continue;
            const QString text = values.value(ColourOptions[property]);
            const std::optional<colour::Rgb> rgb = colour::parseLegacyColour(text);
            if (!rgb)
                throw UsageFault(QStringLiteral("%1: \"%2\" is not a colour for %3 (give #RRGGBB or a colour name)")
                                     .arg(command_, text, ColourOptions[property]));
            table.at(property, colour::Red) = rgb->red;
            table.at(property, colour::Green) = rgb->green;
            table.at(property, colour::Blue) = rgb->blue;
        }
        return table;
    }

    QStringList operands;

private:
    QString command_;
    QHash<QString, QString> flagsSeen;
    QHash<QString, QString> values;
};

QString resultLine(const batch::PageResult &result)
{
    using Status = batch::PageResult::Status;
    switch (result.status) {
    case Status::Changed: return QStringLiteral("changed: %1").arg(result.path);
    case Status::WouldChange: return QStringLiteral("would change: %1: %2").arg(result.path, result.oldTag);
    case Status::Skipped: return QStringLiteral("skipped: %1: %2").arg(result.path, result.reason);
    case Status::Failed: return QStringLiteral("failed: %1: %2").arg(result.path, result.reason);
    case Status::Cancelled: return QStringLiteral("cancelled: %1").arg(result.path);
    }
    return QString();
}

// The batch that Ctrl+C or a termination stops between pages, leaving none half written.
std::atomic<batch::Batch *> running = nullptr;

void stopRunning(int)
{
    if (batch::Batch *run = running.load())
        run->cancel();
}

class StopOnSignals
{
public:
    explicit StopOnSignals(batch::Batch &run)
    {
        running = &run;
        struct sigaction action = {};
        action.sa_handler = stopRunning;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &oldInt_);
        ::sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~StopOnSignals()
    {
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
        running = nullptr;
    }

private:
    struct sigaction oldInt_ = {};
    struct sigaction oldTerm_ = {};
};

int apply(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QStringList valued(ColourOptions.begin(), ColourOptions.end());
    valued << QStringLiteral("--background") << QStringLiteral("--from");
    const Options options(QStringLiteral("apply"), arguments,
                          {QStringLiteral("--dry-run"), QStringLiteral("--backup=")}, valued);
    if (options.operands.isEmpty())
        throw UsageFault(QStringLiteral("apply: no page or folder given"));
    colour::ColorTable base = colour::defaultTable();
    QString image;
    if (options.has(QStringLiteral("--from"))) {
        const std::optional<html::PageColours> page = readPage(QStringLiteral("apply"), options.value(QStringLiteral("--from")), err);
        if (!page)
            throw PageFault();
        html::applyPageColours(*page, base);
        image = page->background.value_or(QString());
    }
    const colour::ColorTable table = options.colours(base);
    if (options.has(QStringLiteral("--background")))
        image = options.value(QStringLiteral("--background"));

    batch::Options batchOptions;
    batchOptions.tagLine = html::asciiWithReferences(colour::buildBodyTag(table, image));
    batchOptions.dryRun = options.has(QStringLiteral("--dry-run"));
    batchOptions.backupSuffix = options.value(QStringLiteral("--backup"));
    // A group of pages holds files open until it is flushed: allow as many as the system lets.
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // What a killed run left unfinished is put right first, and said.
    for (const QString &line : journal::recover().lines())
        err << "tintwright: " << line << '\n';
    batch::UndoStore undo(batch::UndoOwner::CommandLine);
    if (!batchOptions.dryRun)
        batchOptions.undo = &undo;
    const std::unique_ptr<batch::PageWriter> writer = batch::standardWriter();
    batch::Batch run(*writer, batchOptions);
    const StopOnSignals stop(run);
    run.onResult = [&out](const batch::PageResult &result) { out << resultLine(result) << '\n'; };
    batch::findPages(options.operands, [&run](const batch::FoundPage &page) { run.add(page.path, page.problem, page.followLink); });
    run.finish();
    out.flush();
    return run.counts().notChanged > 0 ? SomeFailed : Success;
}

int read(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const Options options(QStringLiteral("read"), arguments, {QStringLiteral("--css")}, {});
    if (options.operands.size() != 1)
        throw UsageFault(QStringLiteral("read: give exactly one page"));
    const std::optional<html::PageColours> page = readPage(QStringLiteral("read"), options.operands.first(), err);
    if (!page)
        return SomeFailed;
    colour::ColorTable table = colour::defaultTable();
    html::applyPageColours(*page, table);
    const QString image = page->background.value_or(QString());
    if (options.has(QStringLiteral("--css")))
        out << html::cssRules(table, image);
    else
        out << colour::buildBodyTag(table, image) << '\n';
    return Success;
}

int check(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const Options options(QStringLiteral("check"), arguments, {QStringLiteral("--json")},
                          QStringList(ColourOptions.begin(), ColourOptions.end()));
    const bool json = options.has(QStringLiteral("--json"));
    // Each page's colours, or the colours the options give when no page is named.
    QList<std::pair<QString, colour::ColorTable>> tables;
    bool skipped = false;
    if (options.operands.isEmpty())
        tables.append({QString(), options.colours(colour::defaultTable())});
    for (const QString &path : options.operands) {
        const std::optional<html::PageColours> page = readPage(QStringLiteral("check"), path, err);
        if (!page) {
            skipped = true;
            continue;
        }
        colour::ColorTable table = colour::defaultTable();
        html::applyPageColours(*page, table);
        tables.append({path, options.colours(table)});
    }

    bool failsAA = false;
    QJsonArray array;
    for (const auto &[path, table] : tables) {
        const QList<colour::ReadabilityRow> rows = colour::readabilityRows(table);
        for (const colour::ReadabilityRow &row : rows) {
            failsAA = failsAA || !colour::passes(row, colour::Level::AA);
            if (json)
                array.append(QJsonObject{{QStringLiteral("page"), path.isEmpty() ? QJsonValue() : QJsonValue(path)},
                                         {QStringLiteral("pair"), row.pair},
                                         {QStringLiteral("ratio"), row.ratio},
                                         {QStringLiteral("aa"), row.aa},
                                         {QStringLiteral("aa_large"), row.aaLarge},
                                         {QStringLiteral("aaa"), row.aaa},
                                         {QStringLiteral("apca"), row.apca}});
        }
        if (!json) {
            if (!path.isEmpty())
                out << path << ":\n";
            out << colour::readabilityText(rows);
        }
    }
    if (json)
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
    return failsAA || skipped ? SomeFailed : Success;
}

} // namespace

bool wantsCommand(const QStringList &arguments)
{
    return !ownArguments(arguments).isEmpty();
}

int run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const QStringList own = ownArguments(arguments);
    const QString command = own.value(0);
    try {
        if (command == QStringLiteral("--help") || command == QStringLiteral("-h")) {
            out << Usage;
            return Success;
        }
        if (command == QStringLiteral("--version")) {
            out << QStringLiteral("tintwright %1.%2.%3\n").arg(identity::Major).arg(identity::Minor).arg(identity::Revision);
            return Success;
        }
        if (command == QStringLiteral("apply"))
            return apply(own.mid(1), out, err);
        if (command == QStringLiteral("read"))
            return read(own.mid(1), out, err);
        if (command == QStringLiteral("check"))
            return check(own.mid(1), out, err);
        throw UsageFault(command.startsWith(u'-') ? QStringLiteral("unknown option %1").arg(command)
                                                  : QStringLiteral("unknown command %1").arg(command));
    } catch (const PageFault &) {
        out.flush();
        return SomeFailed;
    } catch (const UsageFault &fault) {
        out.flush();
        err << QStringLiteral("tintwright: ") << fault.message << '\n' << Usage;
        err.flush();
        return UsageError;
    }
}

} // namespace cli
