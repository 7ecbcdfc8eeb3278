#pragma once

#include "core/colour/colortable.h"
#include "core/colour/visionsim.h"

#include <QGroupBox>

class QComboBox;
class QLabel;
class VisionSample;

// A page's colours as a reader with a colour-vision deficiency sees them: the sample of the
// five colours, and whether links stay told apart from the text by their colour.
class VisionPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit VisionPanel(QWidget *parent = nullptr);

    void setColours(const colour::ColorTable &table);
    colour::Vision vision() const;
    void setVision(colour::Vision vision);
    // The colour a property shows in the sample now.
    colour::Rgb shown(int property) const;

    QComboBox *cboVision = nullptr;
    VisionSample *sample = nullptr;
    QLabel *lblLinkText = nullptr;

private:
    void showColours();

    colour::ColorTable table_ = colour::defaultTable();
};

// The sample box: the background with a line of text and the three link colours on it.
class VisionSample : public QWidget
{
    Q_OBJECT
public:
    explicit VisionSample(QWidget *parent = nullptr);
    void setColours(const std::array<colour::Rgb, colour::PropertyCount> &colours);
    std::array<colour::Rgb, colour::PropertyCount> colours() const { return colours_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::array<colour::Rgb, colour::PropertyCount> colours_{};
};
