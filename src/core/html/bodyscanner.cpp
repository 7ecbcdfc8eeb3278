#include "core/html/bodyscanner.h"

#include <array>
#include <cstring>
#include <string_view>

namespace html {

namespace {

// The elements whose contents are text to a browser, never tags.
constexpr std::array<std::string_view, 5> RawElements{"script", "style", "title", "textarea", "xmp"};

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Whether a partial name typed after "<" may still become a raw text element's name.
bool rawPrefix(std::string_view typed)
{
    for (std::string_view name : RawElements)
        if (name.substr(0, typed.size()) == typed)
            return true;
    return false;
}

} // namespace

void BodyTagScanner::startCandidate()
{
    candidateLine_ = lineStart_;
    candidateOpen_ = offset_;
    candidateTextBefore_ = lineHasText_;
    mode_ = Mode::Lt;
}

void BodyTagScanner::lineEnd(char c)
{
    lineStart_ = offset_ + 1;
    lineHasText_ = false;
    if (firstLineEnd_ == LineEnd::None)
        firstLineEnd_ = c == '\n' ? LineEnd::Lf : LineEnd::CrPending;
}

void BodyTagScanner::tailByte(Tail &tail, char c)
{
    if (tail.nextLine >= 0)
        return;
    if (tail.endOfLine >= 0) { // after a CR
        tail.nextLine = c == '\n' ? offset_ + 1 : offset_;
    } else if (isLineEnd(c)) {
        tail.endOfLine = offset_;
        tail.endChar = c;
        if (c == '\n')
            tail.nextLine = offset_ + 1;
    } else if (c != ' ') {
        tail.textAfter = true;
    }
}

void BodyTagScanner::endTag(const Tail &tail)
{
    found_.startLine = candidateLine_;
    found_.open = candidateOpen_;
    found_.textBefore = candidateTextBefore_;
    found_.close = tail.close;
    found_.textAfter = tail.textAfter;
    found_.endOfLine = tail.endOfLine;
    found_.nextLine = tail.nextLine;
    found_.bom = bomSeen_ == 3;
    mode_ = Mode::Done;
}

void BodyTagScanner::step(char c)
{
    if (bomSeen_ >= 0 && offset_ < 3) {
        static constexpr char Bom[] = "\xEF\xBB\xBF";
        if (bomSeen_ == offset_ && c == Bom[offset_]) {
            ++bomSeen_;
            return;
        }
        if (bomSeen_ > 0)
            lineHasText_ = true; // the start of a mark that was not one is text
        bomSeen_ = -1;
    }
    if (firstLineEnd_ == LineEnd::CrPending)
        firstLineEnd_ = c == '\n' ? LineEnd::CrLf : LineEnd::Cr;
    if (mode_ == Mode::Tail) {
        tailByte(tail_, c);
        if (tail_.nextLine >= 0)
            endTag(tail_);
        return;
    }
    if (mode_ == Mode::InBody && firstGt_.close >= 0)
        tailByte(firstGt_, c);
    if (isLineEnd(c))
        lineEnd(c);

    // A mode that sees a byte that is not its own hands it back to the text (once).
    bool again = true;
    while (again) {
        again = false;
        switch (mode_) {
        case Mode::Text:
            if (c == '<')
                startCandidate();
            break;
        case Mode::Lt:
            if (c == '!') {
                mode_ = Mode::Bang;
                matched_ = 0;
            } else if (lower(c) == 'b') {
                mode_ = Mode::Body;
                matched_ = 1;
            } else if (c == ' ' || isLineEnd(c)) {
                mode_ = Mode::Body;
                matched_ = 0;
            } else if (c == '<') {
                startCandidate();
            } else if (name_[0] = lower(c), rawPrefix(std::string_view(name_, 1))) {
                mode_ = Mode::RawName;
                matched_ = 1;
            } else {
                mode_ = Mode::Text;
            }
            break;
        case Mode::Body:
            if (c == ' ' || isLineEnd(c))
                break;
            if (lower(c) == "body"[matched_]) {
                if (++matched_ == 4) {
                    mode_ = Mode::InBody;
                    plain_ = afterEquals_ = unquoted_ = false;
                    quote_ = 0;
                    firstGt_ = Tail();
                }
            } else if (c == '<') {
                startCandidate();
            } else {
                mode_ = Mode::Text;
            }
            break;
        case Mode::InBody:
            if (quote_) {
                if (c == quote_) {
                    quote_ = 0;
                } else if (isLineEnd(c)) {
                    // Not closed on its line: the first ">" after "<BODY" ends the tag.
                    quote_ = 0;
                    plain_ = true;
                    if (firstGt_.close >= 0) {
                        tail_ = firstGt_;
                        mode_ = Mode::Tail;
                        if (tail_.nextLine >= 0)
                            endTag(tail_);
                    }
                } else if (c == '>' && firstGt_.close < 0) {
                    firstGt_.close = offset_;
                }
            } else if (c == '>') {
                tail_ = Tail();
                tail_.close = offset_;
                mode_ = Mode::Tail;
            } else if (plain_) {
            } else if (unquoted_) {
                unquoted_ = !isWhite(c);
            } else if (afterEquals_) {
                if (!isWhite(c)) {
                    afterEquals_ = false;
                    if (c == '"' || c == '\'')
                        quote_ = c;
                    else
                        unquoted_ = true;
                }
            } else if (c == '=') {
                afterEquals_ = true;
            }
            break;
        case Mode::Bang:
            if (matched_ == 0 && (c == '-' || c == '[')) {
                name_[0] = c;
                matched_ = 1;
            } else if (matched_ > 0 && name_[0] == '-' && c == '-') {
                mode_ = Mode::Comment;
                matched_ = 2; // "<!-->" is a whole, empty comment
            } else if (matched_ > 0 && name_[0] == '[' && c == "[CDATA["[matched_]) {
                if (++matched_ == 7) {
                    mode_ = Mode::CData;
                    matched_ = 0;
                }
            } else {
                mode_ = Mode::Declaration;
                again = true;
            }
            break;
        case Mode::Comment:
        case Mode::CData: {
            const char closing = mode_ == Mode::Comment ? '-' : ']';
            if (c == closing)
                ++matched_;
            else if (c == '>' && matched_ >= 2)
                mode_ = Mode::Text;
            else
                matched_ = 0;
            break;
        }
        case Mode::Declaration:
        case Mode::RawTag:
        case Mode::RawEndTag:
            if (c == '>')
                mode_ = mode_ == Mode::RawTag ? Mode::RawText : Mode::Text;
            break;
        case Mode::RawName:
            if (isWhite(c) || c == '/' || c == '>') {
                const std::string_view typed(name_, size_t(matched_));
                mode_ = Mode::Text;
                for (int i = 0; i < int(RawElements.size()); ++i) {
                    if (RawElements[size_t(i)] == typed) {
                        rawElement_ = i;
                        mode_ = c == '>' ? Mode::RawText : Mode::RawTag;
                    }
                }
            } else if (matched_ < 8 && (name_[matched_] = lower(c), rawPrefix(std::string_view(name_, size_t(matched_ + 1))))) {
                ++matched_;
            } else {
                mode_ = Mode::Text;
                again = true;
            }
            break;
        case Mode::RawText:
            if (c == '<') {
                mode_ = Mode::RawEnd;
                matched_ = 0;
            }
            break;
        case Mode::RawEnd: {
            const std::string_view name = RawElements[size_t(rawElement_)];
            if (matched_ == 0 && c == '/') {
                matched_ = 1;
            } else if (matched_ > 0 && size_t(matched_ - 1) < name.size() && lower(c) == name[size_t(matched_ - 1)]) {
                ++matched_;
            } else if (matched_ > 0 && size_t(matched_ - 1) == name.size() && (isWhite(c) || c == '/' || c == '>')) {
                mode_ = c == '>' ? Mode::Text : Mode::RawEndTag;
            } else {
                mode_ = Mode::RawText;
                again = true;
            }
            break;
        }
        case Mode::Tail:
        case Mode::Done:
            break;
        }
    }
    if (c != ' ' && !isLineEnd(c))
        lineHasText_ = true;
}

// Bytes that hold no "<", in the text or in a raw text element: only the line bookkeeping.
void BodyTagScanner::passText(const char *data, qsizetype size)
{
    if (size == 0)
        return;
    if (firstLineEnd_ == LineEnd::CrPending)
        firstLineEnd_ = data[0] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
    if (firstLineEnd_ == LineEnd::None) {
        const void *lf = std::memchr(data, '\n', size_t(size));
        const char *cr = static_cast<const char *>(
            std::memchr(data, '\r', lf ? size_t(static_cast<const char *>(lf) - data) : size_t(size)));
        if (cr)
            firstLineEnd_ = cr + 1 == data + size ? LineEnd::CrPending : cr[1] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
        else if (lf)
            firstLineEnd_ = LineEnd::Lf;
    }
    const char *lf = static_cast<const char *>(memrchr(data, '\n', size_t(size)));
    const char *cr = static_cast<const char *>(memrchr(data, '\r', size_t(size)));
    const char *last = lf > cr ? lf : cr; // a null pointer is below any other
    const char *from = data;
    if (last) {
        lineStart_ = offset_ + (last - data) + 1;
        lineHasText_ = false;
        from = last + 1;
    }
    for (const char *p = from; !lineHasText_ && p < data + size; ++p)
        lineHasText_ = *p != ' ';
    offset_ += size;
}

// Passes over what needs no byte-by-byte look; gives the number of bytes passed.
qsizetype BodyTagScanner::fastForward(const char *data, qsizetype size)
{
    if (offset_ < 3)
        return 0;
    if (mode_ == Mode::Text || mode_ == Mode::RawText) {
        const void *lt = std::memchr(data, '<', size_t(size));
        const qsizetype n = lt ? static_cast<const char *>(lt) - data : size;
        passText(data, n);
        return n;
    }
    if (mode_ == Mode::Tail && tail_.textAfter && tail_.endOfLine < 0) {
        const void *lf = std::memchr(data, '\n', size_t(size));
        const qsizetype upTo = lf ? static_cast<const char *>(lf) - data : size;
        const void *cr = std::memchr(data, '\r', size_t(upTo));
        const qsizetype n = cr ? static_cast<const char *>(cr) - data : upTo;
        offset_ += n;
        return n;
    }
    return 0;
}

void BodyTagScanner::feed(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size && mode_ != Mode::Done;) {
        i += fastForward(data + i, size - i);
        if (i < size) {
            step(data[i]);
            ++offset_;
            ++i;
        }
    }
}

void BodyTagScanner::finish()
{
    if (firstLineEnd_ == LineEnd::CrPending)
        firstLineEnd_ = LineEnd::Cr;
    // The last line ends with the input; a quote open there never closed on its line.
    if (mode_ == Mode::InBody && quote_ && firstGt_.close >= 0) {
        tail_ = firstGt_;
        mode_ = Mode::Tail;
    }
    if (mode_ == Mode::Tail) {
        if (tail_.endOfLine < 0)
            tail_.endOfLine = offset_;
        if (tail_.nextLine < 0)
            tail_.nextLine = offset_;
        endTag(tail_);
    }
}

std::optional<TagLocation> BodyTagScanner::location() const
{
    if (mode_ != Mode::Done)
        return std::nullopt;
    TagLocation tag = found_;
    if (tag.nextLine - tag.endOfLine == 2)
        tag.lineEnd = "\r\n";
    else if (tag.nextLine > tag.endOfLine)
        tag.lineEnd = QByteArray(1, tail_.endChar);
    else {
        switch (firstLineEnd_) {
        case LineEnd::Lf: tag.lineEnd = "\n"; break;
        case LineEnd::Cr:
        case LineEnd::CrPending: tag.lineEnd = "\r"; break;
        case LineEnd::CrLf:
        case LineEnd::None: tag.lineEnd = "\r\n"; break;
        }
    }
    return tag;
}

} // namespace html
