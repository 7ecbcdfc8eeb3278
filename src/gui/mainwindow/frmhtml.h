#pragma once

#include "gui/mainwindow/editcommand.h"
#include "gui/mainwindow/module1.h"
#include "core/batch/filestamp.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

namespace html {
struct PageColours;
}
class ColorPanel;
class ColourTools;
class MainColours;
class MainWindowHost;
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
class QUndoStack;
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
    void mnuEditUndoApply_Click();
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
    // The window's edits, undone and redone step by step.
    QUndoStack *edits = nullptr;
    QAction *mnuEditUndo = nullptr;
    QAction *mnuEditRedo = nullptr;
    QAction *mnuEditUndoApply = nullptr;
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
    // The picture named image where a browser showing the page last read finds it, when image
    // is that page's picture; empty otherwise.
    QString pictureOfPageRead(const QString &image) const;
    frmReadability *readabilityWindow() const;
    const Module1 &module() const { return module_; }
    // Reads a page's colours as Read Colours From does, reporting its own failures.
    bool readColours(const QString &path);
    // Reads a page's colours and makes it the document, in applied mode (opening the program with it).
    bool openPage(const QString &path);
    ColourTools &colourTools() const;

signals:
    // The BODY tag was built again: a colour or the image name may have changed.
    void tagBuilt();
    // A page's colours were read.
    void pageRead(const QString &path);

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
    // Takes a page's colours and picture name in as the user would type them.
    void takeColours(const html::PageColours &page, const QString &path);
    // Records a change of the colours, the picture name or the lock as one undo step.
    void noteEdit();
    EditState editState() const;
    void restoreEdit(const EditState &state);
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
    QByteArray savedHash_;
    QString imageFolder_;
    QString pageReadImage_, pageReadPicture_;
    MainColours *colours_ = nullptr;
    EditState lastEdit_;
    bool restoring_ = false;
    // Steps that fold into one: those of one drag, and those of one user action.
    int nextEditKey_ = 0;
    int dragKey_ = 0;
    int actionKey_ = 0;
    QPointer<frmReadability> readability_;
    std::unique_ptr<MainWindowHost> colourHost_;
};
