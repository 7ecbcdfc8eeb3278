// Fuzzes the JPEG DC reader: any bytes are read without fault, and the data split between two
// threads (from as little as a few bytes up) gives exactly what one thread gives, or nothing
// in both.
#include "core/picture/jpegdc.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const std::optional<colour::Pixels> one = picture::decodeJpegDc(bytes, {1});
    const std::optional<colour::Pixels> two = picture::decodeJpegDc(bytes, {2, 8});
    if (one.has_value() != two.has_value())
        std::abort();
    if (one && (one->width != two->width || one->height != two->height || one->argb != two->argb))
        std::abort();
    return 0;
}
