#include "editor/MacroCommand.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <typeinfo>
#include <utility>

namespace kx {

MacroCommand::MacroCommand(std::string description)
    : UndoCommand(std::move(description))
{
}

MacroCommand::~MacroCommand() = default;

void MacroCommand::append(std::unique_ptr<UndoCommand> child)
{
    if (!child) {
        return;
    }
    if (!children_.empty()) {
        UndoCommand& last = *children_.back();
        const int32_t lastId = last.typeId();
        if (lastId >= 0 && lastId == child->typeId() && last.mergeWith(*child)) {
            return;
        }
    }
    children_.push_back(std::move(child));
}

bool MacroCommand::execute()
{
    return applyAll(Walk::Execute);
}

bool MacroCommand::redo()
{
    return applyAll(Walk::Redo);
}

bool MacroCommand::applyAll(Walk walk)
{
    for (std::size_t i = 0; i < children_.size(); ++i) {
        UndoCommand& child = *children_[i];
        bool ok = false;
        try {
            ok = walk == Walk::Execute ? child.execute() : child.redo();
        } catch (const std::exception& e) {
            if (walk == Walk::Execute) {
                SPDLOG_ERROR(
                    "MacroCommand::execute: child[{}] threw: {} -- rolling back {} previously-applied child(ren)", i,
                    e.what(), i);
            } else {
                SPDLOG_ERROR("MacroCommand::redo: child[{}] threw: {} -- rolling back {} previously-redone child(ren)",
                    i, e.what(), i);
            }
            rollbackAppliedPrefix(i);
            throw;
        }
        if (!ok) {
            if (walk == Walk::Execute) {
                SPDLOG_ERROR(
                    "MacroCommand::execute: child[{}] returned false -- rolling back {} previously-applied child(ren)",
                    i, i);
            } else {
                SPDLOG_ERROR(
                    "MacroCommand::redo: child[{}] returned false -- rolling back {} previously-applied child(ren)", i,
                    i);
            }
            rollbackAppliedPrefix(i);
            return false;
        }
    }
    return true;
}

void MacroCommand::rollbackAppliedPrefix(std::size_t count)
{
    for (std::size_t k = count; k-- > 0;) {
        try {
            children_[k]->undo();
        } catch (const std::exception& e) {
            // Keep going: the children before this one can still be restored.
            SPDLOG_ERROR("MacroCommand: rollbackAppliedPrefix undo[{}] threw: {}", k, e.what());
        }
    }
}

bool MacroCommand::undo()
{
    for (std::size_t k = children_.size(); k-- > 0;) {
        children_[k]->undo();
    }
    return true;
}

int32_t MacroCommand::typeId() const
{
    return mergeable_ ? kMergeableTypeId : -1;
}

bool MacroCommand::canMergeWith(const UndoCommand& newer) const
{
    if (!mergeable_ || newer.typeId() != kMergeableTypeId) {
        return false;
    }
    if (typeid(newer) != typeid(*this)) {
        return false;
    }
    const auto* other = static_cast<const MacroCommand*>(&newer);
    if (other->description() != description()) {
        return false;
    }
    if (other->children_.size() != children_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (!children_[i]->canMergeWith(*other->children_[i])) {
            return false;
        }
    }
    return true;
}

bool MacroCommand::mergeWith(const UndoCommand& newer)
{
    if (!canMergeWith(newer)) {
        return false;
    }
    const auto& other = static_cast<const MacroCommand&>(newer);
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_[i]->mergeWith(*other.children_[i]);
    }
    return true;
}

} // namespace kx
