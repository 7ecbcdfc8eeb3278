#pragma once

#include "gui/readability/coloursource.h"

class frmHtml;

// The main window's colours as the readability window sees them.
class MainColours : public ColourSource
{
    Q_OBJECT
public:
    explicit MainColours(frmHtml &window);

    const colour::ColorTable &colours() const override;
    QString imageName() const override;
    QStringList pictureFolders() const override;
    QString pictureFile() const override;
    bool greyOnly() const override;
    void setColour(int role, colour::Rgb rgb) override;

private:
    frmHtml &window_;
    mutable QString besideName_, besidePage_, beside_; // the last picture found beside the page
};
