#include "gui/colourtools/frmcolours.h"
#include "gui/colourtools/colourswatch.h"
#include "gui/colourtools/colourtools.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using colour::Rgb;

namespace {

constexpr int PerRow = 8;

QGridLayout *grid(QVBoxLayout *layout)
{
    auto *g = new QGridLayout;
    g->setSpacing(2);
    layout->addLayout(g);
    return g;
}

} // namespace

frmColours::frmColours(ColourTools &tools, QWidget *owner) : QWidget(owner, Qt::Tool), tools_(tools)
{
    setObjectName(QStringLiteral("frmColours"));
    setWindowTitle(QStringLiteral("Colours"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    lblTarget = new QLabel(this);
    lblTarget->setObjectName(QStringLiteral("lblTarget"));
    layout->addWidget(lblTarget);

    auto *lblRecent = new QLabel(QStringLiteral("Recent colours:"), this);
    layout->addWidget(lblRecent);
    QGridLayout *recentGrid = grid(layout);
    for (int i = 0; i < int(recent.size()); ++i) {
        recent[i] = new ColourSwatch(this);
        recent[i]->setObjectName(QStringLiteral("recent%1").arg(i));
        recentGrid->addWidget(recent[i], i / PerRow, i % PerRow);
        connect(recent[i], &ColourSwatch::chosen, &tools_, &ColourTools::setSelectedColour);
    }

    auto *lblSaved = new QLabel(QStringLiteral("Saved colours (drop a colour here to keep it):"), this);
    layout->addWidget(lblSaved);
    QGridLayout *savedGrid = grid(layout);
    for (int i = 0; i < int(saved.size()); ++i) {
        saved[i] = new ColourSwatch(this);
        saved[i]->setObjectName(QStringLiteral("saved%1").arg(i));
        saved[i]->setTakesDrops(true);
        saved[i]->setRemovable(true);
        savedGrid->addWidget(saved[i], i / PerRow, i % PerRow);
        connect(saved[i], &ColourSwatch::chosen, &tools_, &ColourTools::setSelectedColour);
        connect(saved[i], &ColourSwatch::dropped, &tools_, &ColourTools::keepColour);
        connect(saved[i], &ColourSwatch::removeAsked, this, [this, i] { tools_.removeSaved(i); });
    }

    auto *buttons = new QHBoxLayout;
    cmdKeep = new QPushButton(QStringLiteral("&Keep Current"), this);
    cmdKeep->setObjectName(QStringLiteral("cmdKeep"));
    cmdKeep->setToolTip(QStringLiteral("Save the selected property's colour"));
    cmdImport = new QPushButton(QStringLiteral("&Import Palette.."), this);
    cmdImport->setObjectName(QStringLiteral("cmdImport"));
    cmdImport->setToolTip(QStringLiteral("Add the colours of a GIMP palette (.gpl) to the saved ones"));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    buttons->addWidget(cmdKeep);
    buttons->addWidget(cmdImport);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);
    connect(cmdKeep, &QPushButton::clicked, &tools_, &ColourTools::keepCurrent);
    connect(cmdImport, &QPushButton::clicked, &tools_, &ColourTools::importPalette);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);

    auto *escape = new QAction(this);
    escape->setShortcut(Qt::Key_Escape);
    connect(escape, &QAction::triggered, this, &QWidget::close);
    addAction(escape);

    connect(&tools_, &ColourTools::memoryChanged, this, &frmColours::refresh);
    connect(&tools_, &ColourTools::targetChanged, this, &frmColours::refresh);
    refresh();
}

void frmColours::refresh()
{
    lblTarget->setText(QStringLiteral("A click sets the %1 colour.").arg(tools_.targetName()));
    const colour::ColourMemory &memory = tools_.memory();
    for (int i = 0; i < int(recent.size()); ++i)
        recent[i]->setColour(i < memory.history().size() ? std::optional<Rgb>(memory.history()[i]) : std::nullopt);
    for (int i = 0; i < int(saved.size()); ++i)
        saved[i]->setColour(i < memory.saved().size() ? std::optional<Rgb>(memory.saved()[i]) : std::nullopt);
    cmdKeep->setEnabled(!memory.savedFull());
}
