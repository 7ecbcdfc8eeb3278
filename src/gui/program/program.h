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
    // A page given on the command line: the main window opens it when it first shows.
    void setPageToOpen(const QString &path);
    // The page the window should open for these arguments (Qt's own options already taken
    // out, the program's name first): the first argument, when every argument names a page
    // (an existing file, or a name ending in .htm or .html) and the first is no command word.
    // Empty when the arguments are for the command line.
    static QString pageInArguments(const QStringList &arguments);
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
    QString pageToOpen_;
};
