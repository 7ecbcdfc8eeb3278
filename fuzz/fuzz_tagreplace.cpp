// Fuzzes the BODY tag replacement: the scanner must find the same tag however its input is
// cut into pieces, and the rewritten page must hold every line outside the tag's lines
// unchanged, each ended by CR LF.
#include "core/html/tagreplace.h"
#include "core/platform/textlines.h"

#include <QBuffer>
#include <cstdlib>

namespace {

QList<QByteArray> linesOf(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    textlines::LineReader reader(buffer);
    QList<QByteArray> lines;
    QByteArray line;
    while (reader.readLine(line))
        lines << line;
    return lines;
}

bool hasText(QByteArrayView bytes)
{
    for (char c : bytes)
        if (c != ' ')
            return true;
    return false;
}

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
    // The first byte chooses the size of the pieces fed to the scanner.
    const qsizetype piece = data[0] % 17 + 1;
    QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    QBuffer whole(&input);
    whole.open(QIODevice::ReadOnly);
    const std::optional<html::TagLocation> tag = html::findBodyTag(whole, nullptr);

    html::BodyTagScanner pieces;
    for (qsizetype at = 0; at < input.size(); at += piece)
        pieces.feed(input.constData() + at, qMin(piece, input.size() - at));
    pieces.finish();
    check(pieces.location() == tag);
    if (!tag)
        return 0;

    const html::TagLocation &t = *tag;
    check(0 <= t.startLine && t.startLine <= t.open && t.open < t.close && t.close < t.endOfLine + 1);
    check(t.endOfLine <= t.nextLine && t.nextLine <= input.size());
    check(input.at(t.open) == '<' && input.at(t.close) == '>');

    QByteArray output;
    QBuffer out(&output);
    out.open(QIODevice::WriteOnly);
    check(html::rewritePage(whole, out, t, "<BODY NEW>").isEmpty());

    // Every line written ends with CR LF, and no line holds another line end.
    check(output.endsWith("\r\n"));
    for (const QByteArray &line : output.split('\n'))
        check(line.isEmpty() || (line.endsWith('\r') && line.indexOf('\r') == line.size() - 1));

    QList<QByteArray> expected = linesOf(input.left(t.startLine));
    if (hasText(input.mid(t.startLine, t.open - t.startLine)))
        expected << input.mid(t.startLine, t.open - t.startLine);
    expected << "<BODY NEW>";
    if (hasText(input.mid(t.close + 1, t.endOfLine - t.close - 1)))
        expected << input.mid(t.close + 1, t.endOfLine - t.close - 1);
    expected << linesOf(input.mid(t.nextLine));
    check(linesOf(output) == expected);
    return 0;
}
