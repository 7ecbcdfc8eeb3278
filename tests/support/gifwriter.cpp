#include "gifwriter.h"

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
