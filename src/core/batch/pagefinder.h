#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace batch {

// True for a name ending in ".htm" or ".html", in any letter case.
bool isPageName(QStringView name);

struct FoundPage
{
    QString path;        // names as bytes (fsname.h): may hold names that are not UTF-8
    QString problem;     // empty for a page to read, else why it cannot be one
    bool followLink = false; // true for a path the user named; never for a page found in a folder
};

// A folder that findPages did not search, and why ("symbolic link: not followed", "hidden
// folder", or why it could not be read).
struct PassedOver
{
    QString path;        // names as bytes (fsname.h)
    QString reason;
};

// Calls visit for every page the paths name, each once, in order: a file is taken as it is
// (a symbolic link is followed); a folder is searched through all its subfolders for pages,
// sorted by name's bytes, whatever the names' encoding, without following symbolic links
// (a link to a page is reported "symbolic link: not followed", a link to a folder is passed
// over, so a link loop ends) and without hidden folders. Temporary files that a killed run of
// ours left in a folder are removed on the way (journal::removeDebris()). problem is empty for
// a page to read, else why it cannot be one ("No such file or folder", "not a regular file").
// removed hears of each such file removed; passedOver of each folder not searched, in order.
void findPages(const QStringList &paths, const std::function<void(const FoundPage &page)> &visit,
               const std::function<void(const QString &file)> &removed = {},
               const std::function<void(const PassedOver &folder)> &passedOver = {});
// The same, for callers that need not know whether a link may be followed.
void findPages(const QStringList &paths, const std::function<void(const QString &path, const QString &problem)> &visit);

} // namespace batch
