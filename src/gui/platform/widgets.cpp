#include "gui/platform/widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace {

// True when the colour was set for the role in every group, as QPalette::setColor does: one
// inherited from the parent would not stay when the parent's palette changes.
bool holds(const QPalette &palette, QPalette::ColorRole role, const QColor &color)
{
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        if (!palette.isBrushSet(group, role) || palette.color(group, role) != color)
            return false;
    return true;
}

} // namespace

void setForeColor(QWidget *widget, const QColor &color)
{
    // A drag step paints a swatch twice with one colour: the second time is free.
    const QPalette &shown = widget->palette();
    if (holds(shown, QPalette::WindowText, color) && holds(shown, QPalette::Text, color))
        return;
    QPalette palette = shown;
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void setBackColor(QWidget *widget, const QColor &color)
{
    const QPalette &shown = widget->palette();
    if (holds(shown, QPalette::Window, color) && widget->autoFillBackground())
        return;
    QPalette palette = shown;
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void ClickFrame::mousePressEvent(QMouseEvent *event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ClickFrame::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        emit clicked();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

Shape::Shape(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::setFillColor(const QColor &color)
{
    if (fill_ == color)
        return;
    fill_ = color;
    update();
}

void Shape::setBorderColor(const QColor &color)
{
    border_ = color;
    update();
}

void Shape::setFilled(bool filled)
{
    filled_ = filled;
    update();
}

void Shape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (filled_)
        painter.fillRect(rect(), fill_);
    painter.setPen(border_);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void SampleLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = text();
    // Anything but one plain line at the left is drawn by QLabel itself.
    const Qt::Alignment align = alignment();
    if (textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(shown))
        || shown.contains(QLatin1Char('\n')) || shown.contains(QLatin1Char('&')) || wordWrap() || margin() != 0
        || indent() > 0 || frameShape() != QFrame::NoFrame || !pixmap().isNull() || layoutDirection() != Qt::LeftToRight
        || !isEnabled()
        || (align & Qt::AlignHorizontal_Mask) != Qt::AlignLeft || (align & Qt::AlignVertical_Mask) != Qt::AlignVCenter) {
        QLabel::paintEvent(event);
        return;
    }
    if (laidOutText_ != shown || laidOutFont_ != font()) {
        laidOut_ = QStaticText(shown);
        laidOut_.setTextFormat(Qt::PlainText);
        laidOut_.prepare(QTransform(), font());
        laidOutText_ = shown;
        laidOutFont_ = font();
    }
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    const QRect area = contentsRect();
    painter.drawStaticText(QPointF(area.x(), area.y() + (area.height() - laidOut_.size().height()) / 2), laidOut_);
}

void SampleLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        laidOutText_.clear();
    QLabel::changeEvent(event);
}
