#include "core/html/bodyscanner.h"

#include <cstring>
#include <string_view>

namespace html {

enum class BodyTagScanner::State : quint8 {
    Data, TagOpen, EndTagOpen, TagName, BeforeAttrName, AttrName, AfterAttrName, BeforeAttrValue,
    AttrValueDouble, AttrValueSingle, AttrValueUnquoted, AfterAttrValueQuoted, SelfClosing,
    MarkupDeclaration, BogusComment, CommentStart, CommentStartDash, Comment, CommentEndDash, CommentEnd,
    CommentEndBang, Doctype, CData, CDataBracket, CDataEnd,
    RcData, RawText, RawLessThan, RawEndTagOpen, RawEndTagName,
    ScriptData, ScriptLessThan, ScriptEscapeStart, ScriptEscapeStartDash, ScriptEscaped, ScriptEscapedDash,
    ScriptEscapedDashDash, ScriptEscapedLessThan, ScriptDoubleEscapeStart, ScriptDoubleEscaped,
    ScriptDoubleEscapedDash, ScriptDoubleEscapedDashDash, ScriptDoubleEscapedLessThan, ScriptDoubleEscapeEnd,
    PlainBody, // after a failed quote in the BODY tag: the next ">" ends it
};

namespace {

// Values of other tags are read only as far as this: the few that matter are short.
constexpr qsizetype ShortValue = 32;
// A value collect() asks for is kept as far as this.
constexpr qsizetype CollectedValue = 64 * 1024;

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool isAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names)
        if (n == name)
            return true;
    return false;
}

// The names a built BODY tag writes: an old attribute of one of them goes.
bool builtName(std::string_view name)
{
    return oneOf(name, {"bgcolor", "text", "link", "alink", "vlink", "background"});
}

// Start tags that make a browser leave svg and math.
bool breaksOut(std::string_view name)
{
    return oneOf(name, {"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em",
                        "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing",
                        "menu", "meta", "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong", "strike",
                        "sub", "sup", "table", "tt", "u", "ul", "var"});
}

// Start tags after which a frameset no longer takes the place of the body.
bool endsFramesetOk(std::string_view name)
{
    return oneOf(name, {"pre", "listing", "li", "dd", "dt", "button", "applet", "marquee", "object", "table", "area",
                        "br", "embed", "img", "keygen", "wbr", "input", "hr", "textarea", "xmp", "iframe", "select",
                        "body"});
}

} // namespace

void BodyTagScanner::Name::add(char c)
{
    if (size < Capacity)
        text[size] = lower(c);
    if (size <= Capacity)
        ++size;
}

bool BodyTagScanner::Name::is(const char *name) const
{
    const size_t n = std::strlen(name);
    return size_t(size) == n && std::memcmp(text, name, n) == 0;
}

bool BodyTagScanner::Name::operator==(const Name &other) const
{
    return size == other.size && size <= Capacity && std::memcmp(text, other.text, size_t(size)) == 0;
}

void BodyTagScanner::collect(const QList<QByteArray> &names)
{
    collecting_ = true;
    wanted_ = names;
    values_ = QList<std::optional<QByteArray>>(names.size());
    firstValues_ = values_;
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
    found_.startLine = tagLine_;
    found_.open = tagOpen_;
    found_.textBefore = tagTextBefore_;
    found_.close = tail.close;
    found_.textAfter = tail.textAfter;
    found_.endOfLine = tail.endOfLine;
    found_.nextLine = tail.nextLine;
    found_.bom = bomSeen_ == 3;
    mode_ = Mode::Done;
}

// Closes the svg and math elements down to the nearest integration point.
void BodyTagScanner::leaveForeign()
{
    int keep = 0;
    for (int i = qMin(depth_, StackCapacity) - 1; i >= 0; --i) {
        if (stack_[size_t(i)].htmlPoint || stack_[size_t(i)].textPoint) {
            keep = i + 1;
            break;
        }
    }
    depth_ = keep;
}

// A character the tree builder sees as text.
void BodyTagScanner::text(char c)
{
    if (!isWhite(c) && templateDepth_ == 0 && !inSelect_)
        framesetOk_ = false;
}

void BodyTagScanner::startTagToken(bool end)
{
    endTagToken_ = end;
    selfClosing_ = false;
    tagName_.clear();
    attributeOpen_ = false;
    fontBreaksOut_ = false;
    htmlEncoding_ = false;
    bodyTag_ = false;
}

// The name is complete: decide whether this is the BODY tag a browser takes.
void BodyTagScanner::tagNameDone()
{
    if (endTagToken_ || !tagName_.is("body"))
        return;
    if (depth_ > 0) {
        // Unless at an integration point, a BODY tag closes the svg or math elements first.
        const Foreign &top = stack_[size_t(qMin(depth_, StackCapacity) - 1)];
        if (depth_ > StackCapacity || !(top.htmlPoint || top.textPoint)) {
            leaveForeign();
        }
    }
    if (templateDepth_ > 0 || inSelect_ || inFrameset_)
        return;
    bodyTag_ = true;
    if (collecting_)
        pending_ = QList<std::optional<QByteArray>>(wanted_.size());
    framesetOk_ = false;
    droppedSince_ = false;
    plain_ = false;
    firstGt_ = Tail();
    kept_.clear();
}

void BodyTagScanner::startAttribute()
{
    finishAttribute();
    attributeOpen_ = true;
    attrName_.clear();
    attrValue_.clear();
    nameFrom_ = offset_;
    nameTo_ = valueFrom_ = valueTo_ = -1;
    attrLineStart_ = lineStart_;
    collectValue_ = false;
}

void BodyTagScanner::attributeNameDone()
{
    nameTo_ = offset_;
    attrLineEnd_ = lineStartBefore_;
    if (bodyTag_ && collecting_) {
        collectIndex_ = -1;
        for (int i = 0; i < wanted_.size(); ++i)
            if (attrName_.size <= Name::Capacity && QByteArrayView(attrName_.text, attrName_.size) == wanted_[i]
                && !values_[i] && !pending_[i])
                collectIndex_ = i;
        collectValue_ = collectIndex_ >= 0;
    }
}

void BodyTagScanner::finishAttribute()
{
    if (!attributeOpen_)
        return;
    attributeOpen_ = false;
    if (nameTo_ < 0)
        attributeNameDone();
    if (!bodyTag_) {
        if (attrName_.is("color") || attrName_.is("face") || attrName_.is("size"))
            fontBreaksOut_ = true;
        if (attrName_.is("encoding")) {
            const QByteArray value = attrValue_.toLower();
            htmlEncoding_ = value == "text/html" || value == "application/xhtml+xml";
        }
        return;
    }
    if (collectValue_) {
        pending_[collectIndex_] = attrValue_;
        collectValue_ = false;
    }
    if (collecting_)
        return;
    if (attrName_.size <= Name::Capacity && builtName(std::string_view(attrName_.text, size_t(attrName_.size)))) {
        droppedSince_ = true;
        return;
    }
    const qint64 end = valueTo_ >= 0 ? valueTo_ : nameTo_;
    const bool brokenInside = attrLineEnd_ > nameFrom_;
    if (!kept_.isEmpty() && !droppedSince_ && !brokenInside && kept_.last().valueFrom < 0
        && attrLineStart_ <= kept_.last().to) {
        kept_.last().to = end;
    } else if (brokenInside && valueFrom_ >= 0) {
        kept_.append({nameFrom_, nameTo_, valueFrom_, valueTo_});
    } else {
        kept_.append({nameFrom_, end, -1, -1});
    }
    droppedSince_ = false;
}

void BodyTagScanner::pushForeign(bool math)
{
    if (depth_ < StackCapacity) {
        Foreign &f = stack_[size_t(depth_)];
        f.name = tagName_;
        f.math = math;
        f.htmlPoint = math ? (tagName_.is("annotation-xml") && htmlEncoding_)
                           : (tagName_.is("foreignobject") || tagName_.is("desc") || tagName_.is("title"));
        f.textPoint = math && (tagName_.is("mi") || tagName_.is("mo") || tagName_.is("mn") || tagName_.is("ms")
                               || tagName_.is("mtext"));
    }
    ++depth_;
}

void BodyTagScanner::startTagTreeRules()
{
    // A long name is none of the names below.
    const std::string_view name = tagName_.size > Name::Capacity ? std::string_view("-")
                                                                  : std::string_view(tagName_.text, size_t(tagName_.size));
    if (depth_ > 0) {
        const Foreign &top = stack_[size_t(qMin(depth_, StackCapacity) - 1)];
        const bool deep = depth_ > StackCapacity;
        bool asHtml = !deep && (top.htmlPoint || (top.textPoint && name != "mglyph" && name != "malignmark"));
        if (!asHtml && (breaksOut(name) || (name == "font" && fontBreaksOut_))) {
            leaveForeign();
            asHtml = true;
        }
        if (!asHtml) {
            // In svg or math every start tag is an element of theirs, text inside it is markup.
            if (!selfClosing_)
                pushForeign(!deep && top.math);
            return;
        }
    }
    if (templateDepth_ == 0 && !inSelect_ && endsFramesetOk(name))
        framesetOk_ = false;
    if (inFrameset_ && templateDepth_ == 0) {
        // A frameset page takes only noframes (and frames) now.
        if (name == "noframes") {
            rawName_ = tagName_;
            state_ = returnState_ = State::RawText;
        }
        return;
    }
    if (inSelect_ && templateDepth_ == 0) {
        if (name == "select") { // closes the select, and is no element
            inSelect_ = false;
            return;
        }
        if (name == "input" || name == "keygen" || name == "textarea") {
            inSelect_ = false;
        } else if (name != "script" && name != "template") {
            return; // ignored inside select
        }
    }
    if (name == "title" || name == "textarea") {
        rawName_ = tagName_;
        state_ = returnState_ = State::RcData;
    } else if (oneOf(name, {"style", "xmp", "iframe", "noembed", "noframes", "noscript"})) {
        rawName_ = tagName_;
        state_ = returnState_ = State::RawText;
    } else if (name == "script") {
        rawName_ = tagName_;
        state_ = returnState_ = State::ScriptData;
    } else if (name == "plaintext") {
        mode_ = Mode::Done; // the rest of the page is text
    } else if (name == "template") {
        ++templateDepth_;
    } else if (name == "svg" || name == "math") {
        if (!selfClosing_)
            pushForeign(name == "math");
    } else if (name == "select") {
        if (templateDepth_ == 0)
            inSelect_ = true;
    } else if (name == "frameset") {
        if (framesetOk_ && templateDepth_ == 0)
            inFrameset_ = true;
    }
}

void BodyTagScanner::endTagTreeRules()
{
    if (depth_ > 0) {
        if (tagName_.is("p") || tagName_.is("br")) {
            leaveForeign();
            return;
        }
        if (depth_ > StackCapacity) { // too deep to know names: any end tag closes one
            --depth_;
            return;
        }
        for (int i = depth_ - 1; i >= 0; --i) {
            if (stack_[size_t(i)].name == tagName_) {
                depth_ = i;
                return;
            }
        }
        if (!tagName_.is("template") || templateDepth_ == 0)
            return;
        depth_ = 0; // a template's end closes what it holds
    }
    if (tagName_.is("template")) {
        if (templateDepth_ > 0)
            --templateDepth_;
    } else if (tagName_.is("select") && templateDepth_ == 0) {
        inSelect_ = false;
    }
}

void BodyTagScanner::emitTag()
{
    finishAttribute();
    state_ = State::Data;
    if (endTagToken_) {
        endTagTreeRules();
        return;
    }
    if (bodyTag_ && collecting_) {
        // A tag counts once it is whole.
        ++bodyTags_;
        for (qsizetype i = 0; i < values_.size(); ++i)
            if (!values_[i])
                values_[i] = pending_[i];
        if (bodyTags_ == 1)
            firstValues_ = values_;
    }
    if (bodyTag_ && !collecting_) {
        tail_ = Tail();
        tail_.close = offset_;
        found_.kept = kept_;
        mode_ = Mode::Tail;
        return;
    }
    startTagTreeRules();
}

// A quoted value of the BODY tag did not close on its line: the first ">" after "<BODY" ends it.
void BodyTagScanner::plainBodyTag()
{
    plain_ = true;
    if (firstGt_.close >= 0) {
        tail_ = firstGt_;
        kept_.resize(keptAtFirstGt_);
        if (!kept_.isEmpty())
            kept_.last() = lastKeptAtFirstGt_;
        found_.kept = kept_;
        mode_ = Mode::Tail;
        if (tail_.nextLine >= 0)
            endTag(tail_);
    } else {
        found_.kept = kept_;
        state_ = State::PlainBody;
    }
}

bool BodyTagScanner::appropriateEnd() const
{
    return tagName_ == rawName_;
}

void BodyTagScanner::step(char c)
{
    if (offset_ < 3 && bomSeen_ >= 0) {
        static constexpr char Bom[] = "\xEF\xBB\xBF";
        if (bomSeen_ == offset_ && c == Bom[offset_]) {
            ++bomSeen_;
            return;
        }
        if (bomSeen_ > 0) { // the start of a mark that was not one is text
            lineHasText_ = true;
            text('\xEF');
        }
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
    if (bodyTag_ && firstGt_.close >= 0 && !collecting_)
        tailByte(firstGt_, c);
    lineStartBefore_ = lineStart_;
    if (isLineEnd(c))
        lineEnd(c);
    tokenize(c);
    if (c != ' ' && !isLineEnd(c))
        lineHasText_ = true;
}

void BodyTagScanner::tokenize(char c)
{
    // A state that hands a character on to another state goes round again.
    for (;;) {
        switch (state_) {
        case State::Data:
            if (c == '<') {
                tagOpen_ = offset_;
                tagLine_ = lineStart_;
                tagTextBefore_ = lineHasText_;
                state_ = State::TagOpen;
            } else {
                text(c);
            }
            return;
        case State::TagOpen:
            if (c == '!') {
                state_ = State::MarkupDeclaration;
                declaration_ = 0;
            } else if (c == '/') {
                state_ = State::EndTagOpen;
            } else if (isAlpha(c)) {
                startTagToken(false);
                state_ = State::TagName;
                continue;
            } else if (c == '?') {
                state_ = State::BogusComment;
            } else {
                text('<');
                state_ = State::Data;
                continue;
            }
            return;
        case State::EndTagOpen:
            if (isAlpha(c)) {
                startTagToken(true);
                state_ = State::TagName;
                continue;
            }
            if (c == '>') {
                state_ = State::Data;
                return;
            }
            state_ = State::BogusComment;
            continue;
        case State::TagName:
            if (isWhite(c)) {
                tagNameDone();
                state_ = State::BeforeAttrName;
            } else if (c == '/') {
                tagNameDone();
                state_ = State::SelfClosing;
            } else if (c == '>') {
                tagNameDone();
                emitTag();
            } else {
                tagName_.add(c);
            }
            return;
        case State::BeforeAttrName:
            if (isWhite(c))
                return;
            if (c == '/' || c == '>') {
                state_ = State::AfterAttrName;
                continue;
            }
            startAttribute();
            if (c == '=') {
                attrName_.add(c);
                state_ = State::AttrName;
                return;
            }
            state_ = State::AttrName;
            continue;
        case State::AttrName:
            if (isWhite(c) || c == '/' || c == '>') {
                attributeNameDone();
                state_ = State::AfterAttrName;
                continue;
            }
            if (c == '=') {
                attributeNameDone();
                state_ = State::BeforeAttrValue;
                return;
            }
            attrName_.add(c);
            return;
        case State::AfterAttrName:
            if (isWhite(c))
                return;
            if (c == '/') {
                state_ = State::SelfClosing;
            } else if (c == '=') {
                state_ = State::BeforeAttrValue;
            } else if (c == '>') {
                emitTag();
            } else {
                startAttribute();
                state_ = State::AttrName;
                continue;
            }
            return;
        case State::BeforeAttrValue:
            if (isWhite(c))
                return;
            if (c == '"' || c == '\'') {
                valueFrom_ = offset_;
                state_ = c == '"' ? State::AttrValueDouble : State::AttrValueSingle;
                return;
            }
            if (c == '>') {
                emitTag();
                return;
            }
            valueFrom_ = offset_;
            state_ = State::AttrValueUnquoted;
            continue;
        case State::AttrValueDouble:
        case State::AttrValueSingle:
            if (c == (state_ == State::AttrValueDouble ? '"' : '\'')) {
                valueTo_ = offset_ + 1;
                attrLineEnd_ = lineStart_;
                state_ = State::AfterAttrValueQuoted;
                return;
            }
            if (bodyTag_ && !collecting_) {
                if (isLineEnd(c)) {
                    plainBodyTag();
                    return;
                }
                if (c == '>' && firstGt_.close < 0) {
                    firstGt_.close = offset_;
                    keptAtFirstGt_ = kept_.size();
                    if (!kept_.isEmpty())
                        lastKeptAtFirstGt_ = kept_.last();
                }
            }
            if (collectValue_ ? attrValue_.size() < CollectedValue : (!bodyTag_ && attrValue_.size() < ShortValue))
                attrValue_ += c;
            return;
        case State::AttrValueUnquoted:
            if (isWhite(c) || c == '>') {
                valueTo_ = offset_;
                attrLineEnd_ = lineStartBefore_;
                if (c == '>') {
                    emitTag();
                    return;
                }
                state_ = State::BeforeAttrName;
                return;
            }
            if (collectValue_ ? attrValue_.size() < CollectedValue : (!bodyTag_ && attrValue_.size() < ShortValue))
                attrValue_ += c;
            return;
        case State::AfterAttrValueQuoted:
            if (isWhite(c)) {
                state_ = State::BeforeAttrName;
            } else if (c == '/') {
                state_ = State::SelfClosing;
            } else if (c == '>') {
                emitTag();
            } else {
                state_ = State::BeforeAttrName;
                continue;
            }
            return;
        case State::SelfClosing:
            if (c == '>') {
                selfClosing_ = true;
                emitTag();
                return;
            }
            state_ = State::BeforeAttrName;
            continue;
        case State::MarkupDeclaration: {
            // "--", "DOCTYPE" (any case) or, inside svg and math, "[CDATA["; else a bogus comment.
            static constexpr std::string_view Dashes("--"), Doctype("doctype"), CData("[CDATA[");
            if (declaration_ == 0)
                declarationKind_ = c == '-' ? 1 : lower(c) == 'd' ? 2 : (c == '[' && depth_ > 0) ? 3 : 0;
            const std::string_view word = declarationKind_ == 1 ? Dashes : declarationKind_ == 2 ? Doctype : CData;
            const bool match = declarationKind_ != 0
                && (declarationKind_ == 2 ? lower(c) == word[size_t(declaration_)] : c == word[size_t(declaration_)]);
            if (!match) {
                state_ = State::BogusComment;
                continue;
            }
            if (size_t(++declaration_) == word.size())
                state_ = declarationKind_ == 1 ? State::CommentStart : declarationKind_ == 2 ? State::Doctype : State::CData;
            return;
        }
        case State::BogusComment:
        case State::Doctype:
            if (c == '>')
                state_ = State::Data;
            return;
        case State::CommentStart:
            if (c == '-')
                state_ = State::CommentStartDash;
            else if (c == '>')
                state_ = State::Data;
            else
                state_ = State::Comment;
            return;
        case State::CommentStartDash:
            if (c == '-') {
                state_ = State::CommentEnd;
            } else if (c == '>') {
                state_ = State::Data;
            } else {
                state_ = State::Comment;
                continue;
            }
            return;
        case State::Comment:
            if (c == '-')
                state_ = State::CommentEndDash;
            return;
        case State::CommentEndDash:
            if (c == '-') {
                state_ = State::CommentEnd;
                return;
            }
            state_ = State::Comment;
            continue;
        case State::CommentEnd:
            if (c == '>') {
                state_ = State::Data;
            } else if (c == '!') {
                state_ = State::CommentEndBang;
            } else if (c != '-') {
                state_ = State::Comment;
                continue;
            }
            return;
        case State::CommentEndBang:
            if (c == '-') {
                state_ = State::CommentEndDash;
            } else if (c == '>') {
                state_ = State::Data;
            } else {
                state_ = State::Comment;
                continue;
            }
            return;
        case State::CData:
            if (c == ']')
                state_ = State::CDataBracket;
            else
                text(c);
            return;
        case State::CDataBracket:
            if (c == ']') {
                state_ = State::CDataEnd;
                return;
            }
            text(']');
            state_ = State::CData;
            continue;
        case State::CDataEnd:
            if (c == '>') {
                state_ = State::Data;
            } else if (c != ']') {
                text(']');
                state_ = State::CData;
                continue;
            }
            return;
        case State::RcData:
        case State::RawText:
        case State::ScriptData:
            // Text of raw text elements leaves the tree builder's state as it is.
            if (c == '<')
                state_ = state_ == State::ScriptData ? State::ScriptLessThan : State::RawLessThan;
            return;
        case State::RawLessThan:
            if (c == '/') {
                state_ = State::RawEndTagOpen;
                return;
            }
            state_ = returnState_;
            continue;
        case State::RawEndTagOpen:
            if (isAlpha(c)) {
                startTagToken(true);
                state_ = State::RawEndTagName;
                continue;
            }
            state_ = returnState_;
            continue;
        case State::RawEndTagName:
            if (isAlpha(c)) {
                tagName_.add(c);
                return;
            }
            if (appropriateEnd() && (isWhite(c) || c == '/' || c == '>')) {
                state_ = isWhite(c) ? State::BeforeAttrName : c == '/' ? State::SelfClosing : State::Data;
                if (c == '>')
                    emitTag();
                return;
            }
            state_ = returnState_;
            continue;
        case State::ScriptLessThan:
            if (c == '/') {
                returnState_ = State::ScriptData;
                state_ = State::RawEndTagOpen;
                return;
            }
            if (c == '!') {
                state_ = State::ScriptEscapeStart;
                return;
            }
            state_ = State::ScriptData;
            continue;
        case State::ScriptEscapeStart:
            if (c == '-') {
                state_ = State::ScriptEscapeStartDash;
                return;
            }
            state_ = State::ScriptData;
            continue;
        case State::ScriptEscapeStartDash:
            if (c == '-') {
                state_ = State::ScriptEscapedDashDash;
                return;
            }
            state_ = State::ScriptData;
            continue;
        case State::ScriptEscaped:
            if (c == '-')
                state_ = State::ScriptEscapedDash;
            else if (c == '<')
                state_ = State::ScriptEscapedLessThan;
            return;
        case State::ScriptEscapedDash:
            state_ = c == '-' ? State::ScriptEscapedDashDash : c == '<' ? State::ScriptEscapedLessThan
                                                                         : State::ScriptEscaped;
            return;
        case State::ScriptEscapedDashDash:
            if (c == '<')
                state_ = State::ScriptEscapedLessThan;
            else if (c == '>')
                state_ = State::ScriptData;
            else if (c != '-')
                state_ = State::ScriptEscaped;
            return;
        case State::ScriptEscapedLessThan:
            if (c == '/') {
                returnState_ = State::ScriptEscaped;
                state_ = State::RawEndTagOpen;
                return;
            }
            if (isAlpha(c)) {
                temp_.clear();
                state_ = State::ScriptDoubleEscapeStart;
                continue;
            }
            state_ = State::ScriptEscaped;
            continue;
        case State::ScriptDoubleEscapeStart:
            if (isWhite(c) || c == '/' || c == '>') {
                state_ = temp_.is("script") ? State::ScriptDoubleEscaped : State::ScriptEscaped;
                return;
            }
            if (isAlpha(c)) {
                temp_.add(c);
                return;
            }
            state_ = State::ScriptEscaped;
            continue;
        case State::ScriptDoubleEscaped:
            if (c == '-')
                state_ = State::ScriptDoubleEscapedDash;
            else if (c == '<')
                state_ = State::ScriptDoubleEscapedLessThan;
            return;
        case State::ScriptDoubleEscapedDash:
            state_ = c == '-' ? State::ScriptDoubleEscapedDashDash
                   : c == '<' ? State::ScriptDoubleEscapedLessThan
                              : State::ScriptDoubleEscaped;
            return;
        case State::ScriptDoubleEscapedDashDash:
            if (c == '<')
                state_ = State::ScriptDoubleEscapedLessThan;
            else if (c == '>')
                state_ = State::ScriptData;
            else if (c != '-')
                state_ = State::ScriptDoubleEscaped;
            return;
        case State::ScriptDoubleEscapedLessThan:
            if (c == '/') {
                temp_.clear();
                state_ = State::ScriptDoubleEscapeEnd;
                return;
            }
            state_ = State::ScriptDoubleEscaped;
            continue;
        case State::ScriptDoubleEscapeEnd:
            if (isWhite(c) || c == '/' || c == '>') {
                state_ = temp_.is("script") ? State::ScriptEscaped : State::ScriptDoubleEscaped;
                return;
            }
            if (isAlpha(c)) {
                temp_.add(c);
                return;
            }
            state_ = State::ScriptDoubleEscaped;
            continue;
        case State::PlainBody:
            if (c == '>') {
                tail_ = Tail();
                tail_.close = offset_;
                mode_ = Mode::Tail;
            }
            return;
        }
    }
}

// Bytes that hold no "<" in the text, or none of what ends the state: only the line bookkeeping.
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
    char stop = 0;
    switch (state_) {
    case State::Data:
        if (framesetOk_ && templateDepth_ == 0 && !inSelect_)
            return 0; // the first text counts
        stop = '<';
        break;
    case State::RcData:
    case State::RawText:
    case State::ScriptData:
    case State::ScriptEscaped:
    case State::ScriptDoubleEscaped:
        stop = state_ == State::ScriptEscaped || state_ == State::ScriptDoubleEscaped ? '-' : '<';
        break;
    case State::Comment:
        stop = '-';
        break;
    case State::BogusComment:
    case State::Doctype:
        stop = '>';
        break;
    default:
        break;
    }
    if (mode_ == Mode::Tail && tail_.textAfter && tail_.endOfLine < 0) {
        const void *lf = std::memchr(data, '\n', size_t(size));
        const qsizetype upTo = lf ? static_cast<const char *>(lf) - data : size;
        const void *cr = std::memchr(data, '\r', size_t(upTo));
        const qsizetype n = cr ? static_cast<const char *>(cr) - data : upTo;
        offset_ += n;
        return n;
    }
    if (!stop || mode_ != Mode::Scan)
        return 0;
    qsizetype n = size;
    if (const void *at = std::memchr(data, stop, size_t(size)))
        n = static_cast<const char *>(at) - data;
    if (stop == '-' && n > 0) { // escaped script data also stops at "<"
        if (const void *lt = std::memchr(data, '<', size_t(n)))
            n = static_cast<const char *>(lt) - data;
    }
    passText(data, n);
    return n;
}

void BodyTagScanner::feed(const char *data, qsizetype size)
{
    qsizetype i = 0;
    // A UTF-16 byte order mark: FE FF or FF FE.
    while (i < size && offset_ < 2 && bomSeen_ == 0 && mode_ != Mode::Done) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (offset_ == 0 && (c == 0xFE || c == 0xFF)) {
            heldFirst_ = char(c);
            ++offset_;
            ++i;
            continue;
        }
        if (offset_ == 1 && heldFirst_) {
            if ((heldFirst_ == '\xFE' && c == 0xFF) || (heldFirst_ == '\xFF' && c == 0xFE)) {
                utf16_ = true;
                mode_ = Mode::Done;
                return;
            }
            // Not a mark: the held byte is text.
            bomSeen_ = -1;
            lineHasText_ = true;
            text(heldFirst_);
            heldFirst_ = 0;
        }
        break;
    }
    while (i < size && mode_ != Mode::Done) {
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
    if (heldFirst_ && offset_ == 1) {
        lineHasText_ = true;
        heldFirst_ = 0;
    }
    if (firstLineEnd_ == LineEnd::CrPending)
        firstLineEnd_ = LineEnd::Cr;
    if (collecting_) {
        mode_ = Mode::Done;
        return;
    }
    // The last line ends with the input; a quote open there never closed on its line.
    if (mode_ == Mode::Scan && bodyTag_ && (state_ == State::AttrValueDouble || state_ == State::AttrValueSingle)
        && firstGt_.close >= 0) {
        plainBodyTag();
    }
    if (mode_ == Mode::Tail) {
        if (tail_.endOfLine < 0)
            tail_.endOfLine = offset_;
        if (tail_.nextLine < 0)
            tail_.nextLine = offset_;
        endTag(tail_);
    }
    if (mode_ != Mode::Done)
        mode_ = Mode::Done;
}

std::optional<TagLocation> BodyTagScanner::location() const
{
    if (mode_ != Mode::Done || found_.close <= found_.open || utf16_)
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
