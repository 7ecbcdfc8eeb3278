#include "core/picture/background.h"
#include "core/platform/fsname.h"

#include <QFileInfo>

#include <utility>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>

namespace picture {

namespace {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "JCS_EXT_BGRA gives 0xAARRGGBB words on little-endian machines only");

// libjpeg may hold at most this much for one picture (a progressive picture keeps all its
// coefficients): a small file claiming a huge picture is refused instead of taking the machine.
constexpr long MaxJpegMemory = 512L << 20;
// A progressive picture of more scans than this is hostile: each scan rereads all coefficients.
constexpr int MaxJpegScans = 1000;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A picture file opened for reading: a regular file, not empty. Opened without blocking, so a
// FIFO named like a picture cannot hang the reader.
class PictureFile
{
public:
    PictureFile(const QString &path, QString *error)
    {
        fd_ = ::open(fsname::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ < 0) {
            *error = systemError(errno);
            return;
        }
        struct stat st{};
        if (fstat(fd_, &st) != 0) {
            *error = systemError(errno);
        } else if (S_ISDIR(st.st_mode)) {
            *error = systemError(EISDIR);
        } else if (!S_ISREG(st.st_mode)) {
            *error = QStringLiteral("Not a regular file");
        } else if (st.st_size == 0) {
            *error = QStringLiteral("The file is empty");
        } else {
            fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
            return;
        }
        close();
    }
    ~PictureFile() { close(); }
    PictureFile(const PictureFile &) = delete;
    PictureFile &operator=(const PictureFile &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The file's first bytes, to see whether its content is the format its name says.
    QByteArray head(int length) const
    {
        QByteArray bytes(length, '\0');
        const ssize_t got = pread(fd_, bytes.data(), size_t(length), 0);
        bytes.truncate(got < 0 ? 0 : int(got));
        return bytes;
    }
    // Hands the descriptor over (to a FILE or a decoder that closes it).
    int release() { return std::exchange(fd_, -1); }

private:
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

// Reduces a source picture into a smaller target, each target pixel the mean of the box of
// source pixels it covers (colours weighed by their alpha, as they are seen). Rows may come in
// any order (interlaced GIFs); rows never given count as transparent.
class BoxReducer
{
public:
    BoxReducer(int sourceWidth, int sourceHeight, QSize target)
        : width_(target.width()), height_(target.height()), columnOf_(size_t(sourceWidth)),
          rowOf_(size_t(sourceHeight)), columns_(size_t(width_)), rows_(size_t(height_)),
          sums_(size_t(width_) * height_ * 4)
    {
        spread(sourceWidth, width_, columnOf_, columns_);
        spread(sourceHeight, height_, rowOf_, rows_);
    }

    // One source row of 0xAARRGGBB pixels (not premultiplied), sourceWidth of them.
    void addRow(int y, const quint32 *argb)
    {
        if (y < 0 || size_t(y) >= rowOf_.size())
            return;
        quint64 *row = sums_.data() + size_t(rowOf_[size_t(y)]) * width_ * 4;
        for (size_t x = 0; x < columnOf_.size(); ++x) {
            const quint32 p = argb[x];
            const quint32 a = p >> 24;
            if (a == 0)
                continue;
            quint64 *sum = row + size_t(columnOf_[x]) * 4;
            sum[0] += a;
            sum[1] += ((p >> 16) & 0xFF) * a;
            sum[2] += ((p >> 8) & 0xFF) * a;
            sum[3] += (p & 0xFF) * a;
        }
    }

    colour::Pixels result() const
    {
        colour::Pixels out{width_, height_, QList<quint32>(qsizetype(width_) * height_, 0)};
        auto target = out.argb.begin();
        const quint64 *sum = sums_.data();
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x, ++target, sum += 4) {
                const quint64 count = quint64(columns_[size_t(x)]) * rows_[size_t(y)];
                const quint64 alpha = count ? (sum[0] * 2 + count) / (count * 2) : 0;
                if (alpha == 0)
                    continue;
                auto mean = [weight = sum[0]](quint64 s) { return quint32((s * 2 + weight) / (weight * 2)); };
                *target = quint32(alpha) << 24 | mean(sum[1]) << 16 | mean(sum[2]) << 8 | mean(sum[3]);
            }
        }
        return out;
    }

private:
    // Target cell i covers source [i * n / m, (i + 1) * n / m).
    static void spread(int n, int m, std::vector<int> &cellOf, std::vector<int> &sizes)
    {
        for (int i = 0; i < m; ++i) {
            const int from = int(qint64(i) * n / m), to = int(qint64(i + 1) * n / m);
            std::fill(cellOf.begin() + from, cellOf.begin() + to, i);
            sizes[size_t(i)] = to - from;
        }
    }

    int width_, height_;
    std::vector<int> columnOf_, rowOf_, columns_, rows_;
    std::vector<quint64> sums_;
};

// ---- JPEG ----

struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpegFailed(j_common_ptr info)
{
    auto *errors = reinterpret_cast<JpegErrors *>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->escape, 1);
}

// Data that ends before the picture does (a file cut short, or a header claiming more than the
// data holds) is damage, not a warning: libjpeg would fill the rest with grey and the figures
// would describe a picture that does not exist. Other warnings (stray bytes between markers,
// which many cameras write) are what browsers forgive too.
void jpegMessage(j_common_ptr info, int level)
{
    if (level == -1 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
        jpegFailed(info);
}

void jpegProgress(j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MaxJpegScans) {
        auto *errors = reinterpret_cast<JpegErrors *>(info->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", MaxJpegScans);
        std::longjmp(errors->escape, 1);
    }
}

QString jpegDamaged(const QString &step, const char *why)
{
    QString reason = QString::fromLatin1(why);
    if (reason.isEmpty())
        reason = QStringLiteral("the data is damaged or incomplete");
    else if (reason.contains(QLatin1String("Backing store")) || reason.contains(QLatin1String("Insufficient memory")))
        reason = QStringLiteral("it needs more memory than a background picture may take");
    return QStringLiteral("The JPEG picture is damaged: %1 (%2)").arg(step, reason);
}

// What a JPEG decode gives: its natural size and, when asked for, its rows.
struct JpegRun
{
    QSize natural;
    QSize output;
};

// The one place libjpeg runs. Everything with a destructor is made before setjmp and lives in
// the caller; a longjmp only leaves libjpeg's own frames. Takes fd. denom 0 reads the header alone;
// otherwise row(y, pixels) receives every output row.
template<typename Row>
bool runJpeg(int fd, int denom, JpegRun *run, std::vector<quint32> *line, Row row, QString *error)
{
    FILE *file = fdopen(fd, "rb");
    if (!file) {
        *error = systemError(errno);
        ::close(fd);
        return false;
    }
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    jpeg_progress_mgr progress{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.emit_message = jpegMessage;
    progress.progress_monitor = jpegProgress;
    const char *volatile step = "its header cannot be read";
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        *error = jpegDamaged(QString::fromLatin1(step), errors.message);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = MaxJpegMemory;
    info.progress = &progress;
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    run->natural = QSize(int(info.image_width), int(info.image_height));
    if (denom == 0) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return true;
    }
    info.scale_num = 1;
    info.scale_denom = unsigned(denom);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    step = "its image data cannot be decoded";
    jpeg_start_decompress(&info);
    run->output = QSize(int(info.output_width), int(info.output_height));
    line->assign(info.output_width, 0);
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(line->data())};
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        if (jpeg_read_scanlines(&info, rows, 1) != 1) {
            jpeg_destroy_decompress(&info);
            std::fclose(file);
            *error = jpegDamaged(QString::fromLatin1(step), "");
            return false;
        }
        if (cmyk) {
            // Inverted CMYK, as Photoshop writes it and browsers read it.
            for (quint32 &p : *line) {
                const quint32 c = p & 0xFF, m = (p >> 8) & 0xFF, y = (p >> 16) & 0xFF, k = p >> 24;
                p = 0xFF000000u | (c * k / 255) << 16 | (m * k / 255) << 8 | (y * k / 255);
            }
        }
        row(y, line->data());
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return true;
}

bool jpegContent(const PictureFile &file, QString *error)
{
    if (file.head(3) != QByteArray("\xFF\xD8\xFF", 3)) {
        *error = QStringLiteral("The file is not a JPEG picture");
        return false;
    }
    return true;
}

// ---- GIF ----

QString gifError(int code)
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

// An open GIF, read up to what is asked of it.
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

    bool open(PictureFile &file, QString *error)
    {
        int code = 0;
        const int fd = file.release();
        gif_ = DGifOpenFileHandle(fd, &code);
        if (!gif_) {
            ::close(fd); // giflib keeps the descriptor only when it opens
            *error = gifError(code);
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
                found_ = true;
                return true;
            }
            if (type == TERMINATE_RECORD_TYPE) {
                *error = QStringLiteral("The GIF picture holds no image");
                return false;
            }
            if (type != EXTENSION_RECORD_TYPE) {
                *error = gifError(D_GIF_ERR_WRONG_RECORD);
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
        *error = gifError(gif_->Error);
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
    bool foundImage() const { return found_; }

private:
    GifFileType *gif_ = nullptr;
    bool found_ = false;
    int transparent_ = NO_TRANSPARENT_COLOR;
};

bool gifHeader(GifReader &reader, PictureFile &file, QSize *canvas, QString *error)
{
    if (!reader.open(file, error))
        return false;
    const GifFileType *gif = reader.gif();
    if ((gif->SWidth <= 0 || gif->SHeight <= 0) && !reader.findFirstImage(error))
        return false;
    *canvas = reader.canvas();
    if (canvas->isEmpty()) {
        *error = QStringLiteral("The GIF picture is damaged: it has no width or height");
        return false;
    }
    return true;
}

// The first image of the GIF on its canvas, reduced into target; outside the image and at the
// transparent colour the canvas is transparent.
bool reduceGif(GifReader &reader, QSize canvas, BoxReducer &reducer, QString *error)
{
    if (!reader.foundImage() && !reader.findFirstImage(error))
        return false;
    GifFileType *gif = reader.gif();
    const GifImageDesc &image = gif->Image;
    const ColorMapObject *map = image.ColorMap ? image.ColorMap : gif->SColorMap;
    if (!map) {
        *error = gifError(D_GIF_ERR_NO_COLOR_MAP);
        return false;
    }
    // Indices beyond the table are black, as most decoders show them.
    std::array<quint32, 256> colours;
    colours.fill(0xFF000000u);
    for (int i = 0; i < std::min(map->ColorCount, 256); ++i)
        colours[size_t(i)] = 0xFF000000u | quint32(map->Colors[i].Red) << 16 | quint32(map->Colors[i].Green) << 8 | map->Colors[i].Blue;
    if (reader.transparent() >= 0 && reader.transparent() < 256)
        colours[size_t(reader.transparent())] = 0;

    const int left = std::max(0, image.Left), right = std::min(canvas.width(), image.Left + image.Width);
    std::vector<GifPixelType> line(size_t(std::max(0, image.Width)));
    std::vector<quint32> row(size_t(canvas.width()), 0);
    // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
    static constexpr int PassStart[] = {0, 4, 2, 1};
    static constexpr int PassStep[] = {8, 8, 4, 2};
    const int passes = image.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int step = image.Interlace ? PassStep[pass] : 1;
        for (int r = image.Interlace ? PassStart[pass] : 0; r < image.Height; r += step) {
            if (DGifGetLine(gif, line.data(), image.Width) == GIF_ERROR)
                return reader.fail(error);
            const int y = image.Top + r;
            if (y < 0 || y >= canvas.height() || left >= right)
                continue;
            for (int x = left; x < right; ++x)
                row[size_t(x)] = colours[line[size_t(x - image.Left)]];
            reducer.addRow(y, row.data());
        }
    }
    return true;
}

// ---- both ----

bool openPicture(const QString &path, Format *format, PictureFile *file, QString *error)
{
    *format = formatOfName(path);
    if (!file->isOpen())
        return false;
    if (*format == Format::Unknown) {
        *error = QStringLiteral("Not a JPEG or GIF picture");
        return false;
    }
    return *format != Format::Jpeg || jpegContent(*file, error);
}

struct Read
{
    QSize natural;
    colour::Pixels pixels;
};

std::optional<Read> read(const QString &path, QString *error)
{
    error->clear();
    Format format = Format::Unknown;
    PictureFile file(path, error);
    if (!openPicture(path, &format, &file, error))
        return std::nullopt;
    if (format == Format::Gif) {
        GifReader reader;
        QSize canvas;
        if (!gifHeader(reader, file, &canvas, error))
            return std::nullopt;
        BoxReducer reducer(canvas.width(), canvas.height(), sampleSize(canvas));
        if (!reduceGif(reader, canvas, reducer, error))
            return std::nullopt;
        return Read{canvas, reducer.result()};
    }

    // The header first, for the scale; then the scaled decode streams into the sample.
    JpegRun header;
    std::vector<quint32> line;
    if (!runJpeg(file.release(), 0, &header, &line, [](int, const quint32 *) {}, error))
        return std::nullopt;
    const QSize sample = sampleSize(header.natural);
    int denom = 1;
    for (int d : {8, 4, 2}) {
        if ((header.natural.width() + d - 1) / d >= sample.width() && (header.natural.height() + d - 1) / d >= sample.height()) {
            denom = d;
            break;
        }
    }
    const QSize scaled((header.natural.width() + denom - 1) / denom, (header.natural.height() + denom - 1) / denom);
    BoxReducer reducer(scaled.width(), scaled.height(), sample);
    PictureFile again(path, error);
    if (!again.isOpen())
        return std::nullopt;
    JpegRun run;
    if (!runJpeg(again.release(), denom, &run, &line, [&reducer](int y, const quint32 *pixels) { reducer.addRow(y, pixels); }, error))
        return std::nullopt;
    if (run.natural != header.natural || run.output != scaled) {
        *error = QStringLiteral("The JPEG picture changed while it was read");
        return std::nullopt;
    }
    return Read{header.natural, reducer.result()};
}

} // namespace

Format formatOfName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return Format::Jpeg;
    if (suffix == QLatin1String("gif"))
        return Format::Gif;
    return Format::Unknown;
}

QSize sampleSize(QSize natural)
{
    if (natural.isEmpty())
        return QSize();
    if (natural.width() <= SampleSide && natural.height() <= SampleSide)
        return natural;
    return natural.scaled(SampleSide, SampleSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QSize pictureSize(const QString &path, QString *error)
{
    error->clear();
    Format format = Format::Unknown;
    PictureFile file(path, error);
    if (!openPicture(path, &format, &file, error))
        return QSize();
    if (format == Format::Gif) {
        GifReader reader;
        QSize canvas;
        return gifHeader(reader, file, &canvas, error) ? canvas : QSize();
    }
    JpegRun header;
    std::vector<quint32> line;
    if (!runJpeg(file.release(), 0, &header, &line, [](int, const quint32 *) {}, error))
        return QSize();
    return header.natural;
}

colour::Pixels readBackground(const QString &path, QString *error)
{
    std::optional<Read> got = read(path, error);
    return got ? std::move(got->pixels) : colour::Pixels{};
}

colour::Pixels decodeJpeg(const QString &path, int denom, QString *error)
{
    error->clear();
    if (denom != 1 && denom != 2 && denom != 4 && denom != 8) {
        *error = QStringLiteral("A JPEG picture is read at 1/1, 1/2, 1/4 or 1/8 of its size");
        return {};
    }
    PictureFile file(path, error);
    if (!file.isOpen() || !jpegContent(file, error))
        return {};
    JpegRun run;
    std::vector<quint32> line;
    colour::Pixels pixels;
    if (!runJpeg(file.release(), denom, &run, &line,
                 [&pixels, &run](int y, const quint32 *row) {
                     if (y == 0) {
                         pixels.width = run.output.width();
                         pixels.height = run.output.height();
                         pixels.argb.reserve(qsizetype(pixels.width) * pixels.height);
                     }
                     const qsizetype at = pixels.argb.size();
                     pixels.argb.resize(at + pixels.width);
                     std::copy(row, row + pixels.width, pixels.argb.begin() + at);
                 },
                 error))
        return {};
    return pixels;
}

std::optional<BackgroundStatistics> measureBackground(const QString &path, colour::Rgb background,
                                                      const QList<colour::Rgb> &foregrounds, QString *error)
{
    std::optional<Read> got = read(path, error);
    if (!got)
        return std::nullopt;
    BackgroundStatistics stats;
    stats.natural = got->natural;
    stats.sample = QSize(got->pixels.width, got->pixels.height);
    stats.contrast = colour::pictureContrast(got->pixels, background, foregrounds);
    return stats;
}

} // namespace picture
