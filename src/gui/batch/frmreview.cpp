#include "gui/batch/frmreview.h"
#include "core/platform/fsname.h"

#include <QBrush>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr qsizetype ShownNewTagLength = 100;

QString shortened(const QString &text)
{
    return text.size() <= ShownNewTagLength ? text : text.left(ShownNewTagLength - 1) + QChar(0x2026);
}

// A long path keeps its file name in sight.
class MiddleElided final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};

// p2 before p10: runs of digits compare by their value, the rest character by character.
// (Qt's collator has no numeric mode without ICU.)
bool naturalLess(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype iEnd = i, jEnd = j;
            while (iEnd < a.size() && a[iEnd].isDigit())
                ++iEnd;
            while (jEnd < b.size() && b[jEnd].isDigit())
                ++jEnd;
            QStringView x = a.mid(i, iEnd - i), y = b.mid(j, jEnd - j);
            while (x.size() > 1 && x[0] == u'0')
                x = x.mid(1);
            while (y.size() > 1 && y[0] == u'0')
                y = y.mid(1);
            if (x.size() != y.size())
                return x.size() < y.size();
            if (const int c = x.compare(y); c != 0)
                return c < 0;
            i = iEnd;
            j = jEnd;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b;
}

} // namespace

ReviewModel::ReviewModel(std::vector<batch::PagePlan> pages, QString newTag, QObject *parent)
    : QAbstractTableModel(parent), pages_(std::move(pages)), chosen_(pages_.size(), true), newTag_(shortened(newTag))
{
    std::stable_sort(pages_.begin(), pages_.end(),
                     [](const batch::PagePlan &a, const batch::PagePlan &b) { return naturalLess(a.path, b.path); });
}

qsizetype ReviewModel::chosenCount() const
{
    qsizetype count = 0;
    for (size_t i = 0; i < pages_.size(); ++i)
        count += pages_[i].ready() && chosen_[i] ? 1 : 0;
    return count;
}

Qt::ItemFlags ReviewModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == Page && pages_[size_t(index.row())].ready())
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool ReviewModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    chosen_[size_t(index.row())] = value.value<Qt::CheckState>() == Qt::Checked;
    emit dataChanged(index, this->index(index.row(), ColumnCount - 1));
    emit choiceChanged();
    return true;
}

int ReviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(pages_.size());
}

int ReviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(pages_.size()))
        return QVariant();
    const batch::PagePlan &page = pages_[size_t(index.row())];
    const bool chosen = chosen_[size_t(index.row())];
    if (role == Qt::CheckStateRole && index.column() == Page && page.ready())
        return chosen ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case Page: return fsname::display(page.path); // one line, whatever the name's bytes
        case OldTag: return page.oldTag;
        case NewTag:
            if (!page.ready())
                return QStringLiteral("Skipped: %1").arg(page.skipReason);
            if (!chosen)
                return QStringLiteral("Left out");
            return page.newTag.isEmpty() ? newTag_ : page.newTag; // the page's own, with its kept attributes
        default: return QVariant();
        }
    }
    // A screen reader says "none" for a skipped page's empty tag cell rather than nothing.
    if (role == Qt::AccessibleTextRole && index.column() == OldTag && page.oldTag.isEmpty())
        return QStringLiteral("none");
    if (role == Qt::ForegroundRole && (!page.ready() || !chosen))
        return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
    return QVariant();
}

QVariant ReviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Page: return QStringLiteral("Page");
    case OldTag: return QStringLiteral("BODY tag now");
    case NewTag: return QStringLiteral("New BODY tag");
    default: return QVariant();
    }
}

frmReview::frmReview(std::vector<batch::PagePlan> pages, const QString &newTag, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReview"));
    setWindowTitle(QStringLiteral("Apply BODY Settings To Pages"));
    resize(1000, 520);

    qsizetype ready = 0;
    for (const batch::PagePlan &page : pages)
        ready += page.ready() ? 1 : 0;
    const qsizetype skipped = qsizetype(pages.size()) - ready;
    skipped_ = skipped;
    model_ = new ReviewModel(std::move(pages), newTag, this);

    auto *layout = new QVBoxLayout(this);
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    layout->addWidget(lblSummary);

    lstPages = new QTableView(this);
    lstPages->setObjectName(QStringLiteral("lstPages"));
    lstPages->setAccessibleName(QStringLiteral("Pages"));
    lstPages->setAccessibleDescription(QStringLiteral("Each page, its BODY tag now and the tag it will get, or why it is skipped"));
    lstPages->setModel(model_);
    // Tab goes on to the buttons; the arrows move within the table.
    lstPages->setTabKeyNavigation(false);
    lstPages->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstPages->setWordWrap(false);
    lstPages->setTextElideMode(Qt::ElideRight);
    lstPages->setItemDelegateForColumn(ReviewModel::Page, new MiddleElided(lstPages));
    // A page's new tag differs from the others at its end, where its own attributes stand.
    lstPages->setItemDelegateForColumn(ReviewModel::NewTag, new MiddleElided(lstPages));
    lstPages->setShowGrid(false);
    lstPages->setAlternatingRowColors(true);
    // Fixed row heights and column widths: nothing is measured row by row, whatever the count.
    lstPages->verticalHeader()->hide();
    lstPages->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lstPages->verticalHeader()->setDefaultSectionSize(lstPages->fontMetrics().height() + 6);
    lstPages->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    lstPages->horizontalHeader()->setStretchLastSection(true);
    lstPages->setColumnWidth(ReviewModel::Page, 260);
    lstPages->setColumnWidth(ReviewModel::OldTag, 220);
    layout->addWidget(lstPages);

    // Folders that were not searched are named, so that no page goes missing unseen.
    lblPassedOver = new QLabel(this);
    lblPassedOver->setObjectName(QStringLiteral("lblPassedOver"));
    lstPassedOver = new QListWidget(this);
    lstPassedOver->setObjectName(QStringLiteral("lstPassedOver"));
    lstPassedOver->setAccessibleName(QStringLiteral("Folders passed over"));
    lstPassedOver->setTextElideMode(Qt::ElideMiddle);
    lblPassedOver->setBuddy(lstPassedOver);
    showPassedOver({});
    layout->addWidget(lblPassedOver);
    layout->addWidget(lstPassedOver);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdApply = new QPushButton(QStringLiteral("&Apply"), this);
    cmdApply->setObjectName(QStringLiteral("cmdApply"));
    cmdApply->setEnabled(ready > 0);
    cmdApply->setDefault(ready > 0);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addWidget(cmdApply);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    connect(cmdApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(model_, &ReviewModel::choiceChanged, this, &frmReview::showSummary);
    showSummary();
}

void frmReview::showPassedOver(const std::vector<batch::PassedOver> &folders)
{
    lstPassedOver->clear();
    for (const batch::PassedOver &folder : folders)
        lstPassedOver->addItem(QStringLiteral("%1: %2").arg(fsname::display(folder.path), folder.reason));
    const QLocale locale;
    lblPassedOver->setText(folders.size() == 1
                               ? QStringLiteral("Passed over: 1 folder, whose pages are not part of the Apply:")
                               : QStringLiteral("Passed over: %1 folders, whose pages are not part of the Apply:")
                                     .arg(locale.toString(qsizetype(folders.size()))));
    // A few rows show; more scroll.
    const int rows = int(std::clamp<size_t>(folders.size(), 1, 4));
    lstPassedOver->setFixedHeight(rows * lstPassedOver->fontMetrics().height() + 2 * lstPassedOver->frameWidth() + 8);
    lblPassedOver->setVisible(!folders.empty());
    lstPassedOver->setVisible(!folders.empty());
}

void frmReview::showSummary()
{
    const qsizetype chosen = model_->chosenCount();
    const qsizetype total = qsizetype(model_->pages().size());
    const QLocale locale;
    QString text = QStringLiteral("%1 of %2 pages will get the new BODY tag; %3 will be skipped.")
                       .arg(locale.toString(chosen), locale.toString(total), locale.toString(total - chosen));
    if (total - chosen > skipped_)
        text += QStringLiteral(" (%1 left out by you)").arg(locale.toString(total - chosen - skipped_));
    lblSummary->setText(text);
    cmdApply->setEnabled(chosen > 0);
}
