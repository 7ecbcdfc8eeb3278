#include "gui/readability/picturesource.h"
#include "core/picture/areaaverage.h"
#include "core/picture/jpegdc.h"
#include "gui/platform/pictures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace readability {

namespace {

// A big JPEG read from its DC coefficients alone, at one eighth, and shrunk to sample; none
// when that would give fewer pixels than sample or the reader does not handle the file, and
// then the full decoder reads it, with its messages for damaged files.
std::optional<colour::Pixels> readBigJpeg(const QString &path, const QSize &natural, const QSize &sample)
{
    if ((natural.width() + 7) / 8 < sample.width() || (natural.height() + 7) / 8 < sample.height())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray copy;
    QByteArrayView data;
    if (const uchar *mapped = file.map(0, file.size()))
        data = QByteArrayView(mapped, file.size());
    else
        data = copy = file.readAll();
    const std::optional<colour::Pixels> eighth = picture::decodeJpegDc(data);
    if (!eighth || eighth->width != (natural.width() + 7) / 8 || eighth->height != (natural.height() + 7) / 8)
        return std::nullopt;
    return picture::areaAverage(*eighth, sample.width(), sample.height());
}

} // namespace

colour::Pixels readPicture(const QString &path, QString *error)
{
    const QSize natural = pictures::size(path, error);
    if (!natural.isValid())
        return {};
    const QSize sample = natural.boundedTo(QSize(SampleSide, SampleSide)) == natural
                             ? natural
                             : natural.scaled(SampleSide, SampleSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const bool gif = QFileInfo(path).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0;
    if (!gif) {
        if (std::optional<colour::Pixels> pixels = readBigJpeg(path, natural, sample))
            return *std::move(pixels);
    }
    // The decoder lays transparent pixels on a colour; laid once on black and once on white
    // they give back how much of each pixel is the picture's own.
    QImage onBlack = pictures::decode(path, sample, qRgb(0, 0, 0), error);
    if (onBlack.isNull())
        return {};
    QImage onWhite;
    if (gif) {
        onWhite = pictures::decode(path, sample, qRgb(255, 255, 255), error);
        if (onWhite.isNull())
            return {};
        onWhite.convertTo(QImage::Format_RGB32);
    }
    onBlack.convertTo(QImage::Format_RGB32);

    colour::Pixels pixels{onBlack.width(), onBlack.height(), {}};
    pixels.argb.resize(qsizetype(pixels.width) * pixels.height);
    auto out = pixels.argb.begin();
    for (int y = 0; y < pixels.height; ++y) {
        const auto *black = reinterpret_cast<const QRgb *>(onBlack.constScanLine(y));
        const auto *white = onWhite.isNull() ? nullptr : reinterpret_cast<const QRgb *>(onWhite.constScanLine(y));
        for (int x = 0; x < pixels.width; ++x, ++out) {
            if (!white) {
                *out = 0xFF000000u | (black[x] & 0xFFFFFFu);
                continue;
            }
            const int seen = (qRed(white[x]) - qRed(black[x]) + qGreen(white[x]) - qGreen(black[x]) + qBlue(white[x])
                              - qBlue(black[x]) + 1) / 3;
            const int alpha = std::clamp(255 - seen, 0, 255);
            if (alpha == 0) {
                *out = 0;
                continue;
            }
            auto own = [alpha](int c) { return std::clamp((c * 255 + alpha / 2) / alpha, 0, 255); };
            *out = quint32(qRgba(own(qRed(black[x])), own(qGreen(black[x])), own(qBlue(black[x])), alpha));
        }
    }
    return pixels;
}

} // namespace readability
