#include "gui/batch/frmprogress.h"
#include "gui/batch/worker.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

frmProgress::frmProgress(const QString &caption, WorkProgress &progress, QWidget *parent)
    : QDialog(parent), progress_(progress)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setMinimumWidth(360);

    auto *layout = new QVBoxLayout(this);
    lblPages = new QLabel(this);
    lblPages->setObjectName(QStringLiteral("lblPages"));
    lblBytes = new QLabel(this);
    lblBytes->setObjectName(QStringLiteral("lblBytes"));
    barDone = new QProgressBar(this);
    barDone->setObjectName(QStringLiteral("barDone"));
    barDone->setTextVisible(false);
    barDone->setAccessibleName(caption);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setVisible(bool(progress.cancel));
    // Enter pressed by chance must not stop the work: no default button.
    cmdCancel->setAutoDefault(false);
    cmdCancel->setDefault(false);
    connect(cmdCancel, &QPushButton::clicked, this, &frmProgress::cmdCancel_Click);

    layout->addWidget(lblPages);
    layout->addWidget(lblBytes);
    layout->addWidget(barDone);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &frmProgress::refresh);
    timer->start(100);
    refresh();
}

void frmProgress::refresh()
{
    // Pages that Cancel leaves are counted off as they are passed over: the figures stay
    // where the writing stopped.
    if (!cmdCancel->isEnabled())
        return;
    const qint64 pages = progress_.pages;
    const qint64 bytes = progress_.bytes;
    const qint64 totalPages = progress_.totalPages;
    const qint64 totalBytes = progress_.totalBytes;
    const QLocale locale;
    lblPages->setText(QStringLiteral("Page %1 of %2").arg(locale.toString(qMin(pages + 1, totalPages)),
                                                          locale.toString(totalPages)));
    lblBytes->setText(QStringLiteral("%1 of %2").arg(locale.formattedDataSize(bytes), locale.formattedDataSize(totalBytes)));
    // One page alone says nothing of its own progress: the bar runs to and fro.
    if (totalPages <= 1) {
        barDone->setRange(0, 0);
    } else {
        barDone->setRange(0, 1000);
        barDone->setValue(totalBytes > 0 ? int(1000 * bytes / totalBytes) : int(1000 * pages / totalPages));
    }
}

void frmProgress::cmdCancel_Click()
{
    cmdCancel->setEnabled(false);
    cmdCancel->setText(QStringLiteral("Cancelling..."));
    if (progress_.cancel)
        progress_.cancel();
}

void frmProgress::reject()
{
    // Escape cancels the work; the dialog closes when the work has stopped.
    if (cmdCancel->isVisible() && cmdCancel->isEnabled())
        cmdCancel_Click();
}
