#include "fakeservices.h"
#include "gui/platform/appearance.h"

#include <QCoreApplication>
#include <QDialog>

// Window tests see the windows in the program's own font.
Q_COREAPP_STARTUP_FUNCTION(applyAppearance)

void FakeServices::messageBox(QWidget *, const QString &text, const QString &title, Icon icon)
{
    messages.append({text, title, icon, QString()});
    if (onMessage)
        onMessage(messages.constLast());
}

QString FakeServices::openFileName(QWidget *, const QString &title, const QString &filter)
{
    fileDialogs.append({false, title, filter});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString FakeServices::saveFileName(QWidget *, const QString &title, const QString &filter)
{
    fileDialogs.append({true, title, filter});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

std::optional<int> FakeServices::chooseColor(QWidget *)
{
    ++colorDialogs;
    return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.dequeue();
}

void FakeServices::setClipboardText(const QString &text)
{
    clipboard.append(text);
}

bool FakeServices::openUrl(QWidget *, const QUrl &url)
{
    openedUrls.append(url);
    return urlsOpen;
}

int FakeServices::showFileProperties(QWidget *, const QString &path)
{
    propertiesAsked.append(path);
    return propertiesAnswer;
}

bool FakeServices::startProgram(const QString &program)
{
    startedPrograms.append(program);
    return programsStart;
}

QStringList FakeServices::openFileNames(QWidget *, const QString &title, const QString &filter)
{
    fileDialogs.append({false, title, filter});
    if (!fileListAnswers.isEmpty())
        return fileListAnswers.dequeue();
    const QString name = fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    return name.isEmpty() ? QStringList() : QStringList{name};
}

QString FakeServices::folderName(QWidget *, const QString &title)
{
    folderDialogs.append(title);
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

int FakeServices::question(QWidget *, const QString &text, const QString &title, const QStringList &buttons,
                           int defaultButton, int escapeButton)
{
    questions.append({text, title, buttons, defaultButton, escapeButton});
    return questionAnswers.isEmpty() ? escapeButton : questionAnswers.dequeue();
}

void FakeServices::report(QWidget *, const QString &text, const QString &details, const QString &title, Icon icon)
{
    messages.append({text, title, icon, details});
    if (onMessage)
        onMessage(messages.constLast());
}

bool FakeServices::runDialog(QDialog &dialog)
{
    dialogsShown.append(dialog.objectName());
    if (onDialog)
        onDialog(dialog);
    return !dialogAnswers.isEmpty() && dialogAnswers.dequeue();
}
