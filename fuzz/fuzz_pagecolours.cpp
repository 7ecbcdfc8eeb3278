// Fuzzes reading a page's colours: any bytes are read without a fault, and an exported page
// gives back exactly the colours and image it was made from, whatever the image name holds.
#include "core/html/html5page.h"
#include "core/html/pagecolours.h"

#include <QBuffer>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QString error;
        const std::optional<html::PageColours> page = html::readPageColours(buffer, &error);
        check(page.has_value() == error.isEmpty());
    }

    // The first 15 bytes are the table, the rest the image name.
    if (size < 15)
        return 0;
    html::Html5Page page;
    for (int i = 0; i < 15; ++i)
        page.table.entries[i] = qint16(data[i]);
    page.image = QString::fromUtf8(bytes.sliced(15));
    page.title = page.image;
    page.footer = true;
    page.mail = page.image;
    QByteArray exported = html::html5Page(page);
    QBuffer buffer(&exported);
    buffer.open(QIODevice::ReadOnly);
    QString error;
    const std::optional<html::PageColours> read = html::readPageColours(buffer, &error);
    check(read.has_value());
    colour::ColorTable table;
    html::applyPageColours(*read, table);
    check(table == page.table);
    // NUL cannot stand in a style sheet; it comes back as U+FFFD.
    QString image = page.image;
    image.replace(QChar(0), QChar(QChar::ReplacementCharacter));
    check(page.image.isEmpty() ? !read->background.has_value() : read->background == image);
    return 0;
}
