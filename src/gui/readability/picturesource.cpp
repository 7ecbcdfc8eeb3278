#include "gui/readability/picturesource.h"
#include "gui/platform/pictures.h"

#include <QImage>

namespace readability {

colour::Pixels readPicture(const QString &path, QString *error)
{
    const QSize natural = pictures::size(path, error);
    if (!natural.isValid())
        return {};
    const QSize sample = natural.boundedTo(QSize(SampleSide, SampleSide)) == natural
                             ? natural
                             : natural.scaled(SampleSide, SampleSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QImage image = pictures::decode(path, sample, error);
    if (image.isNull())
        return {};
    image.convertTo(QImage::Format_ARGB32);
    colour::Pixels pixels{image.width(), image.height(), {}};
    pixels.argb.resize(qsizetype(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        std::copy(line, line + image.width(), pixels.argb.begin() + qsizetype(y) * image.width());
    }
    return pixels;
}

} // namespace readability
