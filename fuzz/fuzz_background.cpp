// Fuzzes reading a background picture: any bytes named .jpg or .gif give pixels of the sample
// size or a sentence saying why not; never a fault, never both, never neither.
#include "core/picture/background.h"

#include <QByteArray>
#include <QFile>
#include <cstdlib>
#include <unistd.h>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the name; the rest is the file.
    static const QString base = QStringLiteral("/dev/shm/fuzz-background-%1.").arg(getpid());
    const QString path = base + QLatin1String(data[0] & 1 ? "gif" : "jpg");
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    }
    QString error, sizeError;
    const colour::Pixels pixels = picture::readBackground(path, &error);
    const QSize natural = picture::pictureSize(path, &sizeError);
    QFile::remove(path);
    const bool read = pixels.width > 0;
    check(read == error.isEmpty());
    if (read) {
        check(natural.isValid() && sizeError.isEmpty());
        check(QSize(pixels.width, pixels.height) == picture::sampleSize(natural));
        check(pixels.argb.size() == qsizetype(pixels.width) * pixels.height);
    }
    return 0;
}
