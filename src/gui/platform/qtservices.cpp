#include "gui/platform/qtservices.h"
#include "core/platform/filefilter.h"
#include "core/platform/identity.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

namespace {

QMessageBox::Icon qtIcon(Services::Icon icon)
{
    return icon == Services::Icon::Critical      ? QMessageBox::Critical
           : icon == Services::Icon::Exclamation ? QMessageBox::Warning
                                                 : QMessageBox::NoIcon;
}

} // namespace

void QtServices::messageBox(QWidget *owner, const QString &text, const QString &title, Icon icon)
{
    QMessageBox box(qtIcon(icon), title.isEmpty() ? identity::title() : title, text, QMessageBox::Ok, owner);
    // Left to guess, the box would take "<BODY> Not Found" for markup and show "Not Found".
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

int QtServices::question(QWidget *owner, const QString &text, const QString &title, const QStringList &buttons,
                         int defaultButton, int escapeButton)
{
    QMessageBox box(QMessageBox::Question, title.isEmpty() ? identity::title() : title, text, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    QList<QPushButton *> pushButtons;
    for (const QString &caption : buttons)
        pushButtons.append(box.addButton(caption, QMessageBox::ActionRole));
    box.setDefaultButton(pushButtons.value(defaultButton));
    box.setEscapeButton(pushButtons.value(escapeButton));
    box.exec();
    const qsizetype chosen = pushButtons.indexOf(qobject_cast<QPushButton *>(box.clickedButton()));
    return chosen < 0 ? escapeButton : int(chosen);
}

void QtServices::report(QWidget *owner, const QString &text, const QString &details, const QString &title, Icon icon)
{
    QMessageBox box(qtIcon(icon), title.isEmpty() ? identity::title() : title, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText); // paths and tags, never markup
    box.setDetailedText(details);
    box.exec();
}

bool QtServices::runDialog(QDialog &dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

QStringList QtServices::openFileNames(QWidget *owner, const QString &title, const QString &filter)
{
    QFileDialog dialog(owner, title, QString(), qtFileFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString QtServices::folderName(QWidget *owner, const QString &title)
{
    QFileDialog dialog(owner, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

namespace {

QString runFileDialog(QWidget *owner, const QString &title, const QString &filter, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(owner, title, QString(), qtFileFilter(filter));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("html"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString QtServices::openFileName(QWidget *owner, const QString &title, const QString &filter)
{
    return runFileDialog(owner, title, filter, QFileDialog::AcceptOpen);
}

QString QtServices::saveFileName(QWidget *owner, const QString &title, const QString &filter)
{
    return runFileDialog(owner, title, filter, QFileDialog::AcceptSave);
}

std::optional<int> QtServices::chooseColor(QWidget *owner)
{
    const QColor chosen = QColorDialog::getColor(dialogColor_, owner);
    if (!chosen.isValid())
        return std::nullopt;
    dialogColor_ = chosen;
    return chosen.red() + 256 * chosen.green() + 65536 * chosen.blue();
}

void QtServices::setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

bool QtServices::openUrl(QWidget *, const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

int QtServices::showFileProperties(QWidget *, const QString &path)
{
    constexpr int Taken = 33;
    constexpr int NoFileManager = 31;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return NoFileManager;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItemProperties"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // The window keeps painting while the file manager is asked; an absent one answers at once.
    const QDBusMessage reply = bus.call(call, QDBus::BlockWithGui, 3000);
    return reply.type() == QDBusMessage::ReplyMessage ? Taken : NoFileManager;
}

bool QtServices::startProgram(const QString &program)
{
    return !program.isEmpty() && QProcess::startDetached(program, {});
}

registry::Store &QtServices::registry()
{
    // Read once, at first use; the store is shipped inside the program.
    if (!registry_)
        registry_ = registry::Store::fromFile(QStringLiteral(":/registry.txt"));
    return *registry_;
}
