#include "gui/platform/drawings.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <cmath>

namespace drawings {

namespace {

QByteArray readDrawing(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SvgIconEngine final : public QIconEngine
{
public:
    explicit SvgIconEngine(const QString &path) : path_(path) {}

    // Qt asks with the size already in device pixels.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        const QString key = QStringLiteral("tintwright:%1:%2x%3:%4").arg(path_).arg(size.width()).arg(size.height()).arg(int(mode));
        QPixmap cached;
        if (QPixmapCache::find(key, &cached))
            return cached;
        QPixmap drawn = QPixmap::fromImage(render(readDrawing(path_), size, 1.0));
        if (mode == QIcon::Disabled && !drawn.isNull()) {
            QStyleOption option;
            option.palette = QApplication::palette();
            drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
        }
        QPixmapCache::insert(key, drawn);
        return drawn;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device()->devicePixelRatioF();
        QPixmap drawn = pixmap(rect.size() * scale, mode, state);
        drawn.setDevicePixelRatio(scale);
        painter->drawPixmap(rect, drawn);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QString key() const override { return QStringLiteral("tintwright-svg"); }
    QIconEngine *clone() const override { return new SvgIconEngine(path_); }
    bool isNull() override { return !QFile::exists(path_); }

private:
    QString path_;
};

} // namespace

QIcon icon(const QString &svgPath)
{
    return QIcon(new SvgIconEngine(svgPath));
}

QImage render(const QByteArray &svg, QSize size, qreal scale, const QColor &background)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid() || size.isEmpty())
        return QImage();
    const QSize pixels(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)));
    const bool opaque = background.isValid();
    QImage image(pixels, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque ? background : QColor(Qt::transparent));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    if (opaque)
        image = image.convertToFormat(QImage::Format_RGB888);
    image.setDevicePixelRatio(scale);
    return image;
}

QPixmap pixmap(const QString &svgPath, QSize size, qreal scale, const QColor &background)
{
    return QPixmap::fromImage(render(readDrawing(svgPath), size, scale, background));
}

QImage aboutPicture(int index, qreal scale, const QColor &background)
{
    static const QByteArray Red("#d02020");
    static const QByteArray Yellow("#f0c800");
    QByteArray svg = readDrawing(QStringLiteral(":/svg/about-pencils.svg"));
    svg.replace("UPRIGHT", index == 0 ? Red : Yellow);
    svg.replace("LEANING", index == 0 ? Yellow : Red);
    return render(svg, QSize(48, 48), scale, background);
}

} // namespace drawings
