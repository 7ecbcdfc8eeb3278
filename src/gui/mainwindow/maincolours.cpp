#include "gui/mainwindow/maincolours.h"
#include "gui/mainwindow/colorpanel.h"
#include "gui/mainwindow/frmhtml.h"
#include "core/html/pagecolours.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>

MainColours::MainColours(frmHtml &window) : ColourSource(&window), window_(window)
{
    connect(&window_, &frmHtml::tagBuilt, this, &ColourSource::changed);
}

const colour::ColorTable &MainColours::colours() const
{
    return window_.module().ColorTable;
}

QString MainColours::imageName() const
{
    return window_.txtImage->text();
}

QStringList MainColours::pictureFolders() const
{
    QStringList folders;
    if (!window_.module().CurrentFile.isEmpty())
        folders << QFileInfo(window_.module().CurrentFile).absolutePath();
    folders << window_.chooserFolder();
    return folders;
}

QString MainColours::pictureFile() const
{
    const QString name = imageName();
    const QString read = window_.pictureOfPageRead(name);
    if (!read.isEmpty())
        return read;
    // A name typed by hand is an address relative to the page the window works on, as a
    // browser reads it ("../img/my%20bg.gif"); when that finds nothing, the folders are searched.
    const QString page = window_.module().CurrentFile;
    if (page.isEmpty() || name.trimmed().isEmpty())
        return QString();
    // Asked at every colour step: the file system is asked again only when the name or the page move.
    if (name != besideName_ || page != besidePage_) {
        besideName_ = name;
        besidePage_ = page;
        beside_ = html::pictureBesidePage(page, name);
    }
    return beside_;
}

bool MainColours::greyOnly() const
{
    return window_.panel->chkLock->isChecked();
}

void MainColours::setColour(int role, colour::Rgb rgb)
{
    window_.panel->pickColour(role, rgb.red + 256 * rgb.green + 65536 * rgb.blue);
}
