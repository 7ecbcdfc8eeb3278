#include "gui/readability/picturesource.h"
#include "core/picture/areaaverage.h"
#include "core/picture/jpegdc.h"
#include "gui/platform/pictures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <sys/mman.h>

namespace readability {

namespace {

constexpr qint64 MaxJpegBytes = qint64(256) << 20;

// A whole file in memory, read, not mapped: a file cut short by another program meanwhile
// must not bring the program down. The memory is advised to huge pages: a fresh buffer of
// tens of MiB costs a page fault per 4 KiB otherwise, which takes longer than the decode.
class WholeFile
{
public:
    WholeFile(const QString &path, qint64 limit)
    {
        QFile file(path);
        const qint64 size = file.size();
        if (size <= 0 || size > limit || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return;
        void *memory = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        madvise(memory, size_t(size), MADV_HUGEPAGE);
        data_ = static_cast<char *>(memory);
        capacity_ = size;
        for (qint64 got; size_ < size && (got = file.read(data_ + size_, size - size_)) > 0;)
            size_ += got;
    }
    ~WholeFile()
    {
        if (data_)
            munmap(data_, size_t(capacity_));
    }
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    QByteArrayView bytes() const { return QByteArrayView(data_, size_); }

private:
    char *data_ = nullptr;
    qint64 capacity_ = 0, size_ = 0;
};

// A big JPEG read from its DC coefficients alone, at one eighth, and shrunk to sample; none
// when that would give fewer pixels than sample or the reader does not handle the file, and
// then the full decoder reads it, with its messages for damaged files.
std::optional<colour::Pixels> readBigJpeg(const QString &path, const QSize &natural, const QSize &sample)
{
    if ((natural.width() + 7) / 8 < sample.width() || (natural.height() + 7) / 8 < sample.height())
        return std::nullopt;
    // Files bigger than a decode may hold in memory stream through the full decoder.
    const WholeFile file(path, MaxJpegBytes);
    const std::optional<colour::Pixels> eighth = picture::decodeJpegDc(file.bytes());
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
