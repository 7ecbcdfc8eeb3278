#pragma once

#include "gui/colourtools/colourhost.h"

#include <memory>

class ColourTools;
class Services;
class frmHtml;
struct Module1;

// The main window as the colour tools see it; makes the tools and hooks them into the window.
class MainWindowHost final : public ColourHost
{
public:
    MainWindowHost(frmHtml &window, Module1 &module, Services &services);
    ~MainWindowHost() override;

    ColourTools &tools() { return *tools_; }

    QWidget *hostWindow() override;
    int selectedProperty() const override;
    colour::Rgb colourOf(int property) const override;
    void setColour(int property, colour::Rgb colour) override;
    QString imageName() const override;
    void setImageName(const QString &name) override;
    QString documentFolder() const override;
    bool readColours(const QString &path) override;
    bool openPage(const QString &path) override;

private:
    frmHtml &window_;
    Module1 &module_;
    std::unique_ptr<ColourTools> tools_;
};
