#pragma once

#include "core/html/tagreplace.h"

#include <QByteArray>
#include <optional>

// A second, deliberately plain implementation of the BODY tag rules, for checking the
// streaming scanner: the whole page in memory, searched with simple loops, nothing shared
// with the program's code but the result type.
namespace reference {

std::optional<html::TagLocation> findBodyTag(const QByteArray &page);

// The page with tagLine in place of the tag's lines, built from the rules as written.
QByteArray rewrite(const QByteArray &page, const html::TagLocation &tag, const QByteArray &tagLine);

} // namespace reference
