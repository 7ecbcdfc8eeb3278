#pragma once

#include "core/platform/registry.h"
#include "gui/platform/services.h"

#include <QList>
#include <QQueue>
#include <QStringList>

// Answers dialogs from a script and records every message, clipboard text and opened address.
class FakeServices final : public Services
{
public:
    struct Message
    {
        QString text;
        QString title;
        Icon icon;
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
    std::optional<int> chooseColor(QWidget *owner) override;
    void setClipboardText(const QString &text) override;
    bool openUrl(QWidget *owner, const QUrl &url) override;
    int showFileProperties(QWidget *owner, const QString &path) override;
    bool startProgram(const QString &program) override;
    registry::Store &registry() override { return registryStore; }

    // Scripted answers, taken in order; an empty queue answers "cancelled".
    QQueue<QString> fileAnswers;
    QQueue<std::optional<int>> colorAnswers;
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
