#pragma once

#include "gui/program/frmsplash.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/mainwindow/module1.h"

#include <QObject>
#include <QPointer>

class Services;

// The running program: its shared state and its two top-level windows. It ends when neither
// window is loaded any more.
class Program : public QObject
{
    Q_OBJECT
public:
    explicit Program(Services &services, QObject *parent = nullptr);
    ~Program() override;

    // Start-up: shows the splash, modeless.
    void Main();

    // Shows the main window modeless, creating and loading it first when it is not loaded.
    void showMainWindow();
    // "Splash Screen": the splash, modal, with its timer off.
    void showSplashModal();

    frmHtml *mainWindow() const { return main_; }
    frmSplash *splash() const { return splash_; }

    Module1 module;

signals:
    void finished();

private:
    frmSplash *loadSplash();
    void windowUnloaded();

    Services &services_;
    QPointer<frmHtml> main_;
    QPointer<frmSplash> splash_;
};
