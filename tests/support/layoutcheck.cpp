#include "layoutcheck.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>

namespace {

QString shown(QString text)
{
    return text.remove(QLatin1Char('&'));
}

} // namespace

QStringList cutTexts(const QWidget *root)
{
    QStringList cut;
    for (const QWidget *widget : root->findChildren<QWidget *>()) {
        const QFontMetrics metrics = widget->fontMetrics();
        int needed = 0;
        int room = widget->width();
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            if (label->text().isEmpty() || label->wordWrap())
                continue;
            needed = metrics.horizontalAdvance(label->text());
            room = label->contentsRect().width();
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            if (button->text().isEmpty())
                continue;
            needed = metrics.horizontalAdvance(shown(button->text()));
            const QStyle *style = button->style();
            if (qobject_cast<const QCheckBox *>(button))
                needed += style->pixelMetric(QStyle::PM_IndicatorWidth) + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
            else if (qobject_cast<const QRadioButton *>(button))
                needed += style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
            else
                needed += 4;
        } else if (const auto *box = qobject_cast<const QGroupBox *>(widget)) {
            needed = metrics.horizontalAdvance(box->title()) + 8;
        } else {
            continue;
        }
        if (needed > room || metrics.ascent() + metrics.descent() > widget->height() + 3)
            cut << QStringLiteral("%1 (%2) %3x%4 needs %5x%6")
                       .arg(widget->objectName(), widget->property("text").toString())
                       .arg(room).arg(widget->height()).arg(needed).arg(metrics.height());
    }
    return cut;
}
