#pragma once

#include "core/colour/colortable.h"
#include "core/colour/contrast.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace colour {

// The ratios a row needs for each mark. Text on a background needs 4.5 (3 when large) at AA
// and 7 (4.5 when large) at AAA; a link told from the text around it by colour alone needs 3
// against that text whatever the level or size.
struct Requirement
{
    double aa = 4.5, aaLarge = 3.0, aaa = 7.0, aaaLarge = 4.5;
    friend bool operator==(const Requirement &, const Requirement &) = default;
};

// One pair of the page's colours and how readable the first is on the second.
struct ReadabilityRow
{
    QString pair; // e.g. "Text on background"
    Rgb foreground, background;
    double ratio;
    Requirement required;
    // Each mark against the row's own requirement.
    bool aa, aaLarge, aaa, aaaLarge;
    double apca;
    QString apcaReading;
    // The table's properties behind the pair.
    Property role = Text;
    Property against = Background;
};

// One property's colour from the table.
Rgb colourOf(const ColorTable &table, int property);

// Text, link, active link and visited link on the background, then link and visited link
// against the text.
QList<ReadabilityRow> readabilityRows(const ColorTable &table);
// The same, taking from known (rows this returned before) each row whose two colours are
// unchanged: a drag step moves one colour.
QList<ReadabilityRow> readabilityRows(const ColorTable &table, const QList<ReadabilityRow> &known);

// A link told from text by colour alone needs this ratio against the text.
inline constexpr double LinkFromTextMinimum = 3.0;

// True for the rows of a link against the text.
inline bool isLinkTextRow(const ReadabilityRow &row) { return row.against == Text; }

// The requirement of a pair: 3:1 at every mark for a link against the text.
Requirement requirementFor(Property role, Property against);

// The ratio a row needs at a level for normal text: its own aa or aaa figure.
double requiredRatio(const ReadabilityRow &row, Level level);
bool passes(const ReadabilityRow &row, Level level);

// A required ratio as people write it: "4.5:1", "3:1", "7:1".
QString requirementText(double ratio);

// "4.49" for 4.499: two decimals, cut, never rounded up.
QString ratioText(double ratio);
// "63.0", "-68.5": one decimal, cut toward zero.
QString apcaText(double lc);
// "body text", "large text", "headings only" or "fails", from the Lc shown.
QString apcaReading(double lc);

// The table as tab-separated text, header line first, one row per line (each line ends in a
// line feed). With pictureRows (one per row, none for a row without it) two columns more give
// the contrast over the background picture.
QString readabilityText(const QList<ReadabilityRow> &rows);
QString readabilityText(const QList<ReadabilityRow> &rows, const QList<std::optional<PictureContrast>> &pictureRows);

// The file a background image name points at: as it stands when absolute, else in the first
// of the folders that holds it; a backslash counts as a folder separator as in a browser.
// Empty when there is none.
QString findPicture(const QString &name, const QStringList &folders);

} // namespace colour
