#include "gui/colourtools/colourswatch.h"
#include "core/colour/colourmemory.h"
#include "core/colour/csscolour.h"

#include <QApplication>
#include <QColor>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>

#include <array>
#include <cstring>

using colour::Rgb;

namespace {

QColor qcolour(Rgb c)
{
    return QColor(c.red, c.green, c.blue);
}

QPixmap dragPicture(Rgb c)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(qcolour(c));
    QPainter painter(&pixmap);
    painter.setPen(QColor(0, 0, 0, 128));
    painter.drawRect(0, 0, 23, 23);
    return pixmap;
}

} // namespace

QMimeData *colourMimeData(Rgb colour)
{
    auto *data = new QMimeData;
    data->setColorData(qcolour(colour));
    data->setText(colour::hexText(colour));
    return data;
}

std::optional<Rgb> colourFromMimeData(const QMimeData *data)
{
    if (!data)
        return std::nullopt;
    if (data->hasColor()) {
        // Inside the program a QColor; over X, Qt reads another program's colour as one too.
        const QColor c = qvariant_cast<QColor>(data->colorData());
        if (c.isValid()) {
            const QColor rgb = c.toRgb();
            return Rgb{qint16(rgb.red()), qint16(rgb.green()), qint16(rgb.blue())};
        }
        // Where the bytes come as they were sent: GTK's red, green, blue and alpha as four
        // 16-bit numbers in the machine's byte order. Alpha is let go: a page's colours are opaque.
        const QByteArray bytes = data->data(QStringLiteral("application/x-color"));
        if (bytes.size() == 4 * int(sizeof(quint16))) {
            std::array<quint16, 4> rgba{};
            std::memcpy(rgba.data(), bytes.constData(), bytes.size());
            const auto eightBits = [](quint16 v) { return qint16((v * 255 + 32767) / 65535); };
            return Rgb{eightBits(rgba[0]), eightBits(rgba[1]), eightBits(rgba[2])};
        }
    }
    if (data->hasText()) {
        // Any CSS colour; a longer text is a passage someone dragged, not a colour.
        const QString text = data->text().trimmed();
        if (text.size() <= 256)
            return colour::parseCssColour(text, colour::CssForms::All).rgb;
    }
    return std::nullopt;
}

void dragColour(QWidget *source, Rgb colour)
{
    auto *drag = new QDrag(source);
    drag->setMimeData(colourMimeData(colour));
    drag->setPixmap(dragPicture(colour));
    drag->setHotSpot(QPoint(12, 12));
    drag->exec(Qt::CopyAction);
}

ColourSwatch::ColourSwatch(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    setColour(std::nullopt);
}

void ColourSwatch::setColour(std::optional<Rgb> colour)
{
    colour_ = colour;
    const QString name = colour ? colour::hexText(*colour) : QStringLiteral("Empty");
    setToolTip(colour ? name : QString());
    setAccessibleName(name);
    update();
}

void ColourSwatch::setTakesDrops(bool takes)
{
    setAcceptDrops(takes);
}

void ColourSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect box = rect().adjusted(1, 1, -2, -2);
    if (colour_) {
        painter.fillRect(box, qcolour(*colour_));
        painter.setPen(palette().color(QPalette::Shadow));
        painter.drawRect(box);
    } else {
        painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
        painter.drawRect(box);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void ColourSwatch::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        pressedAt_ = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void ColourSwatch::mouseMoveEvent(QMouseEvent *event)
{
    if (pressed_ && colour_
        && (event->position().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        pressed_ = false;
        dragColour(this, *colour_);
    }
}

void ColourSwatch::mouseReleaseEvent(QMouseEvent *event)
{
    if (pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && colour_)
        emit chosen(*colour_);
    pressed_ = false;
}

void ColourSwatch::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && colour_) {
        emit chosen(*colour_);
        return;
    }
    if (event->key() == Qt::Key_Delete && removable_ && colour_) {
        emit removeAsked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ColourSwatch::contextMenuEvent(QContextMenuEvent *event)
{
    if (!removable_ || !colour_)
        return;
    QMenu menu(this);
    QAction *remove = menu.addAction(QStringLiteral("&Remove"));
    if (menu.exec(event->globalPos()) == remove)
        emit removeAsked();
}

void ColourSwatch::dragEnterEvent(QDragEnterEvent *event)
{
    if (colourFromMimeData(event->mimeData()))
        event->acceptProposedAction();
}

void ColourSwatch::dropEvent(QDropEvent *event)
{
    if (const std::optional<Rgb> c = colourFromMimeData(event->mimeData())) {
        event->acceptProposedAction();
        emit dropped(*c);
    }
}
