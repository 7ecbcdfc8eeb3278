#pragma once

#include "core/colour/colortable.h"

#include <QObject>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QWidget;
class Services;
class Shape;

// The colour editing controls of the main window and their handlers. The controls are
// children of the window's client area, placed from the window's twips layout.
class ColorPanel : public QObject
{
    Q_OBJECT
public:
    ColorPanel(QWidget *client, colour::ColorTable &table, qint16 &currentProperty, Services &services);

    // The panel's part of loading the window: stores and shows the default colours.
    void loadDefaults();
    // Selects a property and gives it a colour exactly as picking it in the colour dialog does.
    void pickColour(int property, int colorNumber);
    // Puts back colours, the property shown and the lock exactly as they were, controls included.
    void restore(const colour::ColorTable &table, int property, bool lock);

    QGroupBox *Frame1 = nullptr;
    std::array<QRadioButton *, colour::PropertyCount> ColorProperty{};
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    std::array<QScrollBar *, colour::ChannelCount> ScrollColor{};
    std::array<QLineEdit *, colour::ChannelCount> txtColor{};
    QPushButton *cmdColors = nullptr;
    QCheckBox *chkLock = nullptr;
    Shape *Background = nullptr;
    QLabel *lblText = nullptr;
    QLabel *lblLink = nullptr;
    QLabel *lblALink = nullptr;
    QLabel *lblVLink = nullptr;

signals:
    // A colour changed: the BODY tag must be built again.
    void BuildBodyTag();

private:
    void ColorProperty_Click(int Index);
    void ScrollColor_Change(int Index);
    void ScrollColor_Scroll(int Index);
    void txtColor_Change(int Index);
    void chkLock_Click();
    void cmdColors_Click();
    void applyPickedColour(int colorNumber);
    void UpdateSwatches();
    void ShowPropertyValues(int property);
    void paintAllSwatches();
    void paintSwatch(int property, int colorNumber);

    colour::ColorTable &table_;
    qint16 &CurrentProperty;
    Services &services_;
};
