#include "gui/platform/pictures.h"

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

// A reader for the file, or an error when the file cannot be one of our pictures.
bool openReader(QImageReader &reader, const QString &path, QString *error)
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
    const QByteArray format = formatOfName(path);
    if (format.isEmpty()) {
        *error = QStringLiteral("Not a JPEG or GIF picture");
        return false;
    }
    if (info.size() == 0) {
        *error = QStringLiteral("The file is empty");
        return false;
    }
    const QByteArray content = QImageReader::imageFormat(path);
    if (content != format) {
        *error = QStringLiteral("The file is not a %1 picture").arg(QString::fromLatin1(format == "jpeg" ? "JPEG" : "GIF"));
        return false;
    }
    reader.setFileName(path);
    reader.setFormat(format);
    reader.setDecideFormatFromContent(false);
    return true;
}

} // namespace

QSize size(const QString &path, QString *error)
{
    QImageReader reader;
    if (!openReader(reader, path, error))
        return QSize();
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        *error = reader.errorString();
        return QSize();
    }
    return size;
}

QImage decode(const QString &path, const QSize &scaledTo, QString *error)
{
    QImageReader reader;
    if (!openReader(reader, path, error))
        return QImage();
    reader.setScaledSize(scaledTo);
    QImage image = reader.read();
    if (image.isNull())
        *error = reader.errorString();
    return image;
}

} // namespace pictures
