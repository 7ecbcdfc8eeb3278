#include "gui/dialogs/frmbrowse.h"
#include "gui/dialogs/accessiblenames.h"
#include "core/platform/mounttable.h"
#include "core/preview/previewsizing.h"
#include "gui/platform/pictures.h"
#include "gui/platform/services.h"
#include "gui/platform/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QPromise>
#include <QStyle>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int ClientWidth = 6840;
constexpr int ClientHeight = 5430;
// The window's light grey, which transparent pixels of a picture let through.
constexpr QRgb PreviewBackground = qRgb(192, 192, 192);

// A twips rectangle with fractions, in whole pixels.
QRect pixelRect(const QRectF &twips)
{
    const auto px = [](double t) { return qRound(t / twips::PerPixel); };
    return QRect(px(twips.left()), px(twips.top()), qMax(1, px(twips.width())), qMax(1, px(twips.height())));
}

// Runs in a worker: the picture's size, its place in the preview box, and the picture decoded
// at that size (or at the screen's finer pixels, never beyond its own). Gives nothing when a
// newer selection cancelled it.
void decodePreview(QPromise<PreviewPicture> &promise, PreviewPicture picture, qreal pixelRatio)
{
    // A lower priority for the decoders' threads, so that the window's thread wins the processor
    // whenever both want it (Linux gives each thread its own nice value).
    static thread_local const bool niced = setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10) == 0;
    Q_UNUSED(niced);
    const QSize natural = pictures::size(picture.path, &picture.error);
    if (natural.isValid()) {
        picture.shown = pixelRect(preview::placement(float(natural.width() * twips::PerPixel),
                                                     float(natural.height() * twips::PerPixel)));
        const QSize fine = (QSizeF(picture.shown.size()) * pixelRatio).toSize().boundedTo(natural).expandedTo(picture.shown.size());
        picture.image = pictures::decode(picture.path, fine, PreviewBackground, &picture.error,
                                         [&promise] { return promise.isCanceled(); });
    }
    if (!promise.isCanceled())
        promise.addResult(std::move(picture));
}

// The previews' own threads: two, so that a picture on a slow disk holds up only itself.
QThreadPool &previewThreads()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(2);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

} // namespace

FolderList::FolderList(QWidget *parent) : QListWidget(parent)
{
    connect(this, &QListWidget::itemDoubleClicked, this, &FolderList::openItem);
}

bool FolderList::setPath(const QString &path)
{
    const QDir dir(path);
    if (!dir.exists() || !dir.isReadable())
        return false;
    const QString absolute = QDir::cleanPath(dir.absolutePath());
    QStringList chain;
    for (QDir up(absolute);; ) {
        chain.prepend(up.absolutePath());
        if (up.isRoot() || !up.cdUp())
            break;
    }
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    int depth = 0;
    for (const QString &folder : chain) {
        const QString name = QDir(folder).isRoot() ? folder : QDir(folder).dirName();
        auto *item = new QListWidgetItem(open, QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(Qt::UserRole, folder);
        ++depth;
    }
    const QStringList subfolders = QDir(absolute).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &sub : subfolders) {
        auto *item = new QListWidgetItem(closed, QString(depth * 2, QLatin1Char(' ')) + sub, this);
        item->setData(Qt::UserRole, QDir(absolute).filePath(sub));
    }
    setCurrentRow(int(chain.size()) - 1);
    if (absolute != path_) {
        path_ = absolute;
        emit pathChanged();
    }
    return true;
}

void FolderList::openItem(QListWidgetItem *item)
{
    if (item)
        setPath(item->data(Qt::UserRole).toString());
}

void FolderList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openItem(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void FolderList::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    // The style marks neither the list nor its current row when the list has the focus: a
    // ring inside its frame does, in the highlight colour, which stands out of light and dark
    // lists alike (the style's own focus rectangle fades into a dark one).
    if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
}

void FolderList::focusInEvent(QFocusEvent *event)
{
    QListWidget::focusInEvent(event);
    viewport()->update();
}

void FolderList::focusOutEvent(QFocusEvent *event)
{
    QListWidget::focusOutEvent(event);
    viewport()->update();
}

frmBrowse::frmBrowse(QLineEdit *imageName, Services &services, QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      imageName_(imageName), services_(services)
{
    setObjectName(QStringLiteral("frmBrowse"));
    setWindowTitle(QStringLiteral("Background Image.."));
    setFixedSize(twips::px(ClientWidth), twips::px(ClientHeight));
    setBackColor(this, QColor(192, 192, 192));

    auto label = [this](const char *name, const QString &text, int l, int t, int w, int h) {
        return makeAt<ClickLabel>(this, QLatin1StringView(name), {l, t, w, h}, text);
    };
    Label1 = label("Label1", QStringLiteral("File Listing:"), 240, 96, 876, 204);
    File1 = new QListWidget(this);
    File1->setObjectName(QStringLiteral("File1"));
    placeAt(File1, 192, 336, 3180, 1845);
    File1->setSelectionMode(QAbstractItemView::SingleSelection);
    cmdProp = new QPushButton(QStringLiteral("File P&roperties"), this);
    cmdProp->setObjectName(QStringLiteral("cmdProp"));
    placeAt(cmdProp, 1440, 2280, 1815, 375);
    Label2 = label("Label2", QStringLiteral("Directory:"), 195, 2520, 900, 210);
    Dir1 = new FolderList(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    placeAt(Dir1, 192, 2760, 3180, 1890);
    Label3 = label("Label3", QStringLiteral("Drive:"), 240, 4752, 1644, 204);
    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    placeAt(Drive1, 192, 4992, 3180, 288);

    Shape1 = new Shape(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    placeAt(Shape1, 3600, 180, 3024, 3432);
    Shape1->setFilled(false);
    Shape1->setBorderColor(QColor(128, 128, 128));
    Shape2 = new Shape(this);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    placeAt(Shape2, 3610, 190, 3030, 3435);
    Shape2->setFilled(false);
    Shape2->setBorderColor(Qt::white);
    Shape1->raise();

    lblPreview = new QLabel(QStringLiteral("Preview Disabled"), this);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    placeAt(lblPreview, 4272, 1728, 1740, 828);
    lblPreview->setAlignment(Qt::AlignCenter);
    lblPreview->setWordWrap(true);
    QFont previewFont(QStringLiteral("Arial"));
    previewFont.setPointSizeF(16.5);
    lblPreview->setFont(previewFont);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    placeAt(Image1, 3660, 190, 2592, 3036);
    Image1->setScaledContents(true);
    Image1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Image1->hide();

    chkPreview = new QCheckBox(QStringLiteral("&Preview Image Selected"), this);
    chkPreview->setObjectName(QStringLiteral("chkPreview"));
    placeAt(chkPreview, 3696, 3696, 2205, 252);
    chkFull = new QCheckBox(QStringLiteral("Use &Full Path"), this);
    chkFull->setObjectName(QStringLiteral("chkFull"));
    placeAt(chkFull, 3696, 3984, 1350, 252);
    Label4 = new QLabel(QStringLiteral("File Name:"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    placeAt(Label4, 3645, 4320, 930, 210);
    txtFile = new QLineEdit(this);
    txtFile->setObjectName(QStringLiteral("txtFile"));
    placeAt(txtFile, 3600, 4560, 2988, 252);
    txtFile->setReadOnly(true);
    QPalette filePalette = txtFile->palette();
    filePalette.setColor(QPalette::Base, palette().color(QPalette::Inactive, QPalette::Window));
    txtFile->setPalette(filePalette);
    Command2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    placeAt(Command2, 4560, 4944, 972, 396);
    Command1 = new QPushButton(QStringLiteral("&OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    placeAt(Command1, 5712, 4944, 972, 396);
    for (QPushButton *button : {cmdProp, Command1, Command2}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // From the mount table alone: asking each mount whether it is ready could hang on one.
    const QStringList drives = mounts::machineMountPoints();
    Drive1->addItems(drives);
    const QString currentFolder = QDir::currentPath();
    Drive1->setCurrentText(mounts::mountPointOf(currentFolder, drives));
    Dir1->setPath(currentFolder);
    fileFolder_ = Dir1->path();

    connect(Label1, &ClickLabel::clicked, this, &frmBrowse::Label1_Click);
    connect(Label2, &ClickLabel::clicked, this, &frmBrowse::Label2_Click);
    connect(Label3, &ClickLabel::clicked, this, &frmBrowse::Label3_Click);
    connect(Drive1, &QComboBox::activated, this, &frmBrowse::Drive1_Change);
    connect(Dir1, &FolderList::pathChanged, this, &frmBrowse::Dir1_Change);
    connect(File1, &QListWidget::itemSelectionChanged, this, &frmBrowse::File1_Click);
    connect(File1, &QListWidget::itemDoubleClicked, this, &frmBrowse::File1_DblClick);
    connect(chkFull, &QCheckBox::toggled, this, &frmBrowse::chkFull_Click);
    connect(chkPreview, &QCheckBox::toggled, this, &frmBrowse::chkPreview_Click);
    connect(cmdProp, &QPushButton::clicked, this, &frmBrowse::cmdProp_Click);
    connect(Command1, &QPushButton::clicked, this, &frmBrowse::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmBrowse::Command2_Click);
    connect(&preview_, &QFutureWatcher<PreviewPicture>::finished, this, &frmBrowse::previewReady);

    setTabOrder(File1, cmdProp);
    setTabOrder(cmdProp, Dir1);
    setTabOrder(Dir1, Drive1);
    setTabOrder(Drive1, chkPreview);
    setTabOrder(chkPreview, chkFull);
    setTabOrder(chkFull, Command2);
    setTabOrder(Command2, Command1);
    nameChooserControls(*this);

    Form_Load();
}

frmBrowse::~frmBrowse()
{
    cancelPreview();
}

void frmBrowse::Form_Load()
{
    patterns_ = QStringLiteral("*.jpg;*.gif").split(QLatin1Char(';'));
    fillFiles();
    txtFile->setText(selectedFileName());
}

void frmBrowse::fillFiles()
{
    const QSignalBlocker quiet(File1); // a new folder selects nothing; no click
    File1->clear();
    // Without QDir::CaseSensitive the patterns match regardless of case: IMG_0001.JPG is listed.
    File1->addItems(QDir(fileFolder_).entryList(patterns_, QDir::Files, QDir::Name | QDir::IgnoreCase));
}

QString frmBrowse::selectedFileName() const
{
    const QList<QListWidgetItem *> selected = File1->selectedItems();
    return selected.isEmpty() ? QString() : selected.constFirst()->text();
}

QString frmBrowse::fullName() const
{
    QString folder = fileFolder_;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + selectedFileName();
}

void frmBrowse::Drive1_Change()
{
    // A drive that cannot be read is ignored; the lists stay where they were.
    Dir1->setPath(Drive1->currentText());
}

void frmBrowse::Dir1_Change()
{
    fileFolder_ = Dir1->path();
    fillFiles();
}

void frmBrowse::showFailure(const QString &error)
{
    services_.messageBox(this, error, QStringLiteral("Cannot Open File"), Services::Icon::Critical);
}

void frmBrowse::File1_Click()
{
    cancelPreview();
    Image1->hide();
    txtFile->setText(chkFull->isChecked() ? fullName() : selectedFileName());
    if (!chkPreview->isChecked()) {
        lblPreview->show();
        return;
    }
    lblPreview->hide();
    if (selectedFileName().isEmpty())
        return;
    startPreview(fullName());
}

void frmBrowse::startPreview(const QString &path)
{
    PreviewPicture picture;
    picture.selection = selection_;
    picture.path = path;
    preview_.setFuture(QtConcurrent::run(&previewThreads(), decodePreview, std::move(picture), devicePixelRatioF()));
}

void frmBrowse::cancelPreview()
{
    // A result still on its way belongs to an older selection from now on and is dropped.
    ++selection_;
    preview_.cancel();
}

void frmBrowse::previewReady()
{
    const QFuture<PreviewPicture> future = preview_.future();
    if (future.isCanceled() || future.resultCount() == 0)
        return;
    const PreviewPicture picture = future.result();
    if (picture.selection != selection_)
        return;
    if (picture.image.isNull())
        return showFailure(picture.error);
    // The frame goes around the picture, so that even a 1 x 1 picture shows its pixel.
    const int frame = Image1->frameWidth();
    Image1->setGeometry(picture.shown.adjusted(-frame, -frame, frame, frame));
    Image1->setPixmap(QPixmap::fromImage(picture.image));
    Image1->show();
    emit previewShown(picture.path);
}

void frmBrowse::File1_DblClick()
{
    Command1_Click();
}

void frmBrowse::chkFull_Click()
{
    txtFile->setText(chkFull->isChecked() ? fullName() : selectedFileName());
}

void frmBrowse::chkPreview_Click()
{
    File1_Click();
}

void frmBrowse::cmdProp_Click()
{
    if (services_.showFileProperties(this, fullName()) <= 32)
        services_.messageBox(this, QStringLiteral("Couldn't Display Properties"), QStringLiteral("Error"), Services::Icon::Critical);
    activateWindow();
}

void frmBrowse::Command1_Click()
{
    cancelPreview();
    imageName_->setText(chkFull->isChecked() ? fullName() : txtFile->text());
    accept();
}

void frmBrowse::Command2_Click()
{
    cancelPreview();
    reject();
}

void frmBrowse::Label1_Click()
{
    File1->setFocus();
}

void frmBrowse::Label2_Click()
{
    Dir1->setFocus();
}

void frmBrowse::Label3_Click()
{
    Drive1->setFocus();
}
