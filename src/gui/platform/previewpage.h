#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>

// The page that Preview shows in the browser. It lives in a private folder of this run, made
// on first use in the first place that takes it: the user's Downloads folder (where sandboxed
// browsers may read), else a folder of the program's under the user's cache folder, else the
// temporary folder. It keeps one name for the whole run.
class PreviewPage
{
public:
    PreviewPage();
    ~PreviewPage();

    // The page's path; empty when no folder could be made, and errorString() says why.
    QString path();
    // Which folders were tried for the page and why each failed.
    QString errorString() const { return error_; }
    // Deletes the page, the lock and the folder, nothing else; failures are ignored.
    void remove();

    // Removes the preview folders that runs which ended without cleaning up left behind, and
    // nothing else: only real folders named as this program names them, holding its lock,
    // whose owner has ended; inside them only the page and the lock.
    static void removeLeftovers();

    // Where preview folders are made, in order of preference.
    static QStringList baseFolders();

private:
    QString folder_;
    QString error_;
    std::unique_ptr<QLockFile> lock_;
};
