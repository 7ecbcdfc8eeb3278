#include "gui/program/program.h"
#include "gui/program/frmsplash.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/platform/previewpage.h"

#include <QFileInfo>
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

void Program::setPageToOpen(const QString &path)
{
    pageToOpen_ = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

QString Program::pageInArguments(const QStringList &arguments)
{
    static const QStringList commands{QStringLiteral("apply"), QStringLiteral("read"), QStringLiteral("check"),
                                      QStringLiteral("help")};
    const QStringList own = arguments.mid(1);
    if (own.isEmpty() || commands.contains(own.front()))
        return QString();
    for (const QString &argument : own) {
        const QFileInfo file(argument);
        const QString suffix = file.suffix().toLower();
        const bool page = suffix == QLatin1String("htm") || suffix == QLatin1String("html");
        if (argument.startsWith(QLatin1Char('-')) || file.isDir() || (!file.isFile() && !page))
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
