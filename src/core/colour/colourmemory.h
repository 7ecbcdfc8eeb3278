#pragma once

#include "core/colour/colortable.h"

#include <QList>
#include <QString>
#include <optional>

class QSettings;

namespace colour {

// "#RRGGBB", upper case.
QString hexText(Rgb colour);
// "#RRGGBB" or "#rrggbb" exactly; none for anything else.
std::optional<Rgb> fromHexText(QStringView text);

// The colours the user set last and the ones kept on purpose, as the program's settings hold
// them between runs.
class ColourMemory
{
public:
    static constexpr int HistorySize = 16;
    static constexpr int SavedSize = 32;

    // Most recent first.
    const QList<Rgb> &history() const { return history_; }
    // In the order they were saved.
    const QList<Rgb> &saved() const { return saved_; }

    // A colour the user set goes to the front; set again, it moves there from where it was.
    // Gives false when the history is unchanged (it was the front one already).
    bool noteSet(Rgb colour);
    // Keeps a colour; one kept already stays where it is. False when all places are taken.
    bool save(Rgb colour);
    void removeSaved(int index);
    void clearHistory() { history_.clear(); }
    // Keeps each new colour of a list while there is room; gives how many were added.
    int saveAll(const QList<Rgb> &colours);
    bool savedFull() const { return saved_.size() >= SavedSize; }

    // Reads and writes the "colours/history" and "colours/saved" keys; what is not a colour,
    // or beyond the limits, is left out.
    void load(const QSettings &settings);
    void store(QSettings &settings) const;

private:
    QList<Rgb> history_;
    QList<Rgb> saved_;
};

} // namespace colour
