#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Backups the way GNU tools make them (--backup=CONTROL, -S SUFFIX).
namespace batch {

enum class BackupMode {
    None,     // "none", "off": no backup
    Numbered, // "numbered", "t": page.~1~, page.~2~, ...
    Existing, // "existing", "nil": numbered when the page has numbered backups already, else simple
    Simple,   // "simple", "never": page + suffix, replaced each time
};

struct Backup
{
    BackupMode mode = BackupMode::None;
    QString suffix = QStringLiteral("~");
};

// CONTROL as GNU reads it: the words above or any unique abbreviation of them. An empty
// CONTROL (a bare --backup) means what VERSION_CONTROL says, else "existing". Nothing when the
// word is not one of them.
std::optional<BackupMode> parseBackupControl(QStringView control, QStringView versionControl = {});

// The name of the backup that a page gets now under backup (names as bytes, see fsname.h);
// empty for BackupMode::None.
QString backupName(const QString &page, const Backup &backup);

} // namespace batch
