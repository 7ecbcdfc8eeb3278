#pragma once

#include "core/html/tagreplace.h"

#include <QByteArray>
#include <optional>

// A second, deliberately plain implementation of the BODY tag rules, for checking the
// streaming scanner: the whole page in memory, read tag by tag with searches and simple loops,
// nothing shared with the program's code but the result type.
namespace reference {

std::optional<html::TagLocation> findBodyTag(const QByteArray &page);

// For every name (lower case), the raw value of the first attribute of that name on the BODY
// tags a browser takes, in order; tags, when given, gets how many there are.
QList<std::optional<QByteArray>> bodyAttributes(const QByteArray &page, const QList<QByteArray> &names,
                                                int *tags = nullptr);

// The page with tagLine in place of the tag's lines, built from the rules as written.
QByteArray rewrite(const QByteArray &page, const html::TagLocation &tag, const QByteArray &tagLine);

} // namespace reference
