#include "gui/batch/worker.h"
#include "gui/batch/frmprogress.h"

#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <memory>

void runOffThread(QWidget *owner, const QString &caption, WorkProgress &progress, const std::function<void()> &work,
                  int showAfterMs)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, &loop, &QEventLoop::quit);
    thread->start();
    patience.start(showAfterMs);
    // Short work: the window paints but no command can start meanwhile.
    if (!thread->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!thread->isFinished()) {
        frmProgress dialog(caption, progress, owner);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        if (!thread->isFinished())
            loop.exec();
    }
    thread->wait();
}
