#pragma once

#include "core/platform/twips.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QStaticText>
#include <QWidget>
#include <utility>

// Small widget helpers that the fixed twips layouts share.

// Places a widget by its twips rectangle (relative to its parent).
inline void placeAt(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(twips::rect(left, top, width, height));
}

// A control's place in twips, relative to its parent.
struct TwipsRect
{
    int left, top, width, height;
};

// A new named child of parent at its twips place; any other arguments go to its constructor
// ahead of the parent.
template<typename W, typename... Args>
W *makeAt(QWidget *parent, const QString &name, const TwipsRect &at, Args &&...args)
{
    auto *widget = new W(std::forward<Args>(args)..., parent);
    widget->setObjectName(name);
    placeAt(widget, at.left, at.top, at.width, at.height);
    return widget;
}

// 24-bit colour number, red in the low byte.
inline QColor colorFromNumber(int number)
{
    return QColor(number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF);
}

void setForeColor(QWidget *widget, const QColor &color);
void setBackColor(QWidget *widget, const QColor &color);

// A frame that reports a click on its own surface (press and release inside it).
class ClickFrame : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;
signals:
    void clicked();
protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
private:
    bool pressed_ = false;
};

// A label that reports a click on it.
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A label of one plain line whose colours change often (a colour sample): it keeps its text
// laid out, where QLabel lays it out again on every paint. Looks as a QLabel does.
class SampleLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QStaticText laidOut_;
    QString laidOutText_;
    QFont laidOutFont_;
};

// A filled rectangle with a one-pixel border, like a drawing shape; takes no input.
class Shape : public QWidget
{
    Q_OBJECT
public:
    explicit Shape(QWidget *parent = nullptr);

    QColor fillColor() const { return fill_; }
    void setFillColor(const QColor &color);
    QColor borderColor() const { return border_; }
    void setBorderColor(const QColor &color);
    // Off: only the outline is drawn.
    void setFilled(bool filled);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fill_ = Qt::white;
    QColor border_ = Qt::black;
    bool filled_ = true;
};
