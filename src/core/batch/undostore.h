#pragma once

#include "core/batch/filestamp.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <utility>

namespace batch {

// Copies of the pages that the last Apply changed, kept in a private folder so that the Apply
// can be undone byte for byte, attributes included. One level; the folder goes with the store.
class UndoStore
{
public:
    UndoStore();
    ~UndoStore();
    UndoStore(const UndoStore &) = delete;
    UndoStore &operator=(const UndoStore &) = delete;

    // Starts gathering the copies of a new Apply; the last one stays undoable until finish().
    void begin();
    // Keeps a copy of the page as it is now, before it is written. Gives what went wrong.
    QString keep(const QString &page);
    // The page now holds what the Apply wrote; undo restores it only while it still does.
    void written(const QString &page);
    // The page was not changed after all: its copy goes.
    void forget(const QString &page);
    // The pages written become the level to undo, when there are any.
    void finish();

    // Drops the level, and the private folder when no Apply is under way: nothing to undo.
    void clear();

    bool canUndo() const { return !level_.isEmpty(); }
    QStringList pages() const;

    struct Result
    {
        QStringList restored;
        QList<std::pair<QString, QString>> notRestored; // page and why
    };
    // Puts every page of the level back, except those changed since; the level is gone after.
    Result undo();

private:
    struct Entry
    {
        QString page;
        QString copy;
        std::optional<FileStamp> after;
    };
    static void remove(const QList<Entry> &entries);

    std::unique_ptr<QTemporaryDir> folder_;
    QList<Entry> level_;
    QList<Entry> pending_;
    quint64 counter_ = 0;
};

} // namespace batch
