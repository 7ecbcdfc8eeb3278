#pragma once

#include "core/colour/colortable.h"

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QDBusMessage;

// The full-screen view of a grabbed screen with a magnifier around the pointer: arrows move
// the pointer by one pixel, Enter or a click takes the colour under it, Escape gives up.
class MagnifierWindow : public QWidget
{
    Q_OBJECT
public:
    MagnifierWindow(const QImage &shot, const QRect &screenGeometry);

    // The colour of the grabbed pixel at a point of the window.
    colour::Rgb colourAt(QPoint point) const;
    QPoint pointer() const { return pointer_; }

    static constexpr int Span = 15; // pixels across the magnifier
    static constexpr int Zoom = 9;

signals:
    void picked(colour::Rgb colour);
    void cancelled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void movePointer(QPoint to);

    QImage shot_;
    QPoint pointer_;
    bool done_ = false;
};

// Picks a colour anywhere on the screen: on X11 by grabbing the screen behind a magnifier; on
// Wayland, and wherever grabbing is refused, through the desktop portal's PickColor.
class ScreenPicker : public QObject
{
    Q_OBJECT
public:
    explicit ScreenPicker(QObject *parent = nullptr);

    // Starts picking; ends with picked, cancelled or failed.
    void pick();
    // Asks the portal only, on the bus given.
    void pickThroughPortal(const QDBusConnection &bus);
    MagnifierWindow *magnifier() const { return magnifier_; }

    // The session bus unless a test gives its own.
    static QDBusConnection portalBus();

signals:
    void picked(colour::Rgb colour);
    void cancelled();
    void failed(const QString &why);

private slots:
    void portalResponse(uint response, const QVariantMap &results);

private:
    bool pickOnX11();
    void stopListening();

    QPointer<MagnifierWindow> magnifier_;
    QDBusConnection bus_{QString()};
    QString requestPath_;
};
