#include "gui/platform/pictures.h"
#include "gui/platform/gifpreview.h"

#include <QFileInfo>
#include <QImageReader>

namespace pictures {

namespace {

// The format the name promises, as Qt's reader names it.
QByteArray formatOfName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "jpeg";
    if (suffix == QLatin1String("gif"))
        return "gif";
    return QByteArray();
}

// What every picture must pass before a decoder sees it; its format in format.
bool check(const QString &path, QByteArray *format, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("No such file or directory");
        return false;
    }
    if (!info.isFile() || !info.isReadable()) {
        *error = QStringLiteral("Permission denied");
        return false;
    }
    *format = formatOfName(path);
    if (format->isEmpty()) {
        *error = QStringLiteral("Not a JPEG or GIF picture");
        return false;
    }
    if (info.size() == 0) {
        *error = QStringLiteral("The file is empty");
        return false;
    }
    return true;
}

// Qt's JPEG reader tells why it failed only as a warning from the decoder; while a thread
// reads a JPEG its warnings are kept here for the message instead of going to the log.
thread_local QString *jpegComplaint = nullptr;
QtMessageHandler previousHandler = nullptr;

void keepJpegComplaint(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (jpegComplaint && context.category && qstrcmp(context.category, "qt.gui.imageio.jpeg") == 0) {
        if (jpegComplaint->isEmpty())
            *jpegComplaint = text;
        return;
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

// Reads a JPEG with the decoder's complaint caught; the message names what failed and why.
class JpegReader
{
public:
    explicit JpegReader(const QString &path)
    {
        static const bool installed = [] {
            previousHandler = qInstallMessageHandler(keepJpegComplaint);
            return true;
        }();
        Q_UNUSED(installed);
        jpegComplaint = &complaint_;
        reader_.setFileName(path);
        reader_.setFormat("jpeg");
        reader_.setDecideFormatFromContent(false);
    }
    ~JpegReader() { jpegComplaint = nullptr; }

    QImageReader &reader() { return reader_; }

    QString failure(const QString &step) const
    {
        QString why = complaint_;
        if (why.isEmpty() && reader_.error() != QImageReader::UnknownError)
            why = reader_.errorString();
        if (why.isEmpty())
            why = QStringLiteral("the data is damaged or incomplete");
        return QStringLiteral("The JPEG picture is damaged: %1 (%2)").arg(step, why);
    }

private:
    QImageReader reader_;
    QString complaint_;
};

bool isJpeg(const QString &path, QString *error)
{
    if (QImageReader::imageFormat(path) != "jpeg") {
        *error = QStringLiteral("The file is not a JPEG picture");
        return false;
    }
    return true;
}

} // namespace

QSize size(const QString &path, QString *error)
{
    QByteArray format;
    if (!check(path, &format, error))
        return QSize();
    if (format == "gif")
        return gifSize(path, error);
    if (!isJpeg(path, error))
        return QSize();
    JpegReader jpeg(path);
    const QSize size = jpeg.reader().size();
    if (!size.isValid() || size.isEmpty()) {
        *error = jpeg.failure(QStringLiteral("its size cannot be read"));
        return QSize();
    }
    return size;
}

QImage decode(const QString &path, const QSize &scaledTo, QRgb background, QString *error,
              const std::function<bool()> &cancelled)
{
    QByteArray format;
    if (!check(path, &format, error))
        return QImage();
    if (format == "gif")
        return decodeGifScaled(path, scaledTo, background, error, cancelled);
    if (!isJpeg(path, error))
        return QImage();
    JpegReader jpeg(path);
    jpeg.reader().setScaledSize(scaledTo);
    QImage image = jpeg.reader().read();
    if (image.isNull())
        *error = jpeg.failure(QStringLiteral("its image data cannot be decoded"));
    return image;
}

} // namespace pictures
