#include "gifwriter.h"

#include <gif_lib.h>

QByteArray solidGif(QSize size)
{
    QByteArray gif("GIF89a");
    const auto le16 = [&gif](int v) {
        gif += char(v & 0xFF);
        gif += char((v >> 8) & 0xFF);
    };
    le16(size.width());
    le16(size.height());
    gif += char(0x91); // a global table of four colours
    gif += '\0';
    gif += '\0';
    gif += QByteArray("\xc8\x28\x28\0\0\0\xff\xff\xff\0\0\0", 12);
    gif += ',';
    le16(0);
    le16(0);
    le16(size.width());
    le16(size.height());
    gif += '\0';
    gif += char(2); // minimum code size
    // The LZW codes go out plain: a clear code before every two pixels keeps them three bits wide.
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    const auto code = [&](int value) {
        bits |= quint32(value) << count;
        count += 3;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    const qint64 pixels = qint64(size.width()) * size.height();
    for (qint64 i = 0; i < pixels; ++i) {
        if (i % 2 == 0)
            code(4);
        code(0);
    }
    code(5);
    if (count > 0)
        data += char(bits & 0xFF);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif += char(block.size());
        gif += block;
    }
    gif += '\0';
    gif += ';';
    return gif;
}

namespace {

int appendTo(GifFileType *gif, const GifByteType *bytes, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), length);
    return length;
}

} // namespace

QByteArray makeGif(const GifPicture &picture)
{
    QByteArray out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, appendTo, &error);
    if (!gif)
        return QByteArray();
    int count = 2;
    while (count < picture.colours.size())
        count *= 2;
    QList<GifColorType> table(count, GifColorType{0, 0, 0});
    for (int i = 0; i < picture.colours.size(); ++i)
        table[i] = GifColorType{GifByteType(qRed(picture.colours[i])), GifByteType(qGreen(picture.colours[i])),
                                GifByteType(qBlue(picture.colours[i]))};
    ColorMapObject *map = GifMakeMapObject(count, table.data());
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, picture.size.width(), picture.size.height(), 8, 0, map) == GIF_OK;
    QList<GifPixelType> line(picture.size.width());
    for (int frame = 0; ok && frame < picture.frames; ++frame) {
        if (picture.transparent >= 0 || picture.frames > 1) {
            GraphicsControlBlock control{};
            control.DisposalMode = DISPOSE_BACKGROUND;
            control.DelayTime = 10;
            control.TransparentColor = picture.transparent >= 0 ? picture.transparent : NO_TRANSPARENT_COLOR;
            GifByteType bytes[4];
            const size_t length = EGifGCBToExtension(&control, bytes);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), bytes) == GIF_OK;
        }
        const QRect place = picture.frame.isEmpty() ? QRect(QPoint(0, 0), picture.size) : picture.frame;
        ok = ok && EGifPutImageDesc(gif, place.x(), place.y(), place.width(), place.height(), picture.interlaced, nullptr) == GIF_OK;
        QList<int> order;
        if (picture.interlaced) {
            for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = start; y < place.height(); y += step)
                    order << y;
        } else {
            for (int y = 0; y < place.height(); ++y)
                order << y;
        }
        line.resize(place.width());
        for (int y : order) {
            if (!ok)
                break;
            line.fill(0);
            if (picture.row)
                picture.row(frame, y, line.data());
            ok = EGifPutLine(gif, line.data(), int(line.size())) == GIF_OK;
        }
    }
    GifFreeMapObject(map);
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok ? out : QByteArray();
}

QByteArray withClaimedSize(QByteArray gif, QSize size)
{
    const auto put16 = [&gif](qsizetype at, int value) {
        gif[at] = char(value & 0xFF);
        gif[at + 1] = char((value >> 8) & 0xFF);
    };
    put16(6, size.width());
    put16(8, size.height());
    // The first image descriptor: after the header, the screen and its colour table, and any
    // extensions, each a run of length-prefixed blocks.
    qsizetype at = 13;
    if (quint8(gif[10]) & 0x80)
        at += 3 * (qsizetype(2) << (quint8(gif[10]) & 7));
    while (at < gif.size() && gif[at] == '!') {
        at += 2;
        while (at < gif.size() && gif[at] != 0)
            at += quint8(gif[at]) + 1;
        ++at;
    }
    if (at + 9 <= gif.size() && gif[at] == ',') {
        put16(at + 5, size.width());
        put16(at + 7, size.height());
    }
    return gif;
}
