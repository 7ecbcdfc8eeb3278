#include "gui/mainwindow/editcommand.h"

EditCommand::EditCommand(Restore restore, EditState before, EditState after, int key)
    : restore_(std::move(restore)), before_(std::move(before)), after_(std::move(after)), key_(key)
{
    // The menu item stays "&Undo"; a view of the stack would show this.
    setText(QStringLiteral("\nColours"));
}

bool EditCommand::mergeWith(const QUndoCommand *other)
{
    const auto *next = static_cast<const EditCommand *>(other);
    if (key_ == 0 || next->key_ != key_)
        return false;
    after_ = next->after_;
    // A drag that came back to where it started is no step at all.
    setObsolete(before_.sameEdit(after_));
    return true;
}

void EditCommand::undo()
{
    restore_(before_);
}

void EditCommand::redo()
{
    // Pushed once the edit has happened: the first redo has nothing to do.
    if (done_) {
        done_ = false;
        return;
    }
    restore_(after_);
}
