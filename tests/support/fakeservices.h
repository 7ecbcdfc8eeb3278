#pragma once

#include "core/platform/registry.h"
#include "gui/platform/services.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <functional>

// Answers dialogs from a script and records every message, clipboard text and opened address.
class FakeServices final : public Services
{
public:
    struct Message
    {
        QString text;
        QString title;
        Icon icon;
        QString details; // for a report
    };
    struct Question
    {
        QString text;
        QString title;
        QStringList buttons;
        int defaultButton;
        int escapeButton;
    };
    struct FileDialog
    {
        bool save;
        QString title;
        QString filter;
    };

    void messageBox(QWidget *owner, const QString &text, const QString &title, Icon icon) override;
    QString openFileName(QWidget *owner, const QString &title, const QString &filter) override;
    QString saveFileName(QWidget *owner, const QString &title, const QString &filter) override;
    QStringList openFileNames(QWidget *owner, const QString &title, const QString &filter) override;
    QString folderName(QWidget *owner, const QString &title) override;
    int question(QWidget *owner, const QString &text, const QString &title, const QStringList &buttons,
                 int defaultButton, int escapeButton) override;
    void report(QWidget *owner, const QString &text, const QString &details, const QString &title, Icon icon) override;
    bool runDialog(QDialog &dialog) override;
    std::optional<int> chooseColor(QWidget *owner) override;
    void setClipboardText(const QString &text) override;
    bool openUrl(QWidget *owner, const QUrl &url) override;
    int showFileProperties(QWidget *owner, const QString &path) override;
    bool startProgram(const QString &program) override;
    registry::Store &registry() override { return registryStore; }

    // Scripted answers, taken in order; an empty queue answers "cancelled".
    QQueue<QString> fileAnswers;
    QQueue<std::optional<int>> colorAnswers;
    // Several files at once; when none are queued, one name from fileAnswers.
    QQueue<QStringList> fileListAnswers;
    // Folder dialogs, answered like fileAnswers; their titles recorded.
    QQueue<QString> folderAnswers;
    QStringList folderDialogs;
    // The index of the button chosen; an empty queue presses Escape.
    QQueue<int> questionAnswers;
    QList<Question> questions;
    // Whether the program's own dialogs are accepted (empty: cancelled); onDialog runs while
    // one is "shown" and may look into it.
    QQueue<bool> dialogAnswers;
    std::function<void(QDialog &)> onDialog;
    QStringList dialogsShown;
    // Runs while a message box is "shown".
    std::function<void(const Message &)> onMessage;

    QList<Message> messages;
    QList<FileDialog> fileDialogs;
    int colorDialogs = 0;
    QStringList clipboard;
    QList<QUrl> openedUrls;
    // Whether the "desktop" manages to open them.
    bool urlsOpen = true;
    // What the "file manager" answers, and which files it was asked about.
    int propertiesAnswer = 33;
    QStringList propertiesAsked;
    // Programs asked to start, and whether they "start".
    QStringList startedPrograms;
    bool programsStart = true;
    registry::Store registryStore;
};
