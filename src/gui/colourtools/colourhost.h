#pragma once

#include "core/colour/colortable.h"

#include <QString>

class QWidget;

// What the colour tools need of the main window: its selected property, its colours, a colour
// set through the window's own controls (so every handler runs as for the user), its
// background image name, and reading a page.
class ColourHost
{
public:
    virtual ~ColourHost() = default;

    virtual QWidget *hostWindow() = 0;
    virtual int selectedProperty() const = 0;
    virtual colour::Rgb colourOf(int property) const = 0;
    // Selects the property and gives it the colour as the colour dialog would.
    virtual void setColour(int property, colour::Rgb colour) = 0;
    virtual QString imageName() const = 0;
    virtual void setImageName(const QString &name) = 0;
    // The folder a page's relative names start from; empty without a document.
    virtual QString documentFolder() const = 0;
    // As "Read Colours From" with that page; reports its own failures. True when read.
    virtual bool readColours(const QString &path) = 0;
    // Reads the page's colours and makes it the document, in applied mode.
    virtual bool openPage(const QString &path) = 0;
};
