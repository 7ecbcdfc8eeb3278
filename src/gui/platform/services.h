#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QDialog;
class QWidget;
namespace registry {
class Store;
}

// Everything that shows a modal window or leaves the process. The program uses QtServices;
// tests use a recording fake that answers for the user.
class Services
{
public:
    enum class Icon { None, Critical, Exclamation };

    virtual ~Services() = default;

    // A modal box with one OK button; an empty title means the program's title.
    virtual void messageBox(QWidget *owner, const QString &text, const QString &title, Icon icon) = 0;

    // File dialogs take the filter as "description|pattern|description|pattern...";
    // they give the chosen full path, or an empty text when the user cancelled.
    virtual QString openFileName(QWidget *owner, const QString &title, const QString &filter) = 0;
    virtual QString saveFileName(QWidget *owner, const QString &title, const QString &filter) = 0;
    // Several existing files at once; an empty list when the user cancelled.
    virtual QStringList openFileNames(QWidget *owner, const QString &title, const QString &filter) = 0;
    // An existing folder, or an empty text when the user cancelled.
    virtual QString folderName(QWidget *owner, const QString &title) = 0;

    // A modal question with the buttons given, left to right; gives the index of the one chosen.
    // Enter chooses defaultButton; Escape and the close box choose escapeButton.
    virtual int question(QWidget *owner, const QString &text, const QString &title, const QStringList &buttons,
                         int defaultButton, int escapeButton) = 0;
    // A message box with one OK button and a longer text the user may unfold and scroll.
    virtual void report(QWidget *owner, const QString &text, const QString &details, const QString &title, Icon icon) = 0;
    // Shows one of the program's own dialogs modally; true when the user accepted it.
    virtual bool runDialog(QDialog &dialog) = 0;

    // The colour dialog opens on the colour last confirmed in this run (black at first).
    // Gives red + 256 * green + 65536 * blue, or nothing when cancelled.
    virtual std::optional<int> chooseColor(QWidget *owner) = 0;

    virtual void setClipboardText(const QString &text) = 0;

    // Opens a document or web address with the desktop's default handler.
    virtual bool openUrl(QWidget *owner, const QUrl &url) = 0;

    // Asks the desktop's file manager to show a file's properties. Above 32 when it took the
    // request, 32 or less when none answered.
    virtual int showFileProperties(QWidget *owner, const QString &path) = 0;

    // Starts a program without a shell and without waiting for it; false when it cannot run.
    virtual bool startProgram(const QString &program) = 0;

    // The program's read-only registry.
    virtual registry::Store &registry() = 0;
};
