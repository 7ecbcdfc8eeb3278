#pragma once

#include "gui/mainwindow/module1.h"
#include "core/batch/filestamp.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class ColorPanel;
class MainColours;
class PageCommands;
class PreviewPage;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class Services;
class frmReadability;

// The main window: colour panel, swatches, image name, title and e-mail boxes, the BODY tag,
// menus and toolbar.
class frmHtml : public QMainWindow
{
    Q_OBJECT
public:
    frmHtml(Module1 &module, Services &services, QWidget *parent = nullptr);
    ~frmHtml() override;

    // How "Splash Screen" shows the splash; set by the application.
    void setSplashScreen(std::function<void()> showSplash) { showSplash_ = std::move(showSplash); }

    // Where Preview writes its page; made on first use, one name for the whole run.
    QString previewPagePath();

    using Handler = void (frmHtml::*)();
    // The handler a toolbar button (1..10) calls; none for separators.
    static Handler toolbarHandler(int index);

    void Form_Load();
    void BuildBodyTag();
    // Writes a starter page with the current settings; reports its own failure.
    // Gives true when the page was written.
    bool WriteHeaderFile(const QString &path, bool preview);
    // Puts the current tag into the page at path; reports its own failures. Unless previewing,
    // a success makes that page the current document.
    void ApplyBodyTag(const QString &path, bool preview);
    void Toolbar1_ButtonClick(int index);

    // Commands, reached from the menus and the toolbar.
    void mnuFileNew_Click();
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuFileApplyTo_Click();
    void mnuFileReadColours_Click();
    void mnuFileExportHtml5_Click();
    void mnuFilePreview_Click();
    void mnufileExit_Click();
    void mnuEditCopy_Click();
    void mnuEditCopyCss_Click();
    void mnuFileApplyFolder_Click();
    void mnuEditUndo_Click();
    void mnuEditBackground_Click();
    void mnuEditMail_Click();
    void mnuEditReadability_Click();
    void mnuAboutSplash_Click();
    void mnuAboutAbout_Click();
    void mnuAboutUpdates_Click();
    void cmdBrowse_Click();
    void txtImage_Change();

    ColorPanel *panel = nullptr;
    QWidget *client = nullptr;
    QToolBar *Toolbar1 = nullptr;
    // Index 1..10 as numbered on the toolbar; separators included.
    std::array<QAction *, 11> toolbarButtons{};
    QGroupBox *Frame2 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *txtImage = nullptr;
    QPushButton *cmdBrowse = nullptr;
    QGroupBox *Frame3 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLineEdit *txtTitle = nullptr;
    QLineEdit *txtMail = nullptr;
    QLabel *Label5 = nullptr;
    QPlainTextEdit *txtAnswer = nullptr;

    QAction *mnuFileNew = nullptr;
    QAction *mnuFileSave = nullptr;
    QAction *mnuFileSaveAs = nullptr;
    QAction *mnuFileApplyTo = nullptr;
    QAction *mnuFileReadColours = nullptr;
    QAction *mnuFileExportHtml5 = nullptr;
    QAction *mnuFileApplyFolder = nullptr;
    QAction *mnuFilePreview = nullptr;
    QAction *mnufileExit = nullptr;
    QAction *mnuEditUndo = nullptr;
    QAction *mnuEditCopy = nullptr;
    QAction *mnuEditCopyCss = nullptr;
    QAction *mnuEditBackground = nullptr;
    QAction *mnuEditMail = nullptr;
    QAction *mnuEditReadability = nullptr;
    QAction *mnuAboutSplash = nullptr;
    QAction *mnuAboutAbout = nullptr;
    QAction *mnuAboutUpdates = nullptr;

    // Apply and its undo, with their progress; tests set how pages are written.
    const std::unique_ptr<PageCommands> pages;
    // The folder the chooser last took a picture from; relative image names may live there.
    QString chooserFolder() const { return imageFolder_; }
    frmReadability *readabilityWindow() const;
    const Module1 &module() const { return module_; }

signals:
    // The BODY tag was built again: a colour or the image name may have changed.
    void tagBuilt();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildControls();
    void setTabOrder();
    void Form_Unload();
    // Finds the pages the paths name, shows them for review, writes them and reports.
    void ApplyToPages(const QStringList &paths);
    void saveHeaderPage();
    void rememberSaved();
    void updateUndo();
    // The folder a preview page's relative names belong to: the document's, else the one the
    // chooser last took a picture from; empty when there is neither.
    QString previewBaseFolder() const;

    Module1 &module_;
    Services &services_;
    std::function<void()> showSplash_;
    std::unique_ptr<PreviewPage> previewPage_;
    // What Save last wrote as a header page, to notice when someone else changed it since.
    QString savedPath_;
    std::optional<batch::FileStamp> savedStamp_;
    QString imageFolder_;
    MainColours *colours_ = nullptr;
    QPointer<frmReadability> readability_;
};
