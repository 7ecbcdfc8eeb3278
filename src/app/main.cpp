#include "gui/program/program.h"
#include "gui/platform/appearance.h"
#include "core/platform/identity.h"
#include "gui/platform/drawings.h"
#include "gui/platform/qtservices.h"
#include "cli/cli.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>

namespace {

// A command runs without a display: no window, no splash, not even the windowing system.
int runCommand(int argc, char *argv[], const QStringList &arguments)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tintwright"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    return cli::run(arguments, out, err);
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // A page to open (as a file manager's "Open With" gives it) goes to the window.
    const QString page = Program::pageInArguments(arguments);
    if (page.isEmpty() && cli::wantsCommand(arguments))
        return runCommand(argc, argv, arguments);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tintwright"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3").arg(identity::Major).arg(identity::Minor).arg(identity::Revision));
    QApplication::setDesktopFileName(QStringLiteral("org.example.tintwright"));
    // The program ends when its own windows are gone, not when Qt counts none visible.
    QApplication::setQuitOnLastWindowClosed(false);

    applyAppearance();

    QApplication::setWindowIcon(drawings::icon(QStringLiteral(":/svg/icon.svg")));

    QtServices services;
    Program program(services);
    program.setPageToOpen(page);
    QObject::connect(&program, &Program::finished, &app, &QApplication::quit, Qt::QueuedConnection);
    program.Main();
    return app.exec();
}
