#pragma once

#include "core/colour/colortable.h"
#include "core/colour/colourmemory.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>

class ColourHost;
class QAction;
class QMenu;
class QSettings;
class QWidget;
class Services;
class frmColours;
class ScreenPicker;

// The colour tools of the main window: remembered colours and the "Colours" window, schemes
// and palettes, drag and drop, recent pages. Reaches the window only through ColourHost.
class ColourTools : public QObject
{
    Q_OBJECT
public:
    ColourTools(ColourHost &host, Services &services, QObject *parent = nullptr);
    ~ColourTools() override;

    // Adds the tools' items to the window's File and Edit menus: the recent pages after
    // after, the scheme items after schemeAfter, the Edit items at the end.
    void addMenuItems(QMenu *file, QAction *after, QAction *schemeAfter, QMenu *edit);
    // A swatch of the window: it takes dropped colours for the property and can be dragged.
    void attachSwatch(QWidget *swatch, int property);
    // Pages and pictures dropped on the window are read or made the background.
    void takeFileDrops(QWidget *window);
    // Ctrl+V on the window, outside a text box, takes a colour from the clipboard.
    void takePastes(QWidget *window);

    const colour::ColourMemory &memory() const { return memory_; }
    QStringList recentPages() const { return recentPages_; }
    // The selected property's name, as the colour panel shows it.
    QString targetName() const;
    frmColours *coloursWindow() const;

    // A colour that stays this long is remembered as set; colours that come whole (a click, a
    // drop, a scheme) are remembered at once.
    int settleMs = 1500;

    // Where the tools keep what they remember; the program's settings unless a test says.
    static QString settingsFile();

    QAction *mnuEditColours = nullptr;
    QAction *mnuEditEnterColour = nullptr;
    QAction *mnuEditPickScreen = nullptr;
    ScreenPicker *screenPicker() const { return picker_; }
    QAction *mnuFileOpenScheme = nullptr;
    QAction *mnuFileSaveScheme = nullptr;
    QAction *mnuFileExportSchemeCss = nullptr;
    QMenu *mnuFileRecent = nullptr;

public slots:
    // Gives the selected property this colour and remembers it.
    void setSelectedColour(colour::Rgb colour);
    void setPropertyColour(int property, colour::Rgb colour);
    void keepColour(colour::Rgb colour);
    void keepCurrent();
    void removeSaved(int index);
    void importPalette();
    void importPaletteFrom(const QString &path);
    void showColours();
    void enterColour();
    // The colour under the pointer anywhere on the screen, for the selected property.
    void pickFromScreen();
    // A colour from the clipboard (any CSS colour, or a dragged colour's data) for the selected property.
    void pasteColour();
    void openScheme();
    bool openSchemeFrom(const QString &path);
    void saveScheme();
    void exportSchemeCss();
    // The window's colours or selection changed.
    void hostChanged();
    // A page was read or opened: it goes to the front of the recent pages.
    void notePage(const QString &path);
    // A dropped file: a page is read, a picture becomes the background. False when neither.
    bool takeFile(const QString &path);

signals:
    void memoryChanged();
    void targetChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void flushPending();
    void storeMemory();
    void rebuildRecentMenu();
    void openRecent(const QString &path);

    ColourHost &host_;
    Services &services_;
    std::unique_ptr<QSettings> settings_;
    colour::ColourMemory memory_;
    QStringList recentPages_;
    QPointer<frmColours> colours_;
    ScreenPicker *picker_ = nullptr;

    std::array<colour::Rgb, colour::PropertyCount> seen_{};
    int target_ = -1;
    struct Pending
    {
        int property;
        colour::Rgb colour;
    };
    std::optional<Pending> pending_;
    QTimer settle_;

    // Swatches of the window and the property each stands for.
    QHash<QObject *, int> swatches_;
    QPoint pressedAt_;
    QObject *pressed_ = nullptr;
    QWidget *dropWindow_ = nullptr;
};
