#include "gui/program/program.h"
#include "gui/program/frmsplash.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/platform/previewpage.h"

#include <QTimer>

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
