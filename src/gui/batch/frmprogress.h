#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
struct WorkProgress;

// Pages and bytes done of long work, with Cancel.
class frmProgress : public QDialog
{
    Q_OBJECT
public:
    frmProgress(const QString &caption, WorkProgress &progress, QWidget *parent = nullptr);

    // Shows the figures as they stand now.
    void refresh();

    QLabel *lblPages = nullptr;
    QLabel *lblBytes = nullptr;
    QProgressBar *barDone = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void reject() override;

private:
    void cmdCancel_Click();

    WorkProgress &progress_;
};
