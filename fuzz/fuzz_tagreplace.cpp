// Fuzzes the BODY tag replacement: the streaming scanner, fed in pieces of any size, must find
// the same tag, with the same attributes to keep, as a second, plain implementation of the rules
// that holds the whole page in memory (or both none), read the same attributes of every BODY tag
// a browser takes, and the rewritten page must keep every byte outside the tag's lines.
#include "core/html/tagreplace.h"
#include "referencescanner.h"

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
    check(reference::findBodyTag(input) == tag);

    static const QList<QByteArray> Names{"bgcolor", "text", "background", "class"};
    html::BodyTagScanner all;
    all.collect(Names);
    for (qsizetype at = 0; at < input.size(); at += piece)
        all.feed(input.constData() + at, qMin(piece, input.size() - at));
    all.finish();
    int tags = 0;
    check(all.values() == reference::bodyAttributes(input, Names, &tags));
    check(all.bodyTags() == tags);
    if (!tag)
        return 0;

    const html::TagLocation &t = *tag;
    check(0 <= t.startLine && t.startLine <= t.open && t.open < t.close && t.close < t.endOfLine + 1);
    check(t.endOfLine <= t.nextLine && t.nextLine <= input.size());
    check(input.at(t.open) == '<' && input.at(t.close) == '>');

    const QByteArray tagLine("<BODY NEW>");
    QByteArray output;
    QBuffer out(&output);
    out.open(QIODevice::WriteOnly);
    check(html::rewritePage(whole, out, t, tagLine).isEmpty());

    // Every byte before the tag's first line and after its last one is as it was.
    check(output.startsWith(input.left(t.startLine)));
    check(output.endsWith(input.mid(t.nextLine)));
    check(output.size() >= t.startLine + tagLine.size() + (input.size() - t.nextLine));
    check(output.indexOf("<BODY NEW", t.startLine) >= 0);
    for (const html::KeptAttributes &kept : t.kept) {
        check(t.open < kept.from && kept.from < kept.to && kept.to <= t.close);
        check(kept.valueFrom < 0 || (kept.to < kept.valueFrom && kept.valueFrom < kept.valueTo && kept.valueTo <= t.close));
    }
    check(output == reference::rewrite(input, t, tagLine));
    return 0;
}
