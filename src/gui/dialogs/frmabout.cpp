#include "gui/dialogs/frmabout.h"
#include "gui/platform/appearance.h"
#include "gui/dialogs/accessiblenames.h"
#include "gui/dialogs/sysinfo.h"
#include "core/platform/identity.h"
#include "gui/platform/services.h"
#include "gui/platform/drawings.h"
#include "gui/platform/widgets.h"

#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int ClientWidth = 4575;
constexpr int ClientHeight = 2835;

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int l, int t, int w, int h,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
{
    auto *label = makeAt<QLabel>(parent, QLatin1StringView(name), {l, t, w, h}, text);
    label->setAlignment(alignment);
    return label;
}

QFont times(double points)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(points);
    return font;
}

} // namespace

void openMakerPage(Services &services, QWidget *owner)
{
    const QUrl address(identity::makerAddress());
    if (address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http"))
        services.openUrl(owner, address);
}

frmAbout::frmAbout(Services &services, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), services_(services)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(identity::title());
    setFixedSize(twips::px(ClientWidth), twips::px(ClientHeight));

    for (int i = 0; i < 2; ++i) {
        Image2[i] = new QLabel(this);
        Image2[i]->setObjectName(QStringLiteral("Image2_%1").arg(i));
        Image2[i]->setPixmap(QPixmap::fromImage(drawings::aboutPicture(i, devicePixelRatioF(), palette().color(QPalette::Window))));
        Image2[i]->setScaledContents(true);
        Image2[i]->setFrameStyle(QFrame::Box | QFrame::Plain);
        placeAt(Image2[i], 192, 288, 960, 1248);
    }
    lblTitle = makeLabel(this, "lblTitle", QString(), 1392, 240, 3024, 480);
    lblTitle->setFont(times(18));
    setForeColor(lblTitle, readableOn(Qt::black, palette().color(QPalette::Window)));
    lblVersion = makeLabel(this, "lblVersion", QStringLiteral("Version"), 1392, 780, 1056, 228);
    Label1 = makeLabel(this, "Label1", QStringLiteral("Free software (GPL)"), 2520, 780, 1815, 255, Qt::AlignCenter);
    setBackColor(Label1, QColor(192, 192, 192));
    setForeColor(Label1, readableOn(QColor(255, 0, 0), QColor(192, 192, 192)));
    lblDescription = makeLabel(this, "lblDescription",
                               QStringLiteral("Picks the colours of a web page and writes its BODY tag."), 1395, 1110, 2910, 555);
    lblDescription->setWordWrap(true);
    setForeColor(lblDescription, readableOn(Qt::black, palette().color(QPalette::Window)));
    Label2 = makeLabel(this, "Label2", QStringLiteral("Programmed By:"), 630, 1800, 1935, 255, Qt::AlignHCenter | Qt::AlignTop);
    Label3 = makeLabel(this, "Label3", QStringLiteral("Tintwrights"), 720, 2016, 1692, 252,
                       Qt::AlignHCenter | Qt::AlignTop);
    Label3->setFont(times(13.5));
    // The line is taller than its place: set from the top, the descenders would be cut. Set
    // from the bottom, what goes is the empty room above the capitals; the place stays.
    {
        const QFontMetrics metrics(Label3->font());
        if (metrics.height() > Label3->height())
            Label3->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    }
    Label5 = makeLabel(this, "Label5", QStringLiteral("team@example.org"), 630, 2280, 1980, 255,
                       Qt::AlignHCenter | Qt::AlignTop);
    Label4 = new ClickLabel(identity::makerAddress(), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    placeAt(Label4, 240, 2520, 2775, 255);
    QFont link = Label4->font();
    link.setUnderline(true);
    Label4->setFont(link);
    setForeColor(Label4, readableOn(QColor(0, 0, 255), palette().color(QPalette::Window)));
    Label4->setCursor(Qt::PointingHandCursor);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    placeAt(cmdOK, 3288, 1956, 1164, 336);
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info.."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    placeAt(cmdSysInfo, 3288, 2400, 1164, 348);
    cmdSysInfo->setAutoDefault(false);

    // The first picture starts on top, so that the first tick shows the swap.
    Image2[0]->raise();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
    connect(Label4, &ClickLabel::clicked, this, &frmAbout::Label4_Click);
    connect(Timer1, &QTimer::timeout, this, &frmAbout::Timer1_Timer);
    // Esc closes the box like OK (QDialog's own reject).

    nameAboutControls(*this);
    Form_Load();
    Timer1->start();
}

void frmAbout::Form_Load()
{
    lblVersion->setText(identity::versionText());
    lblTitle->setText(identity::title());
}

void frmAbout::Timer1_Timer()
{
    if (flag_ == 0) {
        Image2[1]->show();
        Image2[0]->hide();
        flag_ = 1;
    } else {
        Image2[0]->show();
        Image2[1]->hide();
        flag_ = 0;
    }
}

void frmAbout::cmdOK_Click()
{
    accept();
}

void frmAbout::cmdSysInfo_Click()
{
    StartSysInfo(services_, this);
}

void frmAbout::Label4_Click()
{
    openMakerPage(services_, this);
}

void frmAbout::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The single border of a window without a title bar, and the etched rule.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const int y = twips::px(1680);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.drawLine(twips::px(120), y, twips::px(4491), y);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawLine(twips::px(120), y + 1, twips::px(4479), y + 1);
}
