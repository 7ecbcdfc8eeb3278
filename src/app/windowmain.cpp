// The window's program: started by tintwright when no command is given, with its arguments.
#include "gui/program/program.h"
#include "gui/platform/appearance.h"
#include "core/batch/journal.h"
#include "core/platform/fsname.h"
#include "core/platform/identity.h"
#include "gui/platform/drawings.h"
#include "gui/platform/qtservices.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tintwright"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3").arg(identity::Major).arg(identity::Minor).arg(identity::Revision));
    QApplication::setDesktopFileName(QStringLiteral("org.example.tintwright"));
    // The program ends when its own windows are gone, not when Qt counts none visible.
    QApplication::setQuitOnLastWindowClosed(false);

    applyAppearance();

    QApplication::setWindowIcon(drawings::icon(QStringLiteral(":/svg/icon.svg")));

    // QApplication has taken its own options out of argv; what is left is ours. Names are bytes.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(fsname::decode(argv[i]));

    QtServices services;
    // What a killed run left unfinished is put right before anything else, and said.
    const QStringList repaired = journal::recover().lines();
    if (!repaired.isEmpty())
        services.messageBox(nullptr, repaired.join(u'\n'), QStringLiteral("Pages Put Right"), Services::Icon::Exclamation);

    Program program(services);
    // A page to open, as a file manager's Open With gives it.
    program.setPageToOpen(Program::pageInArguments(arguments));
    QObject::connect(&program, &Program::finished, &app, &QApplication::quit, Qt::QueuedConnection);
    program.Main();
    return app.exec();
}
