#include "gui/mainwindow/maincolours.h"
#include "gui/mainwindow/colorpanel.h"
#include "gui/mainwindow/frmhtml.h"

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

bool MainColours::greyOnly() const
{
    return window_.panel->chkLock->isChecked();
}

void MainColours::setColour(int role, colour::Rgb rgb)
{
    window_.panel->pickColour(role, rgb.red + 256 * rgb.green + 65536 * rgb.blue);
}
