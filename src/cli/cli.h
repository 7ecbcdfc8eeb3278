#pragma once

#include "cli/output.h"

#include <QStringList>

// The command line: apply, read and check, for scripts and build pipelines. Qt Core only, so
// a command starts fast and needs no display.
namespace cli {

enum ExitStatus { Success = 0, SomeFailed = 1, UsageError = 2, CheckFailed = 3, Stopped = 4 };

// True when the arguments (program name first) name a command or an option of the command line
// (Qt's own windowing options aside). False starts the window, which takes the arguments.
bool wantsCommand(const QStringList &arguments);

// Runs the command the arguments name; gives the exit status.
int run(const QStringList &arguments, Output &out, Output &err);

} // namespace cli
