#pragma once

#include <QStringList>
#include <QTextStream>

// The command line: apply, read and check, for scripts and build pipelines. Needs no display.
namespace cli {

enum ExitStatus { Success = 0, SomeFailed = 1, UsageError = 2 };

// True when the arguments (program name first) hold anything but Qt's own options: a command,
// --help, --version, or a word that is wrong and gets the usage. False starts the window.
bool wantsCommand(const QStringList &arguments);

// Runs the command the arguments name; gives the exit status.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace cli
