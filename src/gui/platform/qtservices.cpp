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

void QtServices::messageBox(QWidget *owner, const QString &text, const QString &title, Icon icon)
{
    const QMessageBox::Icon qtIcon = icon == Icon::Critical  ? QMessageBox::Critical
                                   : icon == Icon::Exclamation ? QMessageBox::Warning
                                                               : QMessageBox::NoIcon;
    QMessageBox box(qtIcon, title.isEmpty() ? identity::title() : title, text, QMessageBox::Ok, owner);
    // Left to guess, the box would take "<BODY> Not Found" for markup and show "Not Found".
    box.setTextFormat(Qt::PlainText);
    box.exec();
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
