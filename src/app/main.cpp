#include "cli/cli.h"
#include "core/platform/fsname.h"

#include <QCoreApplication>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

// tintwright runs its commands itself, linked to Qt Core alone so that a script calling it once
// per page does not pay for loading the window's libraries; anything else goes to the window's
// program, which lives beside it in the build tree and under libexec when installed.
namespace {

// The window's program, found from where this program really is: never from PATH or the
// current folder.
std::string windowProgram()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    self[length] = '\0';
    std::string folder(self);
    folder.erase(folder.rfind('/') + 1);
    for (const char *relative : {TINTWRIGHT_WINDOW_FROM_BINDIR, "tintwright-window"}) {
        const std::string candidate = folder + relative;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return folder + TINTWRIGHT_WINDOW_FROM_BINDIR;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(fsname::decode(argv[i]));
    if (!cli::wantsCommand(arguments)) {
        const std::string window = windowProgram();
        ::execv(window.c_str(), argv);
        std::fprintf(stderr, "tintwright: cannot start the window: %s: %s\n", window.c_str(), std::strerror(errno));
        return 1;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tintwright"));
    cli::Output out(STDOUT_FILENO);
    cli::Output err(STDERR_FILENO);
    return cli::run(arguments, out, err);
}
