#include "gui/platform/appearance.h"

#include <QApplication>
#include <QFont>

void applyAppearance()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    QApplication::setFont(font);
}
