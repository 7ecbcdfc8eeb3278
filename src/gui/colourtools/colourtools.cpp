#include "gui/colourtools/colourtools.h"
#include "core/colour/palette.h"
#include "core/platform/fsname.h"
#include "core/platform/safewrite.h"
#include "gui/colourtools/colourhost.h"
#include "gui/colourtools/colourswatch.h"
#include "gui/colourtools/frmcolours.h"
#include "gui/colourtools/frmentercolour.h"
#include "gui/colourtools/screenpicker.h"
#include "core/colour/csscolour.h"
#include "gui/platform/services.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QShortcut>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardPaths>

using colour::Rgb;

namespace {

constexpr int RecentPageCount = 8;
const QString PaletteFilter = QStringLiteral("GIMP Palette (*.gpl)|*.gpl|All Files (*.*)|*.*");
const QString CssFilter = QStringLiteral("Style Sheet (*.css)|*.css|All Files (*.*)|*.*");
const QString RecentKey = QStringLiteral("pages/recent");

const std::array<QString, colour::PropertyCount> PropertyNames{
    QStringLiteral("background"), QStringLiteral("text"), QStringLiteral("link"), QStringLiteral("active link"),
    QStringLiteral("visited link")};

bool isPage(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("htm") || suffix == QLatin1String("html") || suffix == QLatin1String("xhtml")
        || suffix == QLatin1String("shtml");
}

bool isPicture(const QString &path)
{
    static const QStringList suffixes{QStringLiteral("gif"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("png"), QStringLiteral("webp"), QStringLiteral("bmp"),
                                      QStringLiteral("svg")};
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

// A menu item's text for a path: one line, with its ampersands shown as such.
QString menuText(int index, const QString &path)
{
    QString shown = fsname::display(QDir::toNativeSeparators(path));
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}

} // namespace

QString ColourTools::settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tintwright/colours.conf");
}

ColourTools::ColourTools(ColourHost &host, Services &services, QObject *parent)
    : QObject(parent), host_(host), services_(services),
      settings_(std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat))
{
    memory_.load(*settings_);
    for (const QString &page : settings_->value(RecentKey).toStringList())
        if (!page.isEmpty() && !recentPages_.contains(page) && recentPages_.size() < RecentPageCount)
            recentPages_.append(page);
    for (int p = 0; p < colour::PropertyCount; ++p)
        seen_[p] = host_.colourOf(p);
    target_ = host_.selectedProperty();
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &ColourTools::flushPending);
}

ColourTools::~ColourTools()
{
    flushPending();
    delete colours_;
}

void ColourTools::addMenuItems(QMenu *file, QAction *after, QAction *schemeAfter, QMenu *edit)
{
    auto insertAfter = [](QMenu *menu, QAction *anchor, QAction *action) {
        const QList<QAction *> actions = menu->actions();
        const qsizetype at = actions.indexOf(anchor);
        menu->insertAction(at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr, action);
    };
    // Owned by the menus, so that the window finds them among its own shortcuts.
    auto make = [file](const char *name, const QString &caption, QKeySequence shortcut) {
        auto *action = new QAction(caption, file);
        action->setObjectName(QLatin1StringView(name));
        action->setShortcut(shortcut);
        return action;
    };

    mnuFileRecent = new QMenu(QStringLiteral("Recent &Pages"), file);
    mnuFileRecent->setObjectName(QStringLiteral("mnuFileRecent"));
    insertAfter(file, after, mnuFileRecent->menuAction());
    rebuildRecentMenu();

    mnuFileOpenScheme = make("mnuFileOpenScheme", QStringLiteral("Open Sc&heme.."), {});
    mnuFileSaveScheme = make("mnuFileSaveScheme", QStringLiteral("Save Sche&me As.."), {});
    mnuFileExportSchemeCss = make("mnuFileExportSchemeCss", QStringLiteral("Export Scheme as CSS &Variables.."), {});
    QAction *anchor = schemeAfter;
    for (QAction *action : {mnuFileOpenScheme, mnuFileSaveScheme, mnuFileExportSchemeCss}) {
        insertAfter(file, anchor, action);
        anchor = action;
    }
    connect(mnuFileOpenScheme, &QAction::triggered, this, &ColourTools::openScheme);
    connect(mnuFileSaveScheme, &QAction::triggered, this, &ColourTools::saveScheme);
    connect(mnuFileExportSchemeCss, &QAction::triggered, this, &ColourTools::exportSchemeCss);

    edit->addSeparator()->setObjectName(QStringLiteral("SepColourTools"));
    mnuEditPickScreen = make("mnuEditPickScreen", QStringLiteral("Pick From &Screen"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    edit->addAction(mnuEditPickScreen);
    connect(mnuEditPickScreen, &QAction::triggered, this, &ColourTools::pickFromScreen);
    mnuEditEnterColour = make("mnuEditEnterColour", QStringLiteral("&Enter Colour.."), QKeySequence(Qt::CTRL | Qt::Key_K));
    edit->addAction(mnuEditEnterColour);
    connect(mnuEditEnterColour, &QAction::triggered, this, &ColourTools::enterColour);
    mnuEditColours = make("mnuEditColours", QStringLiteral("C&olours.."), QKeySequence(Qt::CTRL | Qt::Key_H));
    edit->addAction(mnuEditColours);
    connect(mnuEditColours, &QAction::triggered, this, &ColourTools::showColours);
}

void ColourTools::attachSwatch(QWidget *swatch, int property)
{
    swatches_.insert(swatch, property);
    // The colour box's ground is drawn by a shape that lets the mouse through; as a swatch it
    // must be found under the pointer, or a drag could neither start nor land on it.
    swatch->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    swatch->setAcceptDrops(true);
    swatch->installEventFilter(this);
    connect(swatch, &QObject::destroyed, this, [this, swatch] { swatches_.remove(swatch); });
}

void ColourTools::takeFileDrops(QWidget *window)
{
    dropWindow_ = window;
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

QString ColourTools::targetName() const
{
    return PropertyNames[qBound(0, host_.selectedProperty(), colour::PropertyCount - 1)];
}

void ColourTools::setSelectedColour(Rgb colour)
{
    setPropertyColour(host_.selectedProperty(), colour);
}

void ColourTools::setPropertyColour(int property, Rgb colour)
{
    host_.setColour(property, colour);
    hostChanged();
    // A whole colour, not a step on the way to one: remembered at once.
    if (!pending_ || pending_->colour != colour)
        pending_ = Pending{property, colour};
    flushPending();
}

void ColourTools::hostChanged()
{
    const int target = host_.selectedProperty();
    if (target != target_) {
        target_ = target;
        emit targetChanged();
    }
    for (int p = 0; p < colour::PropertyCount; ++p) {
        const Rgb now = host_.colourOf(p);
        if (now == seen_[p])
            continue;
        seen_[p] = now;
        if (pending_ && pending_->property != p)
            flushPending();
        pending_ = Pending{p, now};
        settle_.start(settleMs);
    }
}

void ColourTools::flushPending()
{
    settle_.stop();
    if (!pending_)
        return;
    const Rgb colour = pending_->colour;
    pending_.reset();
    if (memory_.noteSet(colour))
        storeMemory();
}

void ColourTools::storeMemory()
{
    memory_.store(*settings_);
    settings_->sync();
    emit memoryChanged();
}

void ColourTools::keepColour(Rgb colour)
{
    if (!memory_.save(colour)) {
        services_.messageBox(colours_ ? static_cast<QWidget *>(colours_) : host_.hostWindow(),
                             QStringLiteral("All %1 places for saved colours are taken. Remove one first.")
                                 .arg(colour::ColourMemory::SavedSize),
                             QStringLiteral("Colours"), Services::Icon::Exclamation);
        return;
    }
    storeMemory();
}

void ColourTools::keepCurrent()
{
    keepColour(host_.colourOf(host_.selectedProperty()));
}

void ColourTools::removeSaved(int index)
{
    memory_.removeSaved(index);
    storeMemory();
}

void ColourTools::importPalette()
{
    QWidget *owner = colours_ ? static_cast<QWidget *>(colours_) : host_.hostWindow();
    const QString path = services_.openFileName(owner, QStringLiteral("Import Palette"), PaletteFilter);
    if (!path.isEmpty())
        importPaletteFrom(path);
}

void ColourTools::importPaletteFrom(const QString &path)
{
    QWidget *owner = colours_ ? static_cast<QWidget *>(colours_) : host_.hostWindow();
    QString error;
    std::optional<palette::Palette> read;
    if (const std::optional<QByteArray> bytes = palette::readSmallFile(path, &error))
        read = palette::parseGpl(*bytes, &error);
    if (!read) {
        services_.messageBox(owner, error, QStringLiteral("Cannot Import Palette"), Services::Icon::Exclamation);
        return;
    }
    QList<Rgb> colours;
    for (const palette::Entry &e : read->entries)
        colours.append(e.rgb);
    const int before = memory_.saved().size();
    const int added = memory_.saveAll(colours);
    storeMemory();
    int fresh = 0;
    QList<Rgb> distinct;
    for (const Rgb &c : colours)
        if (!distinct.contains(c)) {
            distinct.append(c);
            if (!memory_.saved().mid(0, before).contains(c))
                ++fresh;
        }
    if (added < fresh)
        services_.messageBox(owner,
                             QStringLiteral("%1 of the palette's %2 new colours were saved: all %3 places are taken now.")
                                 .arg(added)
                                 .arg(fresh)
                                 .arg(colour::ColourMemory::SavedSize),
                             QStringLiteral("Import Palette"), Services::Icon::Exclamation);
}

void ColourTools::showColours()
{
    if (!colours_)
        colours_ = new frmColours(*this, host_.hostWindow());
    colours_->show();
    colours_->raise();
    colours_->activateWindow();
}

void ColourTools::pickFromScreen()
{
    if (!picker_) {
        picker_ = new ScreenPicker(this);
        connect(picker_, &ScreenPicker::picked, this, &ColourTools::setSelectedColour);
        connect(picker_, &ScreenPicker::failed, this, [this](const QString &why) {
            services_.messageBox(host_.hostWindow(), why, QStringLiteral("Pick From Screen"), Services::Icon::Exclamation);
        });
    }
    picker_->pick();
}

void ColourTools::enterColour()
{
    frmEnterColour box(targetName(), host_.hostWindow());
    if (services_.runDialog(box) && box.colour())
        setSelectedColour(*box.colour());
}

void ColourTools::takePastes(QWidget *window)
{
    // A shortcut, not a menu item: text boxes keep their own Ctrl+V.
    auto *paste = new QShortcut(QKeySequence::Paste, window);
    paste->setObjectName(QStringLiteral("pasteColour"));
    paste->setContext(Qt::WindowShortcut);
    connect(paste, &QShortcut::activated, this, &ColourTools::pasteColour);
}

void ColourTools::pasteColour()
{
    const QWidget *focus = QApplication::focusWidget();
    if (auto *box = qobject_cast<const QLineEdit *>(focus); box && !box->isReadOnly())
        return;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    std::optional<Rgb> colour = data && data->hasColor() ? colourFromMimeData(data) : std::nullopt;
    QString error;
    if (!colour) {
        const QString text = QGuiApplication::clipboard()->text().trimmed();
        const colour::CssColourResult result = colour::parseCssColour(text, colour::CssForms::All);
        colour = result.rgb;
        if (!colour)
            error = text.isEmpty() ? QStringLiteral("The clipboard holds no text.")
                                   : QStringLiteral("The clipboard holds no colour: \"%1\" %2").arg(text.left(60), result.error);
    }
    if (!colour) {
        services_.messageBox(host_.hostWindow(), error, QStringLiteral("Paste Colour"), Services::Icon::Exclamation);
        return;
    }
    setSelectedColour(*colour);
}

void ColourTools::openScheme()
{
    const QString path = services_.openFileName(host_.hostWindow(), QStringLiteral("Open Scheme"), PaletteFilter);
    if (!path.isEmpty())
        openSchemeFrom(path);
}

bool ColourTools::openSchemeFrom(const QString &path)
{
    QString error;
    std::optional<palette::Scheme> scheme;
    if (const std::optional<QByteArray> bytes = palette::readSmallFile(path, &error))
        scheme = palette::schemeFromGpl(*bytes, &error);
    if (!scheme) {
        services_.messageBox(host_.hostWindow(), error, QStringLiteral("Cannot Open Scheme"), Services::Icon::Exclamation);
        return false;
    }
    // Each colour goes in as a pick would; then the panel shows the property it showed before.
    const int shown = host_.selectedProperty();
    for (int p = 0; p < colour::PropertyCount; ++p)
        host_.setColour(p, {scheme->table.at(p, colour::Red), scheme->table.at(p, colour::Green), scheme->table.at(p, colour::Blue)});
    host_.setColour(shown, host_.colourOf(shown));
    host_.setImageName(scheme->image);
    hostChanged();
    flushPending();
    return true;
}

namespace {

palette::Scheme currentScheme(const ColourHost &host)
{
    palette::Scheme scheme;
    for (int p = 0; p < colour::PropertyCount; ++p) {
        const Rgb c = host.colourOf(p);
        scheme.table.at(p, colour::Red) = c.red;
        scheme.table.at(p, colour::Green) = c.green;
        scheme.table.at(p, colour::Blue) = c.blue;
    }
    scheme.image = host.imageName();
    return scheme;
}

} // namespace

void ColourTools::saveScheme()
{
    const QString path = services_.saveFileName(host_.hostWindow(), QStringLiteral("Save Scheme As"), PaletteFilter);
    if (path.isEmpty())
        return;
    const QString error = safewrite::writeFile(path, palette::schemeToGpl(currentScheme(host_), QFileInfo(path).completeBaseName()));
    if (!error.isEmpty())
        services_.messageBox(host_.hostWindow(), error, QStringLiteral("Cannot Save File"), Services::Icon::Critical);
}

void ColourTools::exportSchemeCss()
{
    const QString path = services_.saveFileName(host_.hostWindow(), QStringLiteral("Export Scheme as CSS Variables"), CssFilter);
    if (path.isEmpty())
        return;
    const QString error = safewrite::writeFile(path, palette::cssCustomProperties(currentScheme(host_)).toUtf8());
    if (!error.isEmpty())
        services_.messageBox(host_.hostWindow(), error, QStringLiteral("Cannot Save File"), Services::Icon::Critical);
}

void ColourTools::notePage(const QString &path)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    recentPages_.removeAll(full);
    recentPages_.prepend(full);
    while (recentPages_.size() > RecentPageCount)
        recentPages_.removeLast();
    settings_->setValue(RecentKey, recentPages_);
    settings_->sync();
    rebuildRecentMenu();
}

void ColourTools::rebuildRecentMenu()
{
    if (!mnuFileRecent)
        return;
    mnuFileRecent->clear();
    for (int i = 0; i < recentPages_.size(); ++i) {
        const QString path = recentPages_[i];
        QAction *action = mnuFileRecent->addAction(menuText(i, path));
        action->setObjectName(QStringLiteral("mnuFileRecent%1").arg(i));
        connect(action, &QAction::triggered, this, [this, path] { openRecent(path); });
    }
    mnuFileRecent->setEnabled(!recentPages_.isEmpty());
}

void ColourTools::openRecent(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        recentPages_.removeAll(path);
        settings_->setValue(RecentKey, recentPages_);
        rebuildRecentMenu();
    }
    host_.openPage(path);
}

bool ColourTools::takeFile(const QString &path)
{
    if (isPage(path))
        return host_.readColours(path);
    if (!isPicture(path))
        return false;
    // A picture in the document's folder (or below) keeps a name relative to the page.
    const QString folder = host_.documentFolder();
    QString name = QFileInfo(path).absoluteFilePath();
    if (!folder.isEmpty()) {
        const QString relative = QDir(folder).relativeFilePath(name);
        if (!relative.startsWith(QLatin1String("../")) && !QDir::isAbsolutePath(relative))
            name = relative;
    }
    host_.setImageName(name);
    return true;
}

bool ColourTools::eventFilter(QObject *watched, QEvent *event)
{
    const auto swatch = swatches_.constFind(watched);
    if (swatch != swatches_.constEnd()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                pressed_ = watched;
                pressedAt_ = static_cast<QMouseEvent *>(event)->position().toPoint();
            }
            break;
        case QEvent::MouseButtonRelease:
            pressed_ = nullptr;
            break;
        case QEvent::MouseMove:
            if (pressed_ == watched
                && (static_cast<QMouseEvent *>(event)->position().toPoint() - pressedAt_).manhattanLength()
                    >= QApplication::startDragDistance()) {
                pressed_ = nullptr;
                dragColour(static_cast<QWidget *>(watched), host_.colourOf(*swatch));
                return true;
            }
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Each move is answered too: another program's drag asks again at every step.
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (colourFromMimeData(drag->mimeData())) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (const std::optional<Rgb> c = colourFromMimeData(drop->mimeData())) {
                drop->acceptProposedAction();
                setPropertyColour(*swatch, *c);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    // Files on the window, and on swatches that take no colour from them.
    if (watched == dropWindow_ || swatch != swatches_.constEnd()) {
        if (event->type() == QEvent::DragEnter) {
            auto *drag = static_cast<QDragEnterEvent *>(event);
            const QList<QUrl> urls = drag->mimeData()->urls();
            if (urls.size() == 1 && urls[0].isLocalFile() && (isPage(urls[0].toLocalFile()) || isPicture(urls[0].toLocalFile()))) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            const QList<QUrl> urls = drop->mimeData()->urls();
            if (urls.size() == 1 && urls[0].isLocalFile()) {
                drop->acceptProposedAction();
                takeFile(urls[0].toLocalFile());
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

frmColours *ColourTools::coloursWindow() const
{
    return colours_;
}
