#include "gui/colourtools/screenpicker.h"
#include "core/colour/colourmemory.h"

#include <QCursor>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <cmath>

using colour::Rgb;

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

qint16 channel(double value)
{
    return static_cast<qint16>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

} // namespace

MagnifierWindow::MagnifierWindow(const QImage &shot, const QRect &screenGeometry)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint), shot_(shot)
{
    setObjectName(QStringLiteral("MagnifierWindow"));
    setWindowTitle(QStringLiteral("Pick From Screen"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setGeometry(screenGeometry);
    pointer_ = QCursor::pos() - screenGeometry.topLeft();
}

Rgb MagnifierWindow::colourAt(QPoint point) const
{
    const qreal ratio = shot_.devicePixelRatio();
    const QPoint pixel(qBound(0, int(point.x() * ratio), shot_.width() - 1), qBound(0, int(point.y() * ratio), shot_.height() - 1));
    const QRgb c = shot_.pixel(pixel);
    return {qint16(qRed(c)), qint16(qGreen(c)), qint16(qBlue(c))};
}

void MagnifierWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every key and click belongs to the picker until it ends.
    grabKeyboard();
    grabMouse();
    activateWindow();
}

void MagnifierWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(rect(), shot_);

    // The magnifier sits beside the pointer, on whichever side has room.
    const int side = Span * Zoom;
    const QFontMetrics metrics(font());
    const int labelHeight = metrics.height() + 6;
    QPoint at = pointer_ + QPoint(24, 24);
    if (at.x() + side > width())
        at.setX(pointer_.x() - 24 - side);
    if (at.y() + side + labelHeight > height())
        at.setY(pointer_.y() - 24 - side - labelHeight);
    const QRect box(at, QSize(side, side));
    for (int dy = 0; dy < Span; ++dy)
        for (int dx = 0; dx < Span; ++dx) {
            const Rgb c = colourAt(pointer_ + QPoint(dx - Span / 2, dy - Span / 2));
            painter.fillRect(box.x() + dx * Zoom, box.y() + dy * Zoom, Zoom, Zoom, QColor(c.red, c.green, c.blue));
        }
    // The middle pixel, framed in black and white so it shows on any colour.
    const QRect middle(box.x() + (Span / 2) * Zoom, box.y() + (Span / 2) * Zoom, Zoom, Zoom);
    painter.setPen(Qt::black);
    painter.drawRect(middle.adjusted(-1, -1, 0, 0));
    painter.setPen(Qt::white);
    painter.drawRect(middle.adjusted(-2, -2, 1, 1));
    painter.setPen(Qt::black);
    painter.drawRect(box.adjusted(0, 0, -1, -1));

    const Rgb c = colourAt(pointer_);
    const QString text = QStringLiteral("%1   Enter: take   Esc: cancel").arg(colour::hexText(c));
    const QRect label(box.left(), box.bottom() + 1, std::max(side, metrics.horizontalAdvance(text) + 12), labelHeight);
    painter.fillRect(label, QColor(255, 255, 225));
    painter.drawRect(label.adjusted(0, 0, -1, -1));
    painter.drawText(label.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void MagnifierWindow::movePointer(QPoint to)
{
    to.setX(qBound(0, to.x(), width() - 1));
    to.setY(qBound(0, to.y(), height() - 1));
    if (to == pointer_)
        return;
    pointer_ = to;
    update();
}

void MagnifierWindow::mouseMoveEvent(QMouseEvent *event)
{
    movePointer(event->position().toPoint());
}

void MagnifierWindow::mousePressEvent(QMouseEvent *event)
{
    if (done_)
        return;
    done_ = true;
    if (event->button() == Qt::LeftButton) {
        movePointer(event->position().toPoint());
        emit picked(colourAt(pointer_));
    } else {
        emit cancelled();
    }
    close();
}

void MagnifierWindow::keyPressEvent(QKeyEvent *event)
{
    QPoint step;
    switch (event->key()) {
    case Qt::Key_Left: step = {-1, 0}; break;
    case Qt::Key_Right: step = {1, 0}; break;
    case Qt::Key_Up: step = {0, -1}; break;
    case Qt::Key_Down: step = {0, 1}; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!done_) {
            done_ = true;
            emit picked(colourAt(pointer_));
            close();
        }
        return;
    case Qt::Key_Escape:
        if (!done_) {
            done_ = true;
            emit cancelled();
            close();
        }
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    movePointer(pointer_ + step);
    QCursor::setPos(mapToGlobal(pointer_));
}

ScreenPicker::ScreenPicker(QObject *parent) : QObject(parent) {}

QDBusConnection ScreenPicker::portalBus()
{
    return QDBusConnection::sessionBus();
}

void ScreenPicker::pick()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && pickOnX11())
        return;
    pickThroughPortal(portalBus());
}

bool ScreenPicker::pickOnX11()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull())
        return false;
    magnifier_ = new MagnifierWindow(shot.toImage(), screen->geometry());
    connect(magnifier_, &MagnifierWindow::picked, this, &ScreenPicker::picked);
    connect(magnifier_, &MagnifierWindow::cancelled, this, &ScreenPicker::cancelled);
    magnifier_->show();
    return true;
}

void ScreenPicker::pickThroughPortal(const QDBusConnection &bus)
{
    stopListening();
    bus_ = bus;
    if (!bus_.isConnected()) {
        emit failed(QStringLiteral("There is no session bus to ask the desktop for a colour."));
        return;
    }
    // The portal answers on a request object whose path we know before asking, so that a
    // quick answer is not missed.
    const QString token = QStringLiteral("tintwright%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    requestPath_ = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    bus_.connect(PortalService, requestPath_, RequestInterface, QStringLiteral("Response"), this,
                 SLOT(portalResponse(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, ScreenshotInterface, QStringLiteral("PickColor"));
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            stopListening();
            emit failed(QStringLiteral("The desktop cannot pick a colour from the screen: %1").arg(reply.error().message()));
            return;
        }
        // Older portals choose the path themselves.
        const QString path = reply.value().path();
        if (path != requestPath_) {
            stopListening();
            requestPath_ = path;
            bus_.connect(PortalService, requestPath_, RequestInterface, QStringLiteral("Response"), this,
                         SLOT(portalResponse(uint, QVariantMap)));
        }
    });
}

void ScreenPicker::stopListening()
{
    if (!requestPath_.isEmpty())
        bus_.disconnect(PortalService, requestPath_, RequestInterface, QStringLiteral("Response"), this,
                        SLOT(portalResponse(uint, QVariantMap)));
    requestPath_.clear();
}

void ScreenPicker::portalResponse(uint response, const QVariantMap &results)
{
    stopListening();
    if (response == 1) {
        emit cancelled();
        return;
    }
    const QVariant value = results.value(QStringLiteral("color"));
    if (response != 0 || !value.canConvert<QDBusArgument>()) {
        emit failed(QStringLiteral("The desktop did not pick a colour from the screen."));
        return;
    }
    const QDBusArgument argument = value.value<QDBusArgument>();
    double r = 0, g = 0, b = 0;
    argument.beginStructure();
    argument >> r >> g >> b;
    argument.endStructure();
    emit picked({channel(r), channel(g), channel(b)});
}
