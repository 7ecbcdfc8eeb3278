#include "gui/platform/appearance.h"

#include "core/colour/contrast.h"

#include <QApplication>
#include <QColor>
#include <QFont>

void applyAppearance()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    QApplication::setFont(font);
}

QColor readableOn(const QColor &wanted, const QColor &background)
{
    const auto rgb = [](const QColor &c) {
        return colour::Rgb{qint16(c.red()), qint16(c.green()), qint16(c.blue())};
    };
    // Normal text at AA; black or white always reach it, so there is an answer.
    const std::optional<colour::Rgb> moved = colour::nearestPassing(rgb(wanted), {{rgb(background), 4.5}});
    if (!moved)
        return background.lightnessF() < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
    return QColor(moved->red, moved->green, moved->blue);
}
