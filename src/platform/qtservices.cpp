#include "platform/qtservices.h"
#include "platform/identity.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

void QtServices::messageBox(QWidget *owner, const QString &text, const QString &title, Icon icon)
{
    const QMessageBox::Icon qtIcon = icon == Icon::Critical  ? QMessageBox::Critical
                                   : icon == Icon::Exclamation ? QMessageBox::Warning
                                                               : QMessageBox::NoIcon;
    QMessageBox box(qtIcon, title.isEmpty() ? identity::title() : title, text, QMessageBox::Ok, owner);
    box.exec();
}

QString qtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        QStringList cleaned;
        for (const QString &pattern : patterns)
            if (!pattern.trimmed().isEmpty())
                cleaned << pattern.trimmed();
        entries << QStringLiteral("%1 (%2)").arg(parts.at(i).trimmed(), cleaned.join(QLatin1Char(' ')));
    }
    return entries.join(QStringLiteral(";;"));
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
