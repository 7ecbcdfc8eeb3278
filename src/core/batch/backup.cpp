#include "core/batch/backup.h"
#include "core/platform/fsname.h"

#include <QByteArray>
#include <dirent.h>
#include <sys/stat.h>

namespace batch {

namespace {

struct Word
{
    const char16_t *text;
    BackupMode mode;
};

constexpr Word Words[] = {
    {u"none", BackupMode::None},         {u"off", BackupMode::None},
    {u"numbered", BackupMode::Numbered}, {u"t", BackupMode::Numbered},
    {u"existing", BackupMode::Existing}, {u"nil", BackupMode::Existing},
    {u"simple", BackupMode::Simple},     {u"never", BackupMode::Simple},
};

// The highest N of the page's backups named page.~N~, 0 when there is none.
qint64 highestNumber(const QByteArray &page)
{
    const qsizetype slash = page.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : page.left(slash);
    const QByteArray prefix = page.mid(slash + 1) + ".~";
    qint64 highest = 0;
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return 0;
    while (const dirent *entry = readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (!name.startsWith(prefix) || !name.endsWith('~') || name.size() < prefix.size() + 2)
            continue;
        const QByteArrayView digits = name.sliced(prefix.size(), name.size() - prefix.size() - 1);
        bool ok = digits.front() != '0';
        for (const char c : digits)
            ok = ok && c >= '0' && c <= '9';
        const qint64 number = ok ? digits.toByteArray().toLongLong(&ok) : 0;
        if (ok && number > highest)
            highest = number;
    }
    closedir(dir);
    return highest;
}

} // namespace

std::optional<BackupMode> parseBackupControl(QStringView control, QStringView versionControl)
{
    if (control.isEmpty()) {
        if (versionControl.isEmpty())
            return BackupMode::Existing;
        control = versionControl;
    }
    std::optional<BackupMode> found;
    for (const Word &word : Words) {
        const QStringView text(word.text);
        if (text == control)
            return word.mode;
        if (text.startsWith(control)) {
            if (found && *found != word.mode)
                return std::nullopt; // ambiguous
            found = word.mode;
        }
    }
    return found;
}

QString backupName(const QString &page, const Backup &backup)
{
    const QByteArray bytes = fsname::encode(page);
    BackupMode mode = backup.mode;
    qint64 highest = 0;
    if (mode == BackupMode::Numbered || mode == BackupMode::Existing) {
        highest = highestNumber(bytes);
        if (mode == BackupMode::Existing)
            mode = highest > 0 ? BackupMode::Numbered : BackupMode::Simple;
    }
    switch (mode) {
    case BackupMode::None:
        return QString();
    case BackupMode::Simple:
        return fsname::decode(bytes + fsname::encode(backup.suffix.isEmpty() ? QStringLiteral("~") : backup.suffix));
    case BackupMode::Numbered:
    case BackupMode::Existing:
        break;
    }
    return fsname::decode(bytes + ".~" + QByteArray::number(highest + 1) + '~');
}

} // namespace batch
