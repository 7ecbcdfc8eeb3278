#pragma once

#include "core/colour/colortable.h"

#include <QObject>
#include <QString>

// What the readability window needs of the window whose colours it checks: the colours, the
// picture and where to look for it, and one call to change a colour as the user would.
class ColourSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const colour::ColorTable &colours() const = 0;
    virtual QString imageName() const = 0;
    // The folders a relative picture name may belong to, nearest first.
    virtual QStringList pictureFolders() const = 0;
    // True when a picked colour is turned grey.
    virtual bool greyOnly() const = 0;
    // Gives the role this colour exactly as picking it in the colour dialog does.
    virtual void setColour(int role, colour::Rgb rgb) = 0;

signals:
    // A colour, the picture name or its folders may have changed.
    void changed();
};
