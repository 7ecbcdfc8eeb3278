#include "core/picture/areaaverage.h"

#include <algorithm>
#include <vector>

namespace picture {

colour::Pixels areaAverage(const colour::Pixels &source, int width, int height)
{
    width = std::clamp(width, 1, std::max(1, source.width));
    height = std::clamp(height, 1, std::max(1, source.height));
    colour::Pixels out{width, height, QList<quint32>(qsizetype(width) * height, 0)};
    if (source.width < 1 || source.height < 1)
        return out;
    // The output column of each source column, and where each output column starts.
    std::vector<int> columnOf(size_t(source.width)), firstColumn(size_t(width) + 1);
    for (int x = 0; x <= width; ++x)
        firstColumn[size_t(x)] = int(qint64(x) * source.width / width);
    for (int x = 0; x < width; ++x)
        std::fill(columnOf.begin() + firstColumn[size_t(x)], columnOf.begin() + firstColumn[size_t(x) + 1], x);
    std::vector<quint64> sums(size_t(width) * 4);
    auto target = out.argb.begin();
    for (int y = 0; y < height; ++y) {
        const int top = int(qint64(y) * source.height / height), bottom = int(qint64(y + 1) * source.height / height);
        std::fill(sums.begin(), sums.end(), 0);
        for (int sy = top; sy < bottom; ++sy) {
            const quint32 *line = source.argb.constData() + qsizetype(sy) * source.width;
            for (int sx = 0; sx < source.width; ++sx) {
                quint64 *sum = sums.data() + size_t(columnOf[size_t(sx)]) * 4;
                const quint32 p = line[sx];
                sum[0] += p >> 24;
                sum[1] += (p >> 16) & 0xFF;
                sum[2] += (p >> 8) & 0xFF;
                sum[3] += p & 0xFF;
            }
        }
        for (int x = 0; x < width; ++x, ++target) {
            const quint64 count = quint64(firstColumn[size_t(x) + 1] - firstColumn[size_t(x)]) * quint64(bottom - top);
            const quint64 *sum = sums.data() + size_t(x) * 4;
            auto mean = [count](quint64 s) { return quint32((s + count / 2) / count); };
            *target = mean(sum[0]) << 24 | mean(sum[1]) << 16 | mean(sum[2]) << 8 | mean(sum[3]);
        }
    }
    return out;
}

} // namespace picture
