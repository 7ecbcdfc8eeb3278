#include "gui/platform/gifpreview.h"

#include <QFile>
#include <gif_lib.h>
#include <array>
#include <vector>

namespace {

constexpr qint64 MaxTargetPixels = 4096 * 4096;

QString describe(int code)
{
    switch (code) {
    case D_GIF_ERR_NOT_GIF_FILE:
        return QStringLiteral("The file is not a GIF picture");
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON:
        return QStringLiteral("The GIF picture is damaged: its data ends before the picture is complete");
    case D_GIF_ERR_NO_SCRN_DSCR:
        return QStringLiteral("The GIF picture is damaged: its header is incomplete");
    case D_GIF_ERR_NO_IMAG_DSCR:
    case D_GIF_ERR_WRONG_RECORD:
        return QStringLiteral("The GIF picture is damaged: it holds a block of unknown kind");
    case D_GIF_ERR_IMAGE_DEFECT:
        return QStringLiteral("The GIF picture is damaged: its image data cannot be decoded");
    case D_GIF_ERR_DATA_TOO_BIG:
        return QStringLiteral("The GIF picture is damaged: it holds more image data than its size allows");
    case D_GIF_ERR_NO_COLOR_MAP:
        return QStringLiteral("The GIF picture is damaged: it has no colour table");
    case D_GIF_ERR_NOT_ENOUGH_MEM:
        return QStringLiteral("Not enough memory to read the GIF picture");
    default: {
        const char *text = GifErrorString(code);
        return QStringLiteral("The GIF picture cannot be read: %1").arg(QString::fromLatin1(text ? text : "unknown failure"));
    }
    }
}

int readFromFile(GifFileType *gif, GifByteType *buffer, int length)
{
    const qint64 got = static_cast<QFile *>(gif->UserData)->read(reinterpret_cast<char *>(buffer), length);
    return got < 0 ? 0 : int(got);
}

// An open GIF, read up to the descriptor of its first image.
class GifReader
{
public:
    ~GifReader()
    {
        if (gif_) {
            int ignored = 0;
            DGifCloseFile(gif_, &ignored);
        }
    }

    bool open(const QString &path, QString *error)
    {
        file_.setFileName(path);
        if (!file_.open(QIODevice::ReadOnly)) {
            *error = file_.errorString();
            return false;
        }
        int code = 0;
        gif_ = DGifOpen(&file_, readFromFile, &code);
        if (!gif_) {
            *error = describe(code);
            return false;
        }
        return true;
    }

    // Skips extensions up to the first image, keeping the transparent colour that applies to it.
    bool findFirstImage(QString *error)
    {
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif_, &type) == GIF_ERROR)
                return fail(error);
            if (type == IMAGE_DESC_RECORD_TYPE) {
                if (DGifGetImageDesc(gif_) == GIF_ERROR)
                    return fail(error);
                return true;
            }
            if (type == TERMINATE_RECORD_TYPE) {
                *error = QStringLiteral("The GIF picture holds no image");
                return false;
            }
            if (type != EXTENSION_RECORD_TYPE) {
                *error = describe(D_GIF_ERR_WRONG_RECORD);
                return false;
            }
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR)
                return fail(error);
            if (code == GRAPHICS_EXT_FUNC_CODE && block) {
                GraphicsControlBlock control{};
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent_ = control.TransparentColor;
            }
            while (block) {
                if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR)
                    return fail(error);
            }
        }
    }

    bool fail(QString *error) const
    {
        *error = describe(gif_->Error);
        return false;
    }

    // The picture's size: its logical screen, or its first image's extent when the screen is empty.
    QSize canvas() const
    {
        if (gif_->SWidth > 0 && gif_->SHeight > 0)
            return QSize(gif_->SWidth, gif_->SHeight);
        const GifImageDesc &image = gif_->Image;
        return QSize(image.Left + image.Width, image.Top + image.Height);
    }

    GifFileType *gif() const { return gif_; }
    int transparent() const { return transparent_; }

private:
    QFile file_;
    GifFileType *gif_ = nullptr;
    int transparent_ = NO_TRANSPARENT_COLOR;
};

// How the source pixels of a line of n share out over the m target pixels of the same line, in
// units where a source pixel is m wide and a target pixel n wide: every weight a whole number,
// every target pixel receiving n in all. Computed for source pixels [from, to).
struct Shares
{
    // Downscaling (m <= n): a source pixel touches at most two target pixels, first and first + 1.
    std::vector<int> first;
    std::vector<quint32> weight; // to first; the rest, m - weight, to first + 1
    // Enlarging: the general list, parts[begin[i] .. begin[i + 1]).
    std::vector<int> begin;
    std::vector<std::pair<int, quint32>> parts;
    bool down = true;

    Shares(int n, int m, int from, int to) : down(m <= n)
    {
        for (int s = from; s < to; ++s) {
            const qint64 start = qint64(s) * m;
            const qint64 end = start + m;
            if (down) {
                const int d = int(start / n);
                first.push_back(d);
                weight.push_back(quint32(qMin<qint64>(end, qint64(d + 1) * n) - start));
                continue;
            }
            begin.push_back(int(parts.size()));
            for (qint64 d = start / n; d * n < end; ++d)
                parts.emplace_back(int(d), quint32(qMin(end, (d + 1) * n) - qMax(start, d * n)));
        }
        begin.push_back(int(parts.size()));
    }
};

} // namespace

QSize gifSize(const QString &path, QString *error)
{
    GifReader reader;
    if (!reader.open(path, error))
        return QSize();
    GifFileType *gif = reader.gif();
    if ((gif->SWidth <= 0 || gif->SHeight <= 0) && !reader.findFirstImage(error))
        return QSize();
    const QSize size = reader.canvas();
    if (size.isEmpty()) {
        *error = QStringLiteral("The GIF picture is damaged: it has no width or height");
        return QSize();
    }
    return size;
}

QImage decodeGifScaled(const QString &path, QSize target, QRgb background, QString *error,
                       const std::function<bool()> &cancelled)
{
    error->clear();
    // The sums of the target take 24 bytes a pixel: a preview's target is small.
    if (target.isEmpty() || qint64(target.width()) * target.height() > MaxTargetPixels) {
        *error = QStringLiteral("The picture cannot be shown at %1 x %2 pixels").arg(target.width()).arg(target.height());
        return QImage();
    }
    GifReader reader;
    if (!reader.open(path, error) || !reader.findFirstImage(error))
        return QImage();
    GifFileType *gif = reader.gif();
    const GifImageDesc &image = gif->Image;
    const QSize canvas = reader.canvas();
    if (canvas.isEmpty()) {
        *error = QStringLiteral("The GIF picture is damaged: it has no width or height");
        return QImage();
    }
    const ColorMapObject *map = image.ColorMap ? image.ColorMap : gif->SColorMap;
    if (!map) {
        *error = describe(D_GIF_ERR_NO_COLOR_MAP);
        return QImage();
    }

    // Indices beyond the table are black, as most decoders show them.
    std::array<quint32, 256> red{}, green{}, blue{};
    for (int i = 0; i < qMin(map->ColorCount, 256); ++i) {
        red[i] = map->Colors[i].Red;
        green[i] = map->Colors[i].Green;
        blue[i] = map->Colors[i].Blue;
    }
    if (reader.transparent() >= 0 && reader.transparent() < 256) {
        red[reader.transparent()] = qRed(background);
        green[reader.transparent()] = qGreen(background);
        blue[reader.transparent()] = qBlue(background);
    }

    std::array<quint64, 256> packed{};
    for (int i = 0; i < 256; ++i)
        packed[i] = quint64(red[i]) | quint64(green[i]) << 21 | quint64(blue[i]) << 42;
    // A 21-bit lane holds the sum of this many colour values of at most 255.
    constexpr int LaneRoom = 0x1FFFFF / 255;

    const int W = canvas.width(), H = canvas.height();
    const int tw = target.width(), th = target.height();
    // The part of the first image inside the canvas; the rest of the canvas is background.
    const int left = qMax(0, image.Left), right = qMin(W, image.Left + image.Width);
    const int top = qMax(0, image.Top), bottom = qMin(H, image.Top + image.Height);
    const Shares cols(W, tw, left, qMax(left, right));
    const Shares rows(H, th, 0, H);

    // One row of the canvas reduced across (three channels, one spare target pixel for the
    // second share of the last source pixel), and the whole target summed down.
    std::vector<quint32> rowBase(3 * (tw + 1));
    {
        std::vector<quint32> covered(tw + 1);
        if (cols.down) {
            for (size_t i = 0; i < cols.first.size(); ++i) {
                covered[cols.first[i]] += cols.weight[i];
                covered[cols.first[i] + 1] += quint32(tw) - cols.weight[i];
            }
        } else {
            for (const auto &[d, w] : cols.parts)
                covered[d] += w;
        }
        for (int d = 0; d < tw; ++d) {
            const quint32 rest = quint32(W) - covered[d];
            rowBase[3 * d] = qRed(background) * rest;
            rowBase[3 * d + 1] = qGreen(background) * rest;
            rowBase[3 * d + 2] = qBlue(background) * rest;
        }
    }
    std::vector<quint32> row(rowBase.size());
    std::vector<quint64> sum(size_t(3) * tw * (th + 1));
    std::vector<quint64> received(th + 1); // weight of the canvas rows summed into each target row

    const auto addRow = [&](int y) {
        const auto addTo = [&](int e, quint32 w) {
            quint64 *out = &sum[size_t(3) * tw * e];
            for (int i = 0; i < 3 * tw; ++i)
                out[i] += quint64(row[i]) * w;
            received[e] += w;
        };
        const int e = rows.first[y];
        addTo(e, rows.weight[y]);
        if (rows.weight[y] != quint32(th))
            addTo(e + 1, quint32(th) - rows.weight[y]);
    };
    const auto addRowUp = [&](int y) {
        for (int k = rows.begin[y]; k < rows.begin[y + 1]; ++k) {
            quint64 *out = &sum[size_t(3) * tw * rows.parts[k].first];
            for (int i = 0; i < 3 * tw; ++i)
                out[i] += quint64(row[i]) * rows.parts[k].second;
            received[rows.parts[k].first] += rows.parts[k].second;
        }
    };

    if (image.Width > 0 && image.Height > 0) {
        std::vector<GifPixelType> line(image.Width);
        const int skip = left - image.Left;
        const int visible = qMax(0, right - left);
        // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
        static constexpr int PassStart[] = {0, 4, 2, 1};
        static constexpr int PassStep[] = {8, 8, 4, 2};
        const int passes = image.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int step = image.Interlace ? PassStep[pass] : 1;
            for (int r = image.Interlace ? PassStart[pass] : 0; r < image.Height; r += step) {
                if (cancelled && cancelled())
                    return QImage();
                if (DGifGetLine(gif, line.data(), image.Width) == GIF_ERROR) {
                    reader.fail(error);
                    return QImage();
                }
                const int y = image.Top + r;
                if (y < top || y >= bottom)
                    continue;
                std::copy(rowBase.begin(), rowBase.end(), row.begin());
                const GifPixelType *pixel = line.data() + skip;
                if (cols.down) {
                    // Most pixels fall wholly into one target pixel: their colours are summed
                    // packed, three lanes of 21 bits, and weighed once when the target pixel changes.
                    const quint32 full = quint32(tw);
                    quint64 run = 0;
                    int runTarget = visible > 0 ? cols.first[0] : 0;
                    int runLength = 0;
                    const auto flush = [&] {
                        quint32 *out = &row[3 * runTarget];
                        out[0] += quint32(run & 0x1FFFFF) * full;
                        out[1] += quint32((run >> 21) & 0x1FFFFF) * full;
                        out[2] += quint32(run >> 42) * full;
                    };
                    for (int i = 0; i < visible; ++i) {
                        const int p = pixel[i];
                        const int d = cols.first[i];
                        const quint32 w0 = cols.weight[i];
                        if (d != runTarget || runLength == LaneRoom) {
                            flush();
                            run = 0;
                            runTarget = d;
                            runLength = 0;
                        }
                        if (w0 == full) {
                            run += packed[p];
                            ++runLength;
                            continue;
                        }
                        const quint32 w1 = full - w0;
                        quint32 *out = &row[3 * d];
                        out[0] += red[p] * w0;
                        out[1] += green[p] * w0;
                        out[2] += blue[p] * w0;
                        out[3] += red[p] * w1;
                        out[4] += green[p] * w1;
                        out[5] += blue[p] * w1;
                    }
                    flush();
                } else {
                    for (int i = 0; i < visible; ++i) {
                        const int p = pixel[i];
                        for (int k = cols.begin[i]; k < cols.begin[i + 1]; ++k) {
                            quint32 *out = &row[3 * cols.parts[k].first];
                            out[0] += red[p] * cols.parts[k].second;
                            out[1] += green[p] * cols.parts[k].second;
                            out[2] += blue[p] * cols.parts[k].second;
                        }
                    }
                }
                rows.down ? addRow(y) : addRowUp(y);
            }
        }
    }

    // Canvas rows outside the first image are background.
    const quint64 total = quint64(W) * quint64(H);
    const quint64 channel[3] = {quint64(qRed(background)), quint64(qGreen(background)), quint64(qBlue(background))};
    QImage result(tw, th, QImage::Format_RGB32);
    for (int e = 0; e < th; ++e) {
        const quint64 missing = quint64(W) * (quint64(H) - received[e]);
        const quint64 *in = &sum[size_t(3) * tw * e];
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(e));
        for (int d = 0; d < tw; ++d) {
            quint64 v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = (in[3 * d + c] + channel[c] * missing + total / 2) / total;
            out[d] = qRgb(int(v[0]), int(v[1]), int(v[2]));
        }
    }
    return result;
}
