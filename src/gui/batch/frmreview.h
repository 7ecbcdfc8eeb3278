#pragma once

#include "core/batch/batch.h"
#include "core/batch/pagefinder.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

// The pages of a batch, as a model: a view asks only for the rows it shows.
class ReviewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Page, OldTag, NewTag, ColumnCount };

    ReviewModel(std::vector<batch::PagePlan> pages, QString newTag, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // In natural order of their names: p2 before p10.
    const std::vector<batch::PagePlan> &pages() const { return pages_; }
    // False for a page the user left out.
    bool chosen(size_t row) const { return chosen_[row]; }
    qsizetype chosenCount() const;

signals:
    void choiceChanged();

private:
    std::vector<batch::PagePlan> pages_;
    std::vector<bool> chosen_;
    QString newTag_;
};

// Before a batch writes anything: every page with the tag it holds and the tag it will get, or
// why it will be skipped, and the folders that were not searched. Accepted with Apply.
class frmReview : public QDialog
{
    Q_OBJECT
public:
    frmReview(std::vector<batch::PagePlan> pages, const QString &newTag, QWidget *parent = nullptr);

    // Names the folders the search passed over, below the table; none: nothing is shown.
    void showPassedOver(const std::vector<batch::PassedOver> &folders);

    const ReviewModel &model() const { return *model_; }

    QLabel *lblSummary = nullptr;
    QTableView *lstPages = nullptr;
    QLabel *lblPassedOver = nullptr;     // hidden when every folder was searched
    QListWidget *lstPassedOver = nullptr;
    QPushButton *cmdApply = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void showSummary();

    ReviewModel *model_ = nullptr;
    qsizetype skipped_ = 0;
};
