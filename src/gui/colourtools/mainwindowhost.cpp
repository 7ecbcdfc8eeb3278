#include "gui/colourtools/mainwindowhost.h"
#include "gui/colourtools/colourtools.h"
#include "gui/mainwindow/colorpanel.h"
#include "gui/mainwindow/frmhtml.h"
#include "gui/platform/widgets.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>

MainWindowHost::MainWindowHost(frmHtml &window, Module1 &module, Services &services)
    : window_(window), module_(module), tools_(std::make_unique<ColourTools>(*this, services))
{
    auto *file = window.menuBar()->findChild<QMenu *>(QStringLiteral("mnuFile"));
    auto *edit = window.menuBar()->findChild<QMenu *>(QStringLiteral("mnuEdit"));
    if (file && edit)
        tools_->addMenuItems(file, window.mnuFileReadColours, window.mnuFileExportHtml5, edit);

    ColorPanel &panel = *window.panel;
    tools_->attachSwatch(panel.Background, colour::Background);
    tools_->attachSwatch(panel.lblText, colour::Text);
    tools_->attachSwatch(panel.lblLink, colour::Link);
    tools_->attachSwatch(panel.lblALink, colour::ALink);
    tools_->attachSwatch(panel.lblVLink, colour::VLink);
    tools_->takeFileDrops(&window);
    tools_->takePastes(&window);

    ColourTools *tools = tools_.get();
    QObject::connect(&window, &frmHtml::tagBuilt, tools, &ColourTools::hostChanged);
    for (QRadioButton *option : panel.ColorProperty)
        QObject::connect(option, &QRadioButton::toggled, tools, &ColourTools::hostChanged);
    QObject::connect(&window, &frmHtml::pageRead, tools, &ColourTools::notePage);
}

MainWindowHost::~MainWindowHost() = default;

QWidget *MainWindowHost::hostWindow()
{
    return &window_;
}

int MainWindowHost::selectedProperty() const
{
    return module_.CurrentProperty;
}

colour::Rgb MainWindowHost::colourOf(int property) const
{
    const colour::ColorTable &t = module_.ColorTable;
    return {t.at(property, colour::Red), t.at(property, colour::Green), t.at(property, colour::Blue)};
}

void MainWindowHost::setColour(int property, colour::Rgb colour)
{
    window_.panel->pickColour(property, colour.red + 256 * colour.green + 65536 * colour.blue);
}

QString MainWindowHost::imageName() const
{
    return window_.txtImage->text();
}

void MainWindowHost::setImageName(const QString &name)
{
    window_.txtImage->setText(name);
}

QString MainWindowHost::documentFolder() const
{
    return module_.CurrentFile.isEmpty() ? QString() : QFileInfo(module_.CurrentFile).absolutePath();
}

bool MainWindowHost::readColours(const QString &path)
{
    return window_.readColours(path);
}

bool MainWindowHost::openPage(const QString &path)
{
    return window_.openPage(path);
}
