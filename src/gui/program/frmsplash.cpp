#include "gui/program/frmsplash.h"
#include "gui/program/program.h"
#include "core/platform/identity.h"
#include "gui/platform/drawings.h"
#include "gui/platform/widgets.h"

#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int ClientWidth = 5265;
constexpr int ClientHeight = 2955;

QFont arial(double points, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A label that sizes itself to its text. A right-aligned one keeps its right edge where the
// layout puts it, so texts of other lengths still line up.
QLabel *autoSizeLabel(QWidget *parent, const char *name, int left, int top, int width, int height, const QFont &font,
                      Qt::Alignment alignment = Qt::AlignLeft)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1StringView(name));
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    placeAt(label, left, top, width, height);
    label->setProperty("rightEdge", twips::px(left + width));
    // The labels swallow clicks: only the bare frame and the margin react.
    label->setAttribute(Qt::WA_NoMousePropagation);
    return label;
}

void fitToText(QLabel *label)
{
    const QSize size = label->sizeHint();
    if (label->alignment() & Qt::AlignRight)
        label->setGeometry(label->property("rightEdge").toInt() - size.width(), label->y(), size.width(), size.height());
    else
        label->resize(size);
}

} // namespace

frmSplash::frmSplash(Program &program, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), program_(program)
{
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(identity::title());
    setFixedSize(twips::px(ClientWidth), twips::px(ClientHeight));
    setFocusPolicy(Qt::NoFocus);

    Frame1 = new ClickFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    placeAt(Frame1, 96, 48, 5064, 2808);
    connect(Frame1, &ClickFrame::clicked, this, &frmSplash::Frame1_Click);

    Image1 = new QLabel(Frame1);
    Image1->setObjectName(QStringLiteral("Image1"));
    placeAt(Image1, 240, 432, 1392, 1728);
    // Drawn at the label's own size, stretched as a picture box stretches its picture.
    Image1->setPixmap(drawings::pixmap(QStringLiteral(":/svg/icon.svg"), Image1->size(), devicePixelRatioF()));
    Image1->setScaledContents(true);
    Image1->setAccessibleName(QStringLiteral("A cup holding coloured pens"));
    Image1->setAttribute(Qt::WA_NoMousePropagation);

    lblCompanyProduct = autoSizeLabel(Frame1, "lblCompanyProduct", 2016, 240, 1428, 324, arial(13.5, true));
    lblCompanyProduct->setText(QStringLiteral("Tintwright Works"));
    lblProductName = autoSizeLabel(Frame1, "lblProductName", 2160, 576, 1476, 456, arial(19.5, true));
    lblProductName->setText(QStringLiteral("Product"));
    lblPlatform = autoSizeLabel(Frame1, "lblPlatform", 3552, 1200, 1368, 288, arial(12, true), Qt::AlignRight);
    lblPlatform->setText(identity::platformName());
    lblVersion = autoSizeLabel(Frame1, "lblVersion", 3936, 1536, 984, 288, arial(12, true), Qt::AlignRight);
    lblVersion->setText(QStringLiteral("Version"));
    lblWarning = new QLabel(QStringLiteral("Programmed by the Tintwright developers"), Frame1);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setFont(arial(8.25, false));
    lblWarning->setAttribute(Qt::WA_NoMousePropagation);
    placeAt(lblWarning, 144, 2496, 4068, 192);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &frmSplash::Timer1_Timer);
    Timer1->start();

    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    Form_Load();
}

void frmSplash::Form_Load()
{
    lblVersion->setText(identity::versionText());
    lblProductName->setText(identity::title());
    for (QLabel *label : {lblCompanyProduct, lblProductName, lblPlatform, lblVersion})
        fitToText(label);
}

void frmSplash::showModal()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
}

void frmSplash::Timer1_Timer()
{
    program_.showMainWindow();
    close();
}

void frmSplash::Frame1_Click()
{
    close();
    program_.showMainWindow();
}

void frmSplash::Form_Click()
{
    close();
}

void frmSplash::mousePressEvent(QMouseEvent *event)
{
    pressed_ = event->button() == Qt::LeftButton;
}

void frmSplash::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        Form_Click();
}

void frmSplash::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
