#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace batch {

// True for a name ending in ".htm" or ".html", in any letter case.
bool isPageName(QStringView name);

// Calls visit for every page the paths name, each once, in order: a file is taken as it is; a
// folder is searched through all its subfolders for pages, sorted by name, without following
// symbolic links to folders (so a link loop ends) and without hidden folders. problem is empty
// for a page to read, else why it cannot be one ("not found", "not a regular file").
void findPages(const QStringList &paths, const std::function<void(const QString &path, const QString &problem)> &visit);

} // namespace batch
