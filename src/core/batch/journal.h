#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// One journal for every change the program makes to a user's file that a crash could leave
// half done, kept under the user's cache folder (never the temporary folder):
//
//   record what is about to change (and where its complete copy is), flush the record;
//   change the file, flush it; mark the record done.
//
// Each running program has a journal file of its own, locked for as long as it runs, so a
// journal that nobody holds belongs to a process that is gone: recover() finishes or rolls
// back what it left unfinished and removes the files it left behind. Names are bytes
// (fsname.h); every path here may hold names that are not UTF-8.
namespace journal {

// The program's private folder, $XDG_CACHE_HOME/tintwright (else ~/.cache/tintwright), made
// mode 0700 when missing. Empty, with error set, when it cannot be had: callers then refuse
// to make copies rather than put them anywhere else.
QString cacheFolder(QString *error = nullptr);

// A name for a file that a run makes beside a user's page and removes again: hidden, short,
// ours, and naming the process that made it, so that a later run can tell it from the user's
// files and remove it once that process is gone ("".tw-PID-XXXXXX.tmp").
QByteArray debrisName(int pid);
// The process that made a file named by debrisName(), or 0 when the name is not one of ours.
int debrisOwner(QByteArrayView name);
// True when a process with that id is running (a process of another user counts).
bool processAlive(int pid);

// What recover() found and did, for the caller to say.
struct Recovery
{
    QStringList rolledBack;   // pages whose unfinished change was undone: the old content is back
    QStringList finished;     // pages whose change was complete: it is now marked so
    QList<std::pair<QString, QString>> failed; // page, and why it could not be repaired (its copy is kept)
    QStringList removed;      // files of ours that dead processes left (temporary pages, copies)
    QStringList notes;        // undo records of killed runs kept or removed, said as they are

    bool isEmpty() const
    {
        return rolledBack.isEmpty() && finished.isEmpty() && failed.isEmpty() && removed.isEmpty() && notes.isEmpty();
    }
    // One line per fact, for people (names shown with fsname::display()).
    QStringList lines() const;
};

// Call at the start of the window and of every command that writes: finishes or rolls back
// the changes of processes that are gone, removes what they left, drops the window's undo
// copies of closed windows and prunes old undo records. Never touches the journal of a
// running process. Safe to call from several processes at once.
Recovery recover();

// Removes, from one folder, temporary files of ours whose process is gone; gives their paths.
// The folder walk calls it for every folder it enters.
QStringList removeDebris(const QString &folder);

} // namespace journal
