#pragma once

#include "core/colour/contrast.h"

#include <QByteArrayView>
#include <optional>

// A baseline JPEG read at one eighth of its size from each block's DC coefficient alone: the
// picture a scaled decode gives, without the inverse transforms. The entropy data is split
// between threads. Only the common case is read (baseline or extended sequential Huffman,
// 8 bits, 1 or 3 components); anything else, and any damage, is left to the full decoder.
namespace picture {

struct JpegDcOptions
{
    int threads = 2; // 1 or 2
    // Entropy data shorter than this is decoded on one thread: a second costs more than it saves.
    qsizetype splitBytes = 1 << 14;
};

// How a decode went, for tests and benchmarks.
struct JpegDcReport
{
    // The parts of the entropy data decoded at the same time and joined; 1 when the data
    // was decoded in one go (small, one thread, or no point found where the parts meet).
    int parts = 1;
};

// Opaque pixels, ceil(width / 8) x ceil(height / 8); none when the data is not a JPEG this
// reader handles or is damaged.
std::optional<colour::Pixels> decodeJpegDc(QByteArrayView data, const JpegDcOptions &options = {},
                                           JpegDcReport *report = nullptr);

} // namespace picture
