#pragma once

#include <QLockFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// The page that Preview shows in the browser. It lives in a private folder of this run, made
// on first use under the user's Downloads folder (where sandboxed browsers may read) or else
// the temporary folder, and keeps one name for the whole run.
class PreviewPage
{
public:
    PreviewPage();
    ~PreviewPage();

    // The page's path; empty when no folder could be made.
    QString path();
    // Deletes the page and its folder; failures are ignored.
    void remove();

    // Deletes preview folders that runs which ended without cleaning up left behind.
    static void removeLeftovers();

    static QString baseFolder();

private:
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<QLockFile> lock_;
};
