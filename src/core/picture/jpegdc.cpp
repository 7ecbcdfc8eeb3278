#include "core/picture/jpegdc.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace picture {

namespace {

// DC codes up to this long are looked up in one step; longer ones are searched by length.
constexpr int FastBits = 10;
// The AC codes are skipped several at a time: what fits in the next SkipBits bits at once.
constexpr int SkipBits = 12;
// What the reader may hold at once: the decoded DC values and the pixels.
constexpr qint64 MemoryLimit = qint64(256) << 20;
// The block starts the speculative part remembers for the first part to meet it at.
constexpr qsizetype MeetingPoints = 1 << 16;

struct Huffman
{
    bool defined = false;
    // Per next FastBits bits: code length | symbol << 8; 0 when the code is longer.
    std::array<quint32, 1 << FastBits> fast{};
    // Per next SkipBits bits, for AC codes: the bits and the coefficients that all the codes
    // (with their magnitude bits) lying wholly in them take | 1 << 12 when the last ends the
    // block | the bits and coefficients of the first code alone << 16 (coefficients 0: it
    // ends the block) | 1 << 31 when there is a first code at all.
    std::array<quint32, 1 << SkipBits> skip{};
    std::array<int, 17> maxCode{};
    std::array<int, 17> valueOffset{};
    std::array<quint8, 256> values{};
    int count = 0;
};

// The symbol whose code starts the left-aligned bits, the code no longer than available and
// at least from; -1 when there is none.
int symbolAt(const Huffman &table, quint64 bits, int from, int available, int *length)
{
    for (int l = from; l <= std::min(16, available); ++l) {
        const int code = int(bits >> (64 - l));
        if (code <= table.maxCode[l]) {
            const int index = code + table.valueOffset[l];
            if (index < 0 || index >= table.count)
                return -1;
            *length = l;
            return table.values[index];
        }
    }
    return -1;
}

// How far an AC symbol moves along the block: 0 when it ends it.
int advanceOf(int symbol)
{
    const int run = symbol >> 4, size = symbol & 15;
    return size ? run + 1 : (run == 15 ? 16 : 0);
}

void buildSkip(Huffman &table)
{
    for (quint32 i = 0; i < table.skip.size(); ++i) {
        const quint64 bits = quint64(i) << (64 - SkipBits);
        int length;
        const int first = symbolAt(table, bits, 1, SkipBits, &length);
        if (first < 0)
            continue;
        const int firstBits = length + (first & 15);
        quint32 entry = 1u << 31 | quint32(firstBits) << 16 | quint32(advanceOf(first)) << 21;
        int used = 0, advance = 0;
        bool ends = false;
        for (;;) {
            const int symbol = symbolAt(table, bits << used, 1, SkipBits - used, &length);
            if (symbol < 0 || used + length + (symbol & 15) > SkipBits)
                break;
            if (!advanceOf(symbol)) {
                used += length + (symbol & 15);
                ends = true;
                break;
            }
            if (advance + advanceOf(symbol) > 63)
                break;
            used += length + (symbol & 15);
            advance += advanceOf(symbol);
        }
        if (used == 0) { // the first code's magnitude bits reach past SkipBits
            used = firstBits;
            advance = advanceOf(first);
            ends = advance == 0;
        }
        table.skip[i] = entry | quint32(used) | quint32(advance) << 5 | (ends ? 1u << 12 : 0u);
    }
}

// The canonical codes of a table segment, refused as the reference decoder refuses them.
bool buildHuffman(Huffman &table, const quint8 *lengths, const quint8 *symbols, int count, bool dc)
{
    if (count > 256)
        return false;
    table = Huffman();
    table.count = count;
    std::copy(symbols, symbols + count, table.values.begin());
    if (dc && std::any_of(symbols, symbols + count, [](quint8 s) { return s > 15; }))
        return false;
    int code = 0, k = 0;
    for (int length = 1; length <= 16; ++length) {
        table.valueOffset[length] = k - code;
        for (int i = 0; i < lengths[length - 1]; ++i, ++k, ++code) {
            if (code >= (1 << length))
                return false;
            if (length <= FastBits) {
                const int shift = FastBits - length;
                for (int fill = 0; fill < (1 << shift); ++fill)
                    table.fast[size_t((code << shift) | fill)] = quint32(length) | quint32(symbols[k]) << 8;
            }
        }
        table.maxCode[length] = lengths[length - 1] ? code - 1 : -1;
        // No code may be all ones.
        if ((k < count || lengths[length - 1]) && code >= (1 << length))
            return false;
        code <<= 1;
    }
    if (!dc)
        buildSkip(table);
    table.defined = true;
    return true;
}

// The entropy data of one segment, as it stands in the file: a 0xFF data byte is followed by
// a stuffed zero, and the data ends where a marker begins. Bit positions count the file's
// bits, never standing on a stuffed zero; past the end the data reads as zeros.
struct Stream
{
    const quint8 *raw;
    qsizetype end;
};

// Eight data bytes from at, slowly: past a stuffed zero or the end.
quint64 gather(const Stream &s, qsizetype at)
{
    quint64 word = 0;
    for (int i = 0; i < 8; ++i) {
        quint8 byte = 0;
        if (at < s.end) {
            byte = s.raw[at];
            at += byte == 0xFF ? 2 : 1;
        }
        word = word << 8 | byte;
    }
    return word;
}

// The data bits from bit on, 57 at least. clean tells that they lie straight in the file's
// bytes, with no stuffed zero among them, so that moving on by up to 57 bits is plain addition.
inline quint64 peek(const Stream &s, quint64 bit, bool &clean)
{
    const qsizetype at = qsizetype(bit >> 3);
    if (at + 8 <= s.end) {
        quint64 word;
        std::memcpy(&word, s.raw + at, sizeof word);
        const quint64 inverted = ~word;
        clean = !((inverted - 0x0101010101010101ull) & word & 0x8080808080808080ull);
        if (clean)
            return qFromBigEndian(word) << (bit & 7);
    }
    clean = false;
    return gather(s, at) << (bit & 7);
}

// The position count data bits after bit, stepping over stuffed zeros.
quint64 advance(const Stream &s, quint64 bit, int count)
{
    qsizetype at = qsizetype(bit >> 3);
    int bits = int(bit & 7) + count;
    for (; bits >= 8; bits -= 8)
        at += at < s.end && s.raw[at] == 0xFF ? 2 : 1;
    return quint64(at) * 8 + quint64(bits);
}

inline quint64 moved(const Stream &s, quint64 bit, int count, bool clean)
{
    return clean ? bit + quint64(count) : advance(s, bit, count);
}

// One block from bit: its DC difference added to predictor, its other coefficients
// skipped. False for bits that are no code or coefficients past the block's end; bit then
// stands where the fault was found.
inline bool decodeBlock(const Stream &s, quint64 &bit, const Huffman &dc, const Huffman &ac, quint16 &predictor)
{
    // word holds the bits from bit + used on: 57 at least after a peek, 31 at least when read.
    bool clean;
    quint64 word = peek(s, bit, clean);
    int used = 0;
    int length, symbol;
    if (const quint32 entry = dc.fast[word >> (64 - FastBits)]) {
        length = entry & 0xFF;
        symbol = int(entry >> 8);
    } else if ((symbol = symbolAt(dc, word, FastBits + 1, 16, &length)) < 0) {
        return false;
    }
    word <<= length;
    if (symbol) {
        const quint32 value = quint32(word >> (64 - symbol));
        // Unsigned arithmetic: the coefficient keeps 16 bits, as the reference's does.
        predictor += value < (1u << (symbol - 1)) ? quint16(value - (1u << symbol) + 1) : quint16(value);
        word <<= symbol;
    }
    used = length + symbol;
    int k = 1;
    while (k < 64) {
        if (used > 57 - 31) {
            bit = moved(s, bit, used, clean);
            word = peek(s, bit, clean);
            used = 0;
        }
        const quint32 entry = ac.skip[word >> (64 - SkipBits)];
        if (entry) {
            const int advance = int(entry >> 5) & 0x7F;
            if (k + advance < 64) {
                const int bits = int(entry & 31);
                word <<= bits;
                used += bits;
                if (entry & (1u << 12))
                    break;
                k += advance;
                continue;
            }
            const int bits = int(entry >> 16) & 31, first = int(entry >> 21) & 31;
            word <<= bits;
            used += bits;
            if (!first)
                break;
            k += first;
            continue;
        }
        if ((symbol = symbolAt(ac, word, SkipBits + 1, 16, &length)) < 0) {
            bit = moved(s, bit, used, clean);
            return false;
        }
        const int bits = length + (symbol & 15);
        word <<= bits;
        used += bits;
        const int advance = advanceOf(symbol);
        if (!advance)
            break;
        k += advance;
    }
    bit = moved(s, bit, used, clean);
    return k <= 64;
}

struct Component
{
    int id, h, v, quant;
    int dcTable = 0, acTable = 0;
};

// The scan's blocks in the order they are coded: blocksPerUnit per unit of the interleave,
// the component and tables of each place in it.
struct Scan
{
    int components = 1;
    int blocksPerUnit = 1;
    std::array<int, 10> component{};
    std::array<const Huffman *, 10> dc{}, ac{};
    qint64 units = 0;
    qint64 blocks = 0;
};

// Where each restart interval's data begins and ends in the scan.
struct Segment
{
    qsizetype begin, end;
};

// Decodes blocks first .. first + count - 1 into out, all predictors starting from predictor,
// stopping early before a block that starts at or past stopAt. The blocks decoded, or -1.
qint64 decodeRun(const Scan &scan, const Stream &data, quint64 &bit, quint64 stopAt, qint64 first, qint64 count,
                 std::array<quint16, 3> &predictor, qint16 *out)
{
    // Kept in locals: out may alias nothing of them, and they stay in registers.
    const quint64 end = quint64(data.end) * 8;
    quint64 at = bit;
    std::array<quint16, 3> last = predictor;
    int place = int(first % scan.blocksPerUnit);
    qint64 i = 0;
    for (; i < count && at < stopAt; ++i) {
        const int c = scan.component[place];
        if (!decodeBlock(data, at, *scan.dc[place], *scan.ac[place], last[c]) || at > end)
            return -1;
        out[first + i] = qint16(last[c]);
        if (++place == scan.blocksPerUnit)
            place = 0;
    }
    bit = at;
    predictor = last;
    return i;
}

// The second part's guess: decoding from an arbitrary bit as if a unit began there. Huffman
// codes fall back into step after a few symbols; from then on these are the right values,
// up to each component's predictor.
struct Speculation
{
    std::vector<quint64> starts; // where the first blocks began
    std::vector<qint16> values;
};

void speculate(const Scan scan, const Stream data, quint64 bit, Speculation &result)
{
    // Its own copies, built here and handed over at the end: what the first part keeps on its
    // stack may share cache lines with the caller's, and writing there block by block would
    // slow both threads.
    Speculation out;
    const quint64 end = quint64(data.end) * 8;
    std::array<quint16, 3> predictor{};
    int place = 0;
    auto begin = [&] {
        out.starts.clear();
        out.values.clear();
        predictor = {};
        place = 0;
    };
    // Never more than the meeting point (one of the first MeetingPoints) and all the blocks
    // after it can need.
    while (bit < end && qint64(out.values.size()) < scan.blocks + MeetingPoints) {
        if (qsizetype(out.starts.size()) < MeetingPoints)
            out.starts.push_back(bit);
        const quint64 before = bit;
        const int c = scan.component[place];
        if (!decodeBlock(data, bit, *scan.dc[place], *scan.ac[place], predictor[c])) {
            // Out of step: guess again from where the fault showed, so the work stays linear.
            bit = std::max(bit, before + 1);
            begin();
            continue;
        }
        if (bit > end)
            break;
        out.values.push_back(qint16(predictor[c]));
        if (++place == scan.blocksPerUnit)
            place = 0;
    }
    out.starts.resize(std::min(out.starts.size(), out.values.size()));
    result = std::move(out);
}

// Runs work on another thread, or here when no thread can be had.
class Helper
{
public:
    template<typename Work>
    explicit Helper(Work work)
    {
        try {
            thread_ = std::thread(work);
        } catch (const std::system_error &) {
            work();
        }
    }
    ~Helper() { join(); }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
};

// The whole scan without restart markers: from the start, and with two threads also from
// the middle, joined where both decoded the same block.
bool decodeWhole(const Scan &scan, const Stream &data, const JpegDcOptions &options, qint16 *out, int *parts)
{
    std::array<quint16, 3> predictor{};
    quint64 bit = 0;
    const quint64 never = ~quint64(0);
    if (options.threads < 2 || data.end < std::max<qsizetype>(options.splitBytes, 2))
        return decodeRun(scan, data, bit, never, 0, scan.blocks, predictor, out) == scan.blocks;

    // The second part starts on a byte that is no stuffed zero.
    qsizetype half = data.end / 2;
    while (half < data.end && data.raw[half - 1] == 0xFF)
        ++half;
    const quint64 middle = quint64(half) * 8;
    Speculation second;
    Helper helper([&] { speculate(scan, data, middle, second); });
    qint64 done = decodeRun(scan, data, bit, middle, 0, scan.blocks, predictor, out);
    helper.join();
    if (done < 0)
        return false;
    size_t r = 0;
    while (done < scan.blocks) {
        while (r < second.starts.size() && second.starts[r] < bit)
            ++r;
        if (r == second.starts.size())
            break;
        const qint64 left = scan.blocks - done;
        if (second.starts[r] == bit && qint64(r % scan.blocksPerUnit) == done % scan.blocksPerUnit) {
            // In step: the second part holds the rest, off by its predictors at this block.
            if (qint64(second.values.size()) - qint64(r) < left)
                return false; // it ran out of data where a plain decode would
            std::array<quint16, 3> correction = predictor;
            std::array<bool, 3> seen{};
            std::fill(seen.begin() + scan.components, seen.end(), true);
            for (size_t j = r; j-- > 0 && !std::all_of(seen.begin(), seen.end(), [](bool b) { return b; });) {
                const int c = scan.component[j % scan.blocksPerUnit];
                if (!seen[c]) {
                    seen[c] = true;
                    correction[c] -= quint16(second.values[j]);
                }
            }
            int place = int(done % scan.blocksPerUnit);
            for (qint64 j = 0; j < left; ++j) {
                out[done + j] = qint16(quint16(second.values[r + j]) + correction[scan.component[place]]);
                if (++place == scan.blocksPerUnit)
                    place = 0;
            }
            *parts = 2;
            return true;
        }
        if (decodeRun(scan, data, bit, never, done, 1, predictor, out) != 1)
            return false;
        ++done;
    }
    return decodeRun(scan, data, bit, never, done, scan.blocks - done, predictor, out) == scan.blocks - done;
}

// Restart intervals are independent: each thread takes a run of them.
bool decodeIntervals(const Scan &scan, const quint8 *raw, const std::vector<Segment> &segments, qint64 interval,
                     const JpegDcOptions &options, qint16 *out, int *parts)
{
    const qint64 perInterval = interval * scan.blocksPerUnit;
    // Each thread with its own copy of the scan, away from the other's stack.
    auto run = [&segments, raw, perInterval, out](const Scan scan, size_t from, size_t to) {
        for (size_t s = from; s < to; ++s) {
            std::array<quint16, 3> predictor{};
            quint64 bit = quint64(segments[s].begin) * 8;
            const qint64 first = qint64(s) * perInterval;
            const qint64 count = std::min(perInterval, scan.blocks - first);
            if (decodeRun(scan, {raw, segments[s].end}, bit, ~quint64(0), first, count, predictor, out) != count)
                return false;
        }
        return true;
    };
    const size_t intervals = segments.size();
    if (options.threads < 2 || intervals < 2 || segments.back().end < options.splitBytes)
        return run(scan, 0, intervals);
    const qsizetype half = segments.back().end / 2;
    const size_t split = size_t(std::find_if(segments.begin(), segments.end(), [half](const Segment &s) { return s.begin >= half; })
                                - segments.begin());
    const size_t middle = std::clamp<size_t>(split, 1, intervals - 1);
    bool secondOk = false;
    Helper helper([&] { secondOk = run(scan, middle, intervals); });
    const bool firstOk = run(scan, 0, middle);
    helper.join();
    *parts = 2;
    return firstOk && secondOk;
}

class Reader
{
public:
    explicit Reader(QByteArrayView data) : data_(reinterpret_cast<const quint8 *>(data.data())), size_(data.size()) {}

    std::optional<colour::Pixels> read(const JpegDcOptions &options, int *parts);

private:
    bool segmentLength(int *length)
    {
        if (size_ - at_ < 2)
            return false;
        *length = data_[at_] << 8 | data_[at_ + 1];
        return *length >= 2 && *length <= size_ - at_;
    }
    bool frame(int length);
    bool quantTables(int length);
    bool huffmanTables(int length);
    bool scanHeader(int length, Scan *scan);
    bool findSegments(std::vector<Segment> *segments) const;
    colour::Pixels pixels(const qint16 *dc, const Scan &scan) const;

    const quint8 *data_;
    qsizetype size_;
    qsizetype at_ = 0;

    int width_ = 0, height_ = 0;
    std::vector<Component> components_; // in the scan's order once it is read
    int hMax_ = 1, vMax_ = 1;
    std::array<int, 4> quant_{};
    std::array<bool, 4> quantDefined_{};
    // Tables as defined; built into lookups only when a scan uses them, so that a file full
    // of table definitions costs no more than reading them.
    struct TableDefinition
    {
        bool defined = false;
        std::array<quint8, 16> lengths{};
        std::array<quint8, 256> symbols{};
        int count = 0;
    };
    std::array<TableDefinition, 4> dcDefinitions_, acDefinitions_;
    std::array<Huffman, 4> dcTables_, acTables_;
    int restartInterval_ = 0;
    bool jfif_ = false, adobe_ = false;
    int adobeTransform_ = 1;
};

bool Reader::frame(int length)
{
    const quint8 *p = data_ + at_ + 2;
    if (!components_.empty() || length < 8)
        return false;
    const int count = p[5];
    if (p[0] != 8 || (count != 1 && count != 3) || length != 8 + 3 * count)
        return false;
    height_ = p[1] << 8 | p[2];
    width_ = p[3] << 8 | p[4];
    if (width_ == 0 || height_ == 0) // a height given later by DNL is left to the full decoder
        return false;
    for (int i = 0; i < count; ++i) {
        const quint8 *c = p + 6 + 3 * i;
        const Component component{c[0], c[1] >> 4, c[1] & 15, c[2]};
        if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4 || component.quant > 3)
            return false;
        for (const Component &other : components_)
            if (other.id == component.id)
                return false;
        components_.push_back(component);
        hMax_ = std::max(hMax_, component.h);
        vMax_ = std::max(vMax_, component.v);
    }
    return true;
}

bool Reader::quantTables(int length)
{
    const quint8 *p = data_ + at_ + 2, *end = data_ + at_ + length;
    while (p < end) {
        const int precision = *p >> 4, index = *p & 15;
        const int size = precision ? 128 : 64;
        if (precision > 1 || index > 3 || end - p < 1 + size)
            return false;
        quant_[index] = precision ? (p[1] << 8 | p[2]) : p[1];
        quantDefined_[index] = true;
        p += 1 + size;
    }
    return true;
}

bool Reader::huffmanTables(int length)
{
    const quint8 *p = data_ + at_ + 2, *end = data_ + at_ + length;
    while (p < end) {
        const int kind = *p >> 4, index = *p & 15;
        if (kind > 1 || index > 3 || end - p < 17)
            return false;
        int count = 0;
        for (int i = 1; i <= 16; ++i)
            count += p[i];
        if (count > 256 || end - p < 17 + count)
            return false;
        TableDefinition &definition = kind ? acDefinitions_[index] : dcDefinitions_[index];
        definition.defined = true;
        definition.count = count;
        std::copy(p + 1, p + 17, definition.lengths.begin());
        std::copy(p + 17, p + 17 + count, definition.symbols.begin());
        p += 17 + count;
    }
    return true;
}

bool Reader::scanHeader(int length, Scan *scan)
{
    const quint8 *p = data_ + at_ + 2;
    const int count = length >= 3 ? p[0] : 0;
    // Every component in this one scan, with the whole spectrum at full precision.
    if (components_.empty() || count != int(components_.size()) || length != 6 + 2 * count)
        return false;
    const quint8 *tail = p + 1 + 2 * count;
    if (tail[0] != 0 || tail[1] != 63 || tail[2] != 0)
        return false;
    std::vector<Component> ordered;
    ordered.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int id = p[1 + 2 * i], tables = p[2 + 2 * i];
        auto found = std::find_if(components_.begin(), components_.end(), [id](const Component &c) { return c.id == id; });
        // In the frame's order, as the format asks: colours are assigned by that order.
        if (found - components_.begin() != i)
            return false;
        Component c = *found;
        c.dcTable = tables >> 4;
        c.acTable = tables & 15;
        if (c.dcTable > 3 || c.acTable > 3 || !quantDefined_[c.quant])
            return false;
        const TableDefinition &dc = dcDefinitions_[c.dcTable], &ac = acDefinitions_[c.acTable];
        if (!dc.defined || !ac.defined
            || (!dcTables_[c.dcTable].defined
                && !buildHuffman(dcTables_[c.dcTable], dc.lengths.data(), dc.symbols.data(), dc.count, true))
            || (!acTables_[c.acTable].defined
                && !buildHuffman(acTables_[c.acTable], ac.lengths.data(), ac.symbols.data(), ac.count, false)))
            return false;
        c.quant = quant_[c.quant];
        ordered.push_back(c);
    }
    components_ = ordered;
    scan->components = count;

    if (count == 1) {
        scan->blocksPerUnit = 1;
        scan->dc[0] = &dcTables_[components_[0].dcTable];
        scan->ac[0] = &acTables_[components_[0].acTable];
        scan->units = qint64((width_ + 7) / 8) * ((height_ + 7) / 8);
    } else {
        int place = 0;
        for (int c = 0; c < count; ++c) {
            for (int b = 0; b < components_[c].h * components_[c].v; ++b, ++place) {
                if (place >= 10)
                    return false;
                scan->component[place] = c;
                scan->dc[place] = &dcTables_[components_[c].dcTable];
                scan->ac[place] = &acTables_[components_[c].acTable];
            }
        }
        scan->blocksPerUnit = place;
        scan->units = qint64((width_ + 8 * hMax_ - 1) / (8 * hMax_)) * ((height_ + 8 * vMax_ - 1) / (8 * vMax_));
    }
    scan->blocks = scan->units * scan->blocksPerUnit;
    return true;
}

// Where the restart intervals of the scan lie, from the first byte of its data, up to the
// marker that ends it.
bool Reader::findSegments(std::vector<Segment> *segments) const
{
    const quint8 *scan = data_ + at_, *end = data_ + size_;
    const quint8 *p = scan;
    qsizetype begin = 0;
    int nextRestart = 0;
    for (;;) {
        const auto *mark = static_cast<const quint8 *>(std::memchr(p, 0xFF, size_t(end - p)));
        if (!mark)
            return false; // no marker ends the data: cut short
        p = mark + 1;
        if (p < end && *p == 0)
            continue;
        const qsizetype markerAt = mark - scan;
        while (p < end && *p == 0xFF)
            ++p;
        if (p == end)
            return false;
        const quint8 marker = *p++;
        segments->push_back({begin, markerAt});
        if (marker < 0xD0 || marker > 0xD7)
            return true;
        if (restartInterval_ == 0 || marker != 0xD0 + nextRestart)
            return false;
        nextRestart = (nextRestart + 1) & 7;
        begin = p - scan;
    }
}

colour::Pixels Reader::pixels(const qint16 *dc, const Scan &scan) const
{
    colour::Pixels picture{(width_ + 7) / 8, (height_ + 7) / 8, {}};
    picture.argb.resize(qsizetype(picture.width) * picture.height);
    auto level = [](int value, int quant) {
        // The 1 x 1 inverse transform: value * quant / 8, rounded, level-shifted.
        return int(std::clamp<qint64>(((qint64(value) * quant + 4) >> 3) + 128, 0, 255));
    };
    if (components_.size() == 1) {
        const int quant = components_[0].quant;
        for (qsizetype i = 0; i < picture.argb.size(); ++i) {
            const quint32 y = quint32(level(dc[i], quant));
            picture.argb[i] = 0xFF000000u | y << 16 | y << 8 | y;
        }
        return picture;
    }

    // Where each component's blocks start within a unit.
    std::array<int, 3> offset{};
    for (int c = 1; c < 3; ++c)
        offset[c] = offset[c - 1] + components_[c - 1].h * components_[c - 1].v;
    const qint64 unitsAcross = (width_ + 8 * hMax_ - 1) / (8 * hMax_);
    auto sample = [&](int c, int x, int y) {
        const Component &k = components_[c];
        const int bx = x * k.h / hMax_, by = y * k.v / vMax_;
        const qint64 unit = qint64(by / k.v) * unitsAcross + bx / k.h;
        return level(dc[unit * scan.blocksPerUnit + offset[c] + (by % k.v) * k.h + bx % k.h], k.quant);
    };
    // Which stored component is which colour: the frame order, as the reference takes it.
    const bool rgb = !jfif_ && ((adobe_ && adobeTransform_ == 0)
                                || (!adobe_ && components_[0].id == 'R' && components_[1].id == 'G'
                                    && components_[2].id == 'B'));
    constexpr int Scale = 16;
    auto fix = [](double x) { return int(x * (1 << Scale) + 0.5); };
    const int crR = fix(1.40200), cbB = fix(1.77200), crG = fix(0.71414), cbG = fix(0.34414);
    constexpr int Half = 1 << (Scale - 1);
    auto out = picture.argb.begin();
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x, ++out) {
            const int a = sample(0, x, y), b = sample(1, x, y), c = sample(2, x, y);
            int r = a, g = b, bl = c;
            if (!rgb) {
                const int cb = b - 128, cr = c - 128;
                r = std::clamp(a + ((crR * cr + Half) >> Scale), 0, 255);
                g = std::clamp(a + ((-cbG * cb - crG * cr + Half) >> Scale), 0, 255);
                bl = std::clamp(a + ((cbB * cb + Half) >> Scale), 0, 255);
            }
            *out = 0xFF000000u | quint32(r) << 16 | quint32(g) << 8 | quint32(bl);
        }
    }
    return picture;
}

std::optional<colour::Pixels> Reader::read(const JpegDcOptions &options, int *parts)
{
    if (size_ < 4 || data_[0] != 0xFF || data_[1] != 0xD8)
        return std::nullopt;
    at_ = 2;
    Scan scan;
    for (;;) {
        if (size_ - at_ < 2 || data_[at_] != 0xFF)
            return std::nullopt;
        while (at_ < size_ && data_[at_] == 0xFF)
            ++at_;
        if (at_ == size_)
            return std::nullopt;
        const quint8 marker = data_[at_++];
        int length = 0;
        if (!segmentLength(&length))
            return std::nullopt;
        const quint8 *body = data_ + at_ + 2;
        bool ok = true;
        switch (marker) {
        case 0xC0: case 0xC1: ok = frame(length); break;
        case 0xC4: ok = huffmanTables(length); break;
        case 0xDB: ok = quantTables(length); break;
        case 0xDD:
            ok = length == 4;
            restartInterval_ = ok ? body[0] << 8 | body[1] : 0;
            break;
        case 0xDA: ok = scanHeader(length, &scan); break;
        case 0xE0:
            if (length >= 16 && std::memcmp(body, "JFIF\0", 5) == 0)
                jfif_ = true;
            break;
        case 0xEE:
            if (length >= 14 && std::memcmp(body, "Adobe", 5) == 0) {
                adobe_ = true;
                adobeTransform_ = body[11];
            }
            break;
        default:
            // Other applications' data and comments pass; any other marker (progressive,
            // arithmetic, lossless, hierarchical, DNL, end of picture) is not for this reader.
            ok = (marker >= 0xE1 && marker <= 0xEF) || marker == 0xFE;
        }
        if (!ok)
            return std::nullopt;
        at_ += length;
        if (marker == 0xDA)
            break;
    }

    // Every block takes two bits at least: data too short for the picture is refused before
    // anything is made for it.
    const qint64 pixelCount = qint64((width_ + 7) / 8) * ((height_ + 7) / 8);
    if (scan.blocks > (size_ - at_) * 4 || scan.blocks * 2 + pixelCount * 4 > MemoryLimit)
        return std::nullopt;
    std::vector<Segment> segments;
    if (!findSegments(&segments))
        return std::nullopt;
    const auto dc = std::make_unique_for_overwrite<qint16[]>(size_t(scan.blocks));
    if (restartInterval_ > 0) {
        if (qint64(segments.size()) != (scan.units + restartInterval_ - 1) / restartInterval_
            || !decodeIntervals(scan, data_ + at_, segments, restartInterval_, options, dc.get(), parts))
            return std::nullopt;
    } else if (!decodeWhole(scan, {data_ + at_, segments.front().end}, options, dc.get(), parts)) {
        return std::nullopt;
    }
    return pixels(dc.get(), scan);
}

} // namespace

std::optional<colour::Pixels> decodeJpegDc(QByteArrayView data, const JpegDcOptions &options, JpegDcReport *report)
{
    int parts = 1;
    std::optional<colour::Pixels> picture = Reader(data).read(options, &parts);
    if (report)
        report->parts = picture ? parts : 1;
    return picture;
}

} // namespace picture
