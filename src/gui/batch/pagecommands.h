#pragma once

#include "core/html/tagreplace.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
class Services;
namespace batch {
class PageWriter;
class UndoStore;
}

// Puts a BODY tag into existing pages, one or a batch, off the window's thread with progress,
// and keeps what it needs to undo the last Apply.
class PageCommands
{
public:
    PageCommands(QWidget *owner, Services &services);
    ~PageCommands();

    // Writes the tag into the page at path; a preview page is written from currentFile
    // instead and cannot be undone. cancelled tells whether the user stopped it.
    html::ApplyResult applyOne(const QString &path, const QString &tag, bool preview, const QString &currentFile,
                               bool *cancelled);
    // Finds the pages the paths name, shows them for review, writes them and reports.
    void applyToPages(const QStringList &paths, const QString &tag);

    bool canUndo() const;
    // Puts back the pages of the last Apply, reporting those it cannot.
    void undo();
    // Forgets the last Apply and its copies.
    void clear();

    // How pages are written; tests put in writers that fail or wait.
    std::function<std::unique_ptr<batch::PageWriter>()> pageWriter;
    // Work that lasts longer than this gets a progress dialog.
    int progressDelayMs = 500;

private:
    QWidget *owner_;
    Services &services_;
    std::unique_ptr<batch::UndoStore> undo_;
};
