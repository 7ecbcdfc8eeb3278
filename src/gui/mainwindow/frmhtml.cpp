#include "gui/mainwindow/frmhtml.h"
#include "gui/batch/pagecommands.h"
#include "core/colour/bodytag.h"
#include "gui/mainwindow/colorpanel.h"
#include "gui/mainwindow/accessiblenames.h"
#include "gui/mainwindow/maincolours.h"
#include "gui/mainwindow/pagefiles.h"
#include "gui/dialogs/frmabout.h"
#include "gui/dialogs/frmbrowse.h"
#include "core/html/basehref.h"
#include "core/html/css.h"
#include "core/html/headerpage.h"
#include "core/html/tagreplace.h"
#include "core/platform/identity.h"
#include "gui/platform/drawings.h"
#include "gui/platform/plaintext.h"
#include "gui/readability/frmreadability.h"
#include "gui/platform/controlkeys.h"
#include "gui/platform/previewpage.h"
#include "gui/platform/services.h"
#include "gui/platform/widgets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

namespace {

const QString SampleMail = QStringLiteral("you@example.com");
const QString FileFilter = QStringLiteral(
    "Text File (*.txt) |*.txt | HTML Document (*.html;*.htm) |*.htm;*.html| All Files (*.*) | *.*");

// Client area below the menu bar, in twips; the toolbar covers its top 870.
constexpr int ClientWidth = 6270;
constexpr int ClientHeight = 5760;
constexpr int ToolbarHeight = 870;
constexpr QSize ToolButtonSize(45, 52);

struct ToolButton
{
    const char *caption;
    const char *tooltip;
    const char *picture; // empty for a separator
};

constexpr std::array<ToolButton, 11> ToolButtons{{
    {"", "", ""},
    {"Save", "Save HTML header file", ":/svg/1-disk.svg"},
    {"Apply", "Apply Settings to an HTML File.", ":/svg/8-apply.svg"},
    {"", "", ""},
    {"Copy", "Copy BODY tag to clipboard", ":/svg/2-copy.svg"},
    {"", "", ""},
    {"Email", "Enable email footer", ":/svg/6-mail.svg"},
    {"Back", "Select a background for your page", ":/svg/9-wallpaper.svg"},
    {"", "", ""},
    {"Preview", "Preview current settings", ":/svg/3-web.svg"},
    {"About", "About us", ":/svg/4-bulb.svg"},
}};

constexpr int EmailButton = 6;

// As the user would set it: pick the property, then type each channel into its box.
void typeColour(ColorPanel &panel, int property, colour::Rgb rgb)
{
    panel.ColorProperty[property]->setChecked(true);
    const std::array<qint16, colour::ChannelCount> channels{rgb.red, rgb.green, rgb.blue};
    for (int c = 0; c < colour::ChannelCount; ++c)
        panel.txtColor[c]->setText(QString::number(channels[c]));
}

} // namespace

frmHtml::frmHtml(Module1 &module, Services &services, QWidget *parent)
    : QMainWindow(parent), pages(std::make_unique<PageCommands>(this, services)), module_(module), services_(services)
{
    setObjectName(QStringLiteral("frmHtml"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(identity::title());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(twips::px(ClientWidth), twips::px(ClientHeight));
    setCentralWidget(client);

    buildMenus();
    buildToolbar();
    buildControls();
    setTabOrder();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Window shortcuts win over the text boxes' own keys: Ctrl+C copies the tag, not a selection.
    for (QWidget *box : client->findChildren<QWidget *>())
        if (qobject_cast<QLineEdit *>(box) || qobject_cast<QPlainTextEdit *>(box))
            box->installEventFilter(this);

    Form_Load();
    nameMainWindowControls(*this);
}

frmHtml::~frmHtml() = default;

void frmHtml::buildMenus()
{
    auto item = [this](QMenu *menu, const char *name, const QString &caption, QKeySequence shortcut, Handler handler) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1StringView(name));
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };

    QMenu *mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileNew = item(mnuFile, "mnuFileNew", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N), &frmHtml::mnuFileNew_Click);
    mnuFileSave = item(mnuFile, "mnuFileSave", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), &frmHtml::mnuFileSave_Click);
    mnuFileSaveAs = item(mnuFile, "mnuFileSaveAs", QStringLiteral("Save &As"), {}, &frmHtml::mnuFileSaveAs_Click);
    mnuFileApplyTo = item(mnuFile, "mnuFileApplyTo", QStringLiteral("Apply &To"), {}, &frmHtml::mnuFileApplyTo_Click);
    mnuFileApplyFolder = item(mnuFile, "mnuFileApplyFolder", QStringLiteral("Apply To &Folder.."), {}, &frmHtml::mnuFileApplyFolder_Click);
    mnuFileReadColours = item(mnuFile, "mnuFileReadColours", QStringLiteral("&Read Colours From.."), QKeySequence(Qt::CTRL | Qt::Key_O), &frmHtml::mnuFileReadColours_Click);
    mnuFileExportHtml5 = item(mnuFile, "mnuFileExportHtml5", QStringLiteral("&Export HTML5 Page.."), {}, &frmHtml::mnuFileExportHtml5_Click);
    mnuFile->addSeparator()->setObjectName(QStringLiteral("Sep3"));
    mnuFilePreview = item(mnuFile, "mnuFilePreview", QStringLiteral("&Preview"), QKeySequence(Qt::CTRL | Qt::Key_P), &frmHtml::mnuFilePreview_Click);
    mnuFile->addSeparator()->setObjectName(QStringLiteral("Sep1"));
    mnufileExit = item(mnuFile, "mnufileExit", QStringLiteral("E&xit"), {}, &frmHtml::mnufileExit_Click);

    QMenu *mnuEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    mnuEditCopy = item(mnuEdit, "mnuEditCopy", QStringLiteral("Copy &Body Tag"), QKeySequence(Qt::CTRL | Qt::Key_C), &frmHtml::mnuEditCopy_Click);
    mnuEditCopyCss = item(mnuEdit, "mnuEditCopyCss", QStringLiteral("Copy as &CSS"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), &frmHtml::mnuEditCopyCss_Click);
    mnuEdit->addSeparator()->setObjectName(QStringLiteral("Sep2"));
    mnuEditBackground = item(mnuEdit, "mnuEditBackground", QStringLiteral("Select &Background"), QKeySequence(Qt::CTRL | Qt::Key_B), &frmHtml::mnuEditBackground_Click);
    mnuEditMail = mnuEdit->addAction(QStringLiteral("Email Footer"));
    mnuEditMail->setObjectName(QStringLiteral("mnuEditMail"));
    mnuEditMail->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    mnuEditMail->setCheckable(true);
    // Qt flips a checkable item before it reports the click; the handler decides from the mark
    // as it stood, so put it back first.
    connect(mnuEditMail, &QAction::triggered, this, [this] {
        mnuEditMail->setChecked(!mnuEditMail->isChecked());
        mnuEditMail_Click();
    });
    mnuEdit->addSeparator()->setObjectName(QStringLiteral("SepReadability"));
    mnuEditReadability = item(mnuEdit, "mnuEditReadability", QStringLiteral("Check &Readability"),
                              QKeySequence(Qt::CTRL | Qt::Key_R), &frmHtml::mnuEditReadability_Click);

    mnuEdit->addSeparator()->setObjectName(QStringLiteral("SepUndo"));
    mnuEditUndo = item(mnuEdit, "mnuEditUndo", QStringLiteral("&Undo Apply"), QKeySequence(Qt::CTRL | Qt::Key_Z), &frmHtml::mnuEditUndo_Click);
    mnuEditUndo->setEnabled(false);

    QMenu *mnuAbout = menuBar()->addMenu(QStringLiteral("&About"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
    mnuAboutSplash = item(mnuAbout, "mnuAboutSplash", QStringLiteral("&Splash Screen"), {}, &frmHtml::mnuAboutSplash_Click);
    mnuAboutAbout = item(mnuAbout, "mnuAboutAbout", QStringLiteral("&About"), QKeySequence(Qt::CTRL | Qt::Key_A), &frmHtml::mnuAboutAbout_Click);
    mnuAbout->addSeparator()->setObjectName(QStringLiteral("Sep4"));
    mnuAboutUpdates = item(mnuAbout, "mnuAboutUpdates", QStringLiteral("&Check for Updates"), {}, &frmHtml::mnuAboutUpdates_Click);
}

void frmHtml::buildToolbar()
{
    Toolbar1 = new QToolBar(client);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setGeometry(0, 0, client->width(), twips::px(ToolbarHeight));
    Toolbar1->setIconSize(QSize(32, 32));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setFocusPolicy(Qt::NoFocus);

    for (int index = 1; index < int(ToolButtons.size()); ++index) {
        const ToolButton &button = ToolButtons[index];
        if (!*button.picture) {
            toolbarButtons[index] = Toolbar1->addSeparator();
            continue;
        }
        QAction *action = Toolbar1->addAction(drawings::icon(QLatin1StringView(button.picture)), QLatin1StringView(button.caption));
        action->setObjectName(QStringLiteral("Toolbar1Button%1").arg(index));
        action->setToolTip(QLatin1StringView(button.tooltip));
        action->setCheckable(index == EmailButton);
        connect(action, &QAction::triggered, this, [this, index] { Toolbar1_ButtonClick(index); });
        if (QWidget *widget = Toolbar1->widgetForAction(action)) {
            widget->setFixedSize(ToolButtonSize);
            widget->setFocusPolicy(Qt::NoFocus);
        }
        toolbarButtons[index] = action;
    }
    // The frames reach two pixels into the toolbar's band; they are drawn over it.
    Toolbar1->lower();
}

void frmHtml::buildControls()
{
    panel = new ColorPanel(client, module_.ColorTable, module_.CurrentProperty, services_);
    connect(panel, &ColorPanel::BuildBodyTag, this, &frmHtml::BuildBodyTag);

    Frame2 = makeAt<QGroupBox>(client, QStringLiteral("Frame2"), {120, 2640, 1932, 1188}, QStringLiteral("Background:"));
    Label4 = makeAt<QLabel>(Frame2, QStringLiteral("Label4"), {144, 240, 1692, 252}, QStringLiteral("File name:"));
    txtImage = makeAt<QLineEdit>(Frame2, QStringLiteral("txtImage"), {120, 480, 1692, 288});
    connect(txtImage, &QLineEdit::textChanged, this, &frmHtml::txtImage_Change);
    cmdBrowse = makeAt<QPushButton>(client, QStringLiteral("cmdBrowse"), {528, 3456, 1164, 300}, QStringLiteral("&Browse"));
    connect(cmdBrowse, &QPushButton::clicked, this, &frmHtml::cmdBrowse_Click);

    Frame3 = makeAt<QGroupBox>(client, QStringLiteral("Frame3"), {96, 3936, 6012, 876},
                               QStringLiteral("Title and Footer Properties"));
    Label6 = makeAt<QLabel>(Frame3, QStringLiteral("Label6"), {192, 240, 492, 252}, QStringLiteral("Title:"));
    Label7 = makeAt<QLabel>(Frame3, QStringLiteral("Label7"), {2928, 240, 876, 252}, QStringLiteral("Email: "));
    txtTitle = makeAt<QLineEdit>(client, QStringLiteral("txtTitle"), {240, 4416, 2508, 288}, QStringLiteral("Enter your title here"));
    txtMail = makeAt<QLineEdit>(client, QStringLiteral("txtMail"), {2976, 4416, 2940, 288}, SampleMail);
    txtMail->setEnabled(false);
    for (QLineEdit *box : {txtImage, txtTitle, txtMail})
        keepOneLine(box);

    Label5 = makeAt<QLabel>(client, QStringLiteral("Label5"), {240, 4896, 828, 204}, QStringLiteral("Body Tag:"));
    txtAnswer = makeAt<QPlainTextEdit>(client, QStringLiteral("txtAnswer"), {144, 5136, 6012, 492});
    txtAnswer->setReadOnly(true);
    txtAnswer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtAnswer->setTabChangesFocus(true);
    txtAnswer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtAnswer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtAnswer->setFocusPolicy(Qt::StrongFocus);
    txtAnswer->document()->setDocumentMargin(2);

    // Drawn in front of their frames.
    cmdBrowse->raise();
    txtTitle->raise();
    txtMail->raise();
}

void frmHtml::setTabOrder()
{
    ColorPanel &p = *panel;
    const QList<QWidget *> order{
        p.ColorProperty[0], p.ColorProperty[1], p.ColorProperty[2], p.ColorProperty[3], p.ColorProperty[4],
        p.ScrollColor[0], p.txtColor[0], p.ScrollColor[1], p.txtColor[1], p.ScrollColor[2], p.txtColor[2],
        p.cmdColors, p.chkLock, txtImage, cmdBrowse, txtTitle, txtMail, txtAnswer,
    };
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

bool frmHtml::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        for (const QAction *action : findChildren<QAction *>())
            // A disabled item leaves the key to the box (Ctrl+Z undoes typing while there is no Apply to undo).
            if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed) {
                event->ignore();
                return true;
            }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmHtml::Form_Load()
{
    panel->loadDefaults();
    BuildBodyTag();
}

void frmHtml::BuildBodyTag()
{
    replacePlainText(txtAnswer, colour::buildBodyTag(module_.ColorTable, txtImage->text()));
    emit tagBuilt();
}

bool frmHtml::WriteHeaderFile(const QString &path, bool preview)
{
    html::HeaderPage page;
    page.bodyTag = txtAnswer->toPlainText();
    page.title = txtTitle->text();
    page.preview = preview;
    page.footer = mnuEditMail->isChecked();
    page.mail = txtMail->text();
    page.sampleLink = identity::makerAddress();
    if (preview)
        page.baseFolder = previewBaseFolder();
    page.major = identity::Major;
    page.minor = identity::Minor;
    const QString error = html::writeHeaderPage(path, page);
    if (!error.isEmpty())
        services_.messageBox(this, error, QStringLiteral("Cannot Save File"), Services::Icon::Critical);
    return error.isEmpty();
}

void frmHtml::ApplyBodyTag(const QString &path, bool preview)
{
    if (path.isEmpty())
        return;
    bool cancelled = false;
    const html::ApplyResult result = pages->applyOne(path, txtAnswer->toPlainText(), preview, module_.CurrentFile, &cancelled);
    if (!preview)
        updateUndo();
    if (cancelled)
        return;
    switch (result.outcome) {
    case html::ApplyResult::Outcome::NotFound:
        services_.messageBox(this, QStringLiteral("<BODY> Not Found"), QStringLiteral("Error Reading File"),
                             Services::Icon::Exclamation);
        return;
    case html::ApplyResult::Outcome::Failed:
        services_.messageBox(this, result.error, QStringLiteral("Cannot Open File"), Services::Icon::Critical);
        return;
    case html::ApplyResult::Outcome::Replaced:
        if (!preview) {
            module_.AppliedMode = true;
            module_.CurrentFile = path;
            setWindowTitle(identity::title() + QStringLiteral(" - ") + path);
        }
        return;
    }
}

void frmHtml::txtImage_Change()
{
    BuildBodyTag();
}

frmHtml::Handler frmHtml::toolbarHandler(int index)
{
    switch (index) {
    case 1: return &frmHtml::mnuFileSave_Click;
    case 2: return &frmHtml::mnuFileApplyTo_Click;
    case 4: return &frmHtml::mnuEditCopy_Click;
    case 6: return &frmHtml::mnuEditMail_Click;
    case 7: return &frmHtml::mnuEditBackground_Click;
    case 9: return &frmHtml::mnuFilePreview_Click;
    case 10: return &frmHtml::mnuAboutAbout_Click;
    default: return nullptr;
    }
}

void frmHtml::Toolbar1_ButtonClick(int index)
{
    if (const Handler handler = toolbarHandler(index))
        (this->*handler)();
}

void frmHtml::mnuFileNew_Click()
{
    txtMail->setText(SampleMail);
    module_.CurrentFile.clear();
    module_.AppliedMode = false;
    savedStamp_.reset();
    setWindowTitle(identity::title());
    txtImage->setText(QString());
    imageFolder_.clear();
    Form_Load();
}

void frmHtml::mnuFileSave_Click()
{
    if (module_.CurrentFile.isEmpty())
        mnuFileSaveAs_Click();
    else if (!module_.AppliedMode)
        saveHeaderPage();
    else
        ApplyBodyTag(module_.CurrentFile, false);
}

void frmHtml::saveHeaderPage()
{
    // A page the author edited since we wrote it is not overwritten without a word.
    if (savedStamp_ && savedPath_ == module_.CurrentFile && !savedStamp_->matches(module_.CurrentFile)) {
        enum { Overwrite, PutTagIn, Cancel };
        const int answer = services_.question(
            this, QStringLiteral("The file has been changed since it was saved. Overwrite it with a new page, or put the BODY tag into it?"),
            QString(), {QStringLiteral("Overwrite"), QStringLiteral("Put the Tag In"), QStringLiteral("Cancel")}, Cancel, Cancel);
        if (answer == Cancel)
            return;
        if (answer == PutTagIn) {
            ApplyBodyTag(module_.CurrentFile, false);
            return;
        }
    }
    if (WriteHeaderFile(module_.CurrentFile, false))
        rememberSaved();
}

void frmHtml::rememberSaved()
{
    savedPath_ = module_.CurrentFile;
    savedStamp_ = batch::FileStamp::of(savedPath_);
}

void frmHtml::mnuFileSaveAs_Click()
{
    const QString name = services_.saveFileName(this, QStringLiteral("Save HTML Header File As.."), FileFilter);
    if (name.isEmpty())
        return;
    const bool written = WriteHeaderFile(name, false);
    // Even when writing failed, the name is the document's from now on.
    module_.CurrentFile = name;
    if (written)
        rememberSaved();
    else
        savedStamp_.reset();
    setWindowTitle(identity::title() + QStringLiteral(" - ") + name);
}

void frmHtml::mnuFileApplyTo_Click()
{
    const QStringList names = services_.openFileNames(this, QStringLiteral("Apply BODY Settings To.."), FileFilter);
    if (names.size() > 1)
        ApplyToPages(names);
    else
        ApplyBodyTag(names.value(0), false);
}

void frmHtml::mnuFileApplyFolder_Click()
{
    const QString folder = services_.folderName(this, QStringLiteral("Apply BODY Settings To Folder.."));
    if (!folder.isEmpty())
        ApplyToPages({folder});
}

void frmHtml::ApplyToPages(const QStringList &paths)
{
    pages->applyToPages(paths, txtAnswer->toPlainText());
    updateUndo();
}

void frmHtml::mnuEditUndo_Click()
{
    pages->undo();
    updateUndo();
}

void frmHtml::updateUndo()
{
    mnuEditUndo->setEnabled(pages->canUndo());
}

void frmHtml::mnuFileReadColours_Click()
{
    const std::optional<html::PageColours> page = PageFiles(this, services_).readColours();
    if (!page)
        return;
    // Each colour goes in as the user would type it; then the panel shows what it showed before.
    const int shown = module_.CurrentProperty;
    for (int p = 0; p < colour::PropertyCount; ++p)
        if (page->colours[p])
            typeColour(*panel, p, *page->colours[p]);
    panel->ColorProperty[shown]->setChecked(true);
    if (page->background)
        txtImage->setText(*page->background);
}

void frmHtml::mnuFileExportHtml5_Click()
{
    html::Html5Page page;
    page.table = module_.ColorTable;
    page.image = txtImage->text();
    page.title = txtTitle->text();
    page.footer = mnuEditMail->isChecked();
    page.mail = txtMail->text();
    page.major = identity::Major;
    page.minor = identity::Minor;
    PageFiles(this, services_).exportHtml5(page);
}

QString frmHtml::previewPagePath()
{
    if (!previewPage_)
        previewPage_ = std::make_unique<PreviewPage>();
    return previewPage_->path();
}

void frmHtml::mnuFilePreview_Click()
{
    const QString page = previewPagePath();
    if (page.isEmpty()) {
        // No folder would take the page: there is nothing to write or show.
        services_.messageBox(this, previewPage_->errorString(), QStringLiteral("Cannot Save File"), Services::Icon::Critical);
        return;
    }
    if (!module_.AppliedMode) {
        WriteHeaderFile(page, true);
    } else {
        ApplyBodyTag(page, true);
        html::insertBaseTag(page, previewBaseFolder());
    }
    setEnabled(false);
    const bool opened = services_.openUrl(this, QUrl::fromLocalFile(page));
    setEnabled(true);
    if (!opened)
        services_.messageBox(this,
                             QStringLiteral("No web browser could be started to show %1. Check that this desktop has "
                                            "a default web browser set up.").arg(QDir::toNativeSeparators(page)),
                             QStringLiteral("Cannot Open Browser"), Services::Icon::Critical);
}

QString frmHtml::previewBaseFolder() const
{
    if (!module_.CurrentFile.isEmpty())
        return QFileInfo(module_.CurrentFile).absolutePath();
    return imageFolder_;
}

void frmHtml::mnufileExit_Click()
{
    close();
}

void frmHtml::mnuEditCopy_Click()
{
    services_.setClipboardText(txtAnswer->toPlainText());
}

void frmHtml::mnuEditCopyCss_Click()
{
    services_.setClipboardText(html::cssRules(module_.ColorTable, txtImage->text()));
}

void frmHtml::mnuEditBackground_Click()
{
    cmdBrowse_Click();
}

void frmHtml::cmdBrowse_Click()
{
    frmBrowse chooser(txtImage, services_, this);
    if (chooser.exec() == QDialog::Accepted)
        imageFolder_ = QFileInfo(chooser.fullName()).absolutePath();
}

void frmHtml::mnuEditMail_Click()
{
    const bool on = !mnuEditMail->isChecked();
    mnuEditMail->setChecked(on);
    txtMail->setEnabled(on);
    toolbarButtons[EmailButton]->setChecked(on);
}

void frmHtml::mnuEditReadability_Click()
{
    if (!readability_)
        {
        if (!colours_)
            colours_ = new MainColours(*this);
        readability_ = new frmReadability(this, *colours_, services_);
    }
    readability_->show();
    readability_->raise();
    readability_->activateWindow();
}

frmReadability *frmHtml::readabilityWindow() const
{
    return readability_;
}

void frmHtml::mnuAboutSplash_Click()
{
    if (showSplash_)
        showSplash_();
}

void frmHtml::mnuAboutAbout_Click()
{
    frmAbout box(services_, this);
    box.exec();
}

void frmHtml::mnuAboutUpdates_Click()
{
    openMakerPage(services_, this);
}

void frmHtml::Form_Unload()
{
    if (previewPage_)
        previewPage_->remove();
    // The copies kept to undo go with the program, whenever the window itself is deleted.
    pages->clear();
    updateUndo();
}

void frmHtml::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}
