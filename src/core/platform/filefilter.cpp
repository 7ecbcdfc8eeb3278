#include "core/platform/filefilter.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// On this platform many names have no dot ("index", "README"); "*.*" still means every file.
QString qtPattern(const QString &pattern)
{
    return pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
}

} // namespace

QString qtFileFilter(const QString &filter)
{
    // A description that already shows its patterns would show them twice.
    static const QRegularExpression shownPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &pattern : parts.at(i + 1).split(QLatin1Char(';')))
            if (!pattern.trimmed().isEmpty())
                patterns << qtPattern(pattern.trimmed());
        QString description = parts.at(i).trimmed();
        description.remove(shownPatterns);
        entries << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
    }
    return entries.join(QStringLiteral(";;"));
}
