#include "gui/program/program.h"
#include "gui/program/frmsplash.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/platform/previewpage.h"

#include "core/platform/fsname.h"

#include <QDir>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <QTimer>
#include <utility>

Program::Program(Services &services, QObject *parent) : QObject(parent), services_(services) {}

Program::~Program()
{
    delete main_;
    delete splash_;
}

void Program::Main()
{
    PreviewPage::removeLeftovers();
    loadSplash()->show();
}

frmSplash *Program::loadSplash()
{
    if (!splash_) {
        splash_ = new frmSplash(*this);
        // A widget reports its destruction before weak pointers to it are cleared.
        connect(splash_, &QObject::destroyed, this, [this] {
            splash_ = nullptr;
            windowUnloaded();
        });
    }
    return splash_;
}

void Program::showMainWindow()
{
    if (!main_) {
        main_ = new frmHtml(module, services_);
        main_->setSplashScreen([this] { showSplashModal(); });
        connect(main_, &QObject::destroyed, this, [this] {
            main_ = nullptr;
            windowUnloaded();
        });
    }
    main_->show();
    main_->raise();
    main_->activateWindow();
    if (!pageToOpen_.isEmpty())
        main_->openPage(std::exchange(pageToOpen_, QString()));
}

namespace {

// Whether the name is a folder or a regular file; by its bytes, as it may not be UTF-8.
struct Kind {
    bool dir = false;
    bool file = false;
};

Kind kindOf(const QString &name)
{
    struct stat info {};
    if (::stat(fsname::encode(name).constData(), &info) != 0)
        return {};
    return {S_ISDIR(info.st_mode), S_ISREG(info.st_mode)};
}

} // namespace

void Program::setPageToOpen(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) {
        pageToOpen_ = path.isEmpty() ? QString() : QDir::cleanPath(path);
        return;
    }
    // The current folder's name may not be UTF-8 either.
    char here[PATH_MAX];
    const QString folder = ::getcwd(here, sizeof here) ? fsname::decode(here) : QDir::currentPath();
    pageToOpen_ = QDir::cleanPath(folder + QLatin1Char('/') + path);
}

QString Program::pageInArguments(const QStringList &arguments)
{
    static const QStringList commands{QStringLiteral("apply"), QStringLiteral("read"), QStringLiteral("check"),
                                      QStringLiteral("undo"), QStringLiteral("help")};
    const QStringList own = arguments.mid(1);
    if (own.isEmpty() || commands.contains(own.front()))
        return QString();
    for (const QString &argument : own) {
        const Kind kind = kindOf(argument);
        const QString base = argument.section(QLatin1Char('/'), -1);
        const QString suffix = base.contains(QLatin1Char('.')) ? base.section(QLatin1Char('.'), -1).toLower() : QString();
        const bool page = suffix == QLatin1String("htm") || suffix == QLatin1String("html");
        if (argument.startsWith(QLatin1Char('-')) || kind.dir || (!kind.file && !page))
            return QString();
    }
    return own.front();
}

void Program::showSplashModal()
{
    frmSplash *splash = loadSplash();
    splash->Timer1->stop();
    splash->showModal();
}

void Program::windowUnloaded()
{
    if (!main_ && !splash_)
        emit finished();
}
