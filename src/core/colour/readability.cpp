#include "core/colour/readability.h"

#include <QDir>
#include <QFileInfo>

namespace colour {

namespace {

struct PairName
{
    Property role, against;
    const char *name;
};

constexpr std::array<PairName, 6> Pairs{{
    {Text, Background, "Text on background"},
    {Link, Background, "Link on background"},
    {ALink, Background, "Active link on background"},
    {VLink, Background, "Visited link on background"},
    {Link, Text, "Link against text"},
    {VLink, Text, "Visited link against text"},
}};

QString mark(bool pass)
{
    return pass ? QStringLiteral("pass") : QStringLiteral("fail");
}

} // namespace

Rgb colourOf(const ColorTable &table, int property)
{
    return {table.at(property, Red), table.at(property, Green), table.at(property, Blue)};
}

QList<ReadabilityRow> readabilityRows(const ColorTable &table)
{
    return readabilityRows(table, {});
}

QList<ReadabilityRow> readabilityRows(const ColorTable &table, const QList<ReadabilityRow> &known)
{
    QList<ReadabilityRow> rows;
    rows.reserve(qsizetype(Pairs.size()));
    for (std::size_t i = 0; i < Pairs.size(); ++i) {
        const PairName &p = Pairs[i];
        const Rgb foreground = colourOf(table, p.role);
        const Rgb background = colourOf(table, p.against);
        if (qsizetype(i) < known.size() && known[i].role == p.role && known[i].against == p.against
            && known[i].foreground == foreground && known[i].background == background) {
            rows.append(known[i]);
            continue;
        }
        ReadabilityRow row;
        row.pair = QLatin1StringView(p.name);
        row.foreground = foreground;
        row.background = background;
        row.ratio = contrastRatio(row.foreground, row.background);
        row.required = requirementFor(p.role, p.against);
        row.aa = meetsRatio(row.ratio, row.required.aa);
        row.aaLarge = meetsRatio(row.ratio, row.required.aaLarge);
        row.aaa = meetsRatio(row.ratio, row.required.aaa);
        row.aaaLarge = meetsRatio(row.ratio, row.required.aaaLarge);
        row.apca = apcaContrast(row.foreground, row.background);
        row.apcaReading = apcaReading(row.apca);
        row.role = p.role;
        row.against = p.against;
        rows.append(row);
    }
    return rows;
}

Requirement requirementFor(Property role, Property against)
{
    Q_UNUSED(role);
    if (against == Text)
        return {LinkFromTextMinimum, LinkFromTextMinimum, LinkFromTextMinimum, LinkFromTextMinimum};
    return {normalTextMinimum(Level::AA), 3.0, normalTextMinimum(Level::AAA), normalTextMinimum(Level::AA)};
}

double requiredRatio(const ReadabilityRow &row, Level level)
{
    return level == Level::AAA ? row.required.aaa : row.required.aa;
}

QString requirementText(double ratio)
{
    return QString::number(ratio, 'g', 3) + QStringLiteral(":1");
}

bool passes(const ReadabilityRow &row, Level level)
{
    return meetsRatio(row.ratio, requiredRatio(row, level));
}

// Figures are formatted on every drag step: plain digits, no argument parsing.
QString ratioText(double ratio)
{
    const int hundredths = ratioHundredths(ratio);
    return QString::number(hundredths / 100) + QLatin1Char('.') + QLatin1Char(char('0' + hundredths % 100 / 10))
           + QLatin1Char(char('0' + hundredths % 10));
}

QString apcaText(double lc)
{
    const int tenths = apcaTenths(lc);
    const int size = std::abs(tenths);
    return (tenths < 0 ? QStringLiteral("-") : QString()) + QString::number(size / 10) + QLatin1Char('.')
           + QLatin1Char(char('0' + size % 10));
}

QString apcaReading(double lc)
{
    const int tenths = std::abs(apcaTenths(lc));
    if (tenths >= 750)
        return QStringLiteral("body text");
    if (tenths >= 600)
        return QStringLiteral("large text");
    if (tenths >= 450)
        return QStringLiteral("headings only");
    return QStringLiteral("fails");
}

QString readabilityText(const QList<ReadabilityRow> &rows)
{
    return readabilityText(rows, {});
}

QString readabilityText(const QList<ReadabilityRow> &rows, const QList<std::optional<PictureContrast>> &pictureRows)
{
    const bool picture = !pictureRows.isEmpty();
    QStringList header{QStringLiteral("Pair"), QStringLiteral("Ratio"), QStringLiteral("AA"), QStringLiteral("AA large"),
                       QStringLiteral("AAA"), QStringLiteral("AAA large"), QStringLiteral("APCA Lc"),
                       QStringLiteral("APCA reading")};
    if (picture)
        header << QStringLiteral("Picture worst") << QStringLiteral("Picture 95 %");
    QString text = header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ReadabilityRow &row = rows[i];
        QStringList cells{row.pair, ratioText(row.ratio) + QStringLiteral(":1"), mark(row.aa), mark(row.aaLarge),
                          mark(row.aaa), mark(row.aaaLarge), apcaText(row.apca), row.apcaReading};
        if (picture) {
            const std::optional<PictureContrast> stats = i < pictureRows.size() ? pictureRows[i] : std::nullopt;
            if (stats)
                cells << ratioText(stats->worst) + QStringLiteral(":1") << ratioText(stats->typical) + QStringLiteral(":1");
            else
                cells << QString() << QString();
        }
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

QString findPicture(const QString &name, const QStringList &folders)
{
    if (name.trimmed().isEmpty())
        return QString();
    QStringList spellings{name};
    if (name.contains(QLatin1Char('\\')))
        spellings << QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString &spelling : spellings) {
        if (QDir::isAbsolutePath(spelling)) {
            if (QFileInfo(spelling).isFile())
                return QFileInfo(spelling).absoluteFilePath();
            continue;
        }
        for (const QString &folder : folders) {
            if (folder.isEmpty())
                continue;
            const QFileInfo info(QDir(folder), spelling);
            if (info.isFile())
                return info.absoluteFilePath();
        }
    }
    return QString();
}

} // namespace colour
