#pragma once

#include <QString>
#include <atomic>
#include <functional>

class QWidget;

// What long work tells the progress dialog, from its own thread.
struct WorkProgress
{
    std::atomic<qint64> pages = 0;
    std::atomic<qint64> bytes = 0;
    std::atomic<qint64> totalPages = 0;
    std::atomic<qint64> totalBytes = 0;
    // Runs on the window's thread when the user presses Cancel; none: no Cancel button.
    std::function<void()> cancel;
};

// Runs work off the window's thread and returns when it is done. The window keeps painting
// but takes no input meanwhile; work still running after showAfterMs gets a progress dialog.
void runOffThread(QWidget *owner, const QString &caption, WorkProgress &progress, const std::function<void()> &work,
                  int showAfterMs = 500);
