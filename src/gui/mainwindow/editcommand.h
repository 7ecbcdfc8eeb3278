#pragma once

#include "core/colour/colortable.h"

#include <QString>
#include <QUndoCommand>
#include <functional>

// What one undo step of the window's edits puts back: the colours, the picture name and the
// lock. The property shown is put back too, so that the user sees what changed, but picking
// a property is no edit of its own.
struct EditState
{
    colour::ColorTable table;
    QString image;
    bool lock = false;
    qint16 property = colour::Background;

    bool sameEdit(const EditState &other) const
    {
        return table.entries == other.table.entries && image == other.image && lock == other.lock;
    }
};

// One edit of the window, made already when it is pushed. Edits with the same non-zero key
// (the steps of one drag, or the cascade of one user action) fold into one step.
class EditCommand : public QUndoCommand
{
public:
    using Restore = std::function<void(const EditState &)>;
    EditCommand(Restore restore, EditState before, EditState after, int key);

    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand *other) override;
    void undo() override;
    void redo() override;

private:
    Restore restore_;
    EditState before_, after_;
    int key_;
    bool done_ = true;
};
