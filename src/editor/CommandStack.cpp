#include "editor/CommandStack.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace kx {

CommandStack::CommandStack(std::size_t maxDepth)
    : maxDepth_(std::max<std::size_t>(maxDepth, 1))
{
}

CommandStack::~CommandStack() = default;

void CommandStack::stamp(UndoCommand& command) const
{
    if (playheadProvider) {
        command.setPlayheadUs(playheadProvider());
    }
}

void CommandStack::clearRedo()
{
    // Move the entries out first: a command's destructor must never see a half-cleared list.
    auto dropped = std::move(redoStack_);
    redoStack_.clear();
}

void CommandStack::appendToUndo(std::unique_ptr<UndoCommand> command)
{
    undoStack_.push_back(std::move(command));
    trimToDepth();
}

void CommandStack::trimToDepth()
{
    while (undoStack_.size() > maxDepth_) {
        undoStack_.erase(undoStack_.begin());
    }
}

void CommandStack::push(std::unique_ptr<UndoCommand> command)
{
    if (!command) {
        return;
    }
    stamp(*command);
    if (!command->execute()) {
        return;
    }
    if (!(activeMacro_ && preserveRedo_)) {
        clearRedo();
    }
    if (activeMacro_) {
        activeMacro_->append(std::move(command));
        return;
    }
    const int32_t id = command->typeId();
    if (!undoStack_.empty()) {
        UndoCommand& top = *undoStack_.back();
        if (top.typeId() >= 0 && top.typeId() == id && top.mergeWith(*command)) {
            SPDLOG_TRACE("[{}] merged into top typeId={} undoSize={}", "push", id, undoStack_.size());
            runFollowUp();
            return;
        }
    }
    undoStack_.push_back(std::move(command));
    SPDLOG_TRACE("[{}] pushed typeId={} undoSize={} activeMacro={}", "push", id, undoStack_.size(), false);
    trimToDepth();
    runFollowUp();
}

void CommandStack::pushNoMerge(std::unique_ptr<UndoCommand> command)
{
    if (!command) {
        return;
    }
    stamp(*command);
    if (!command->execute()) {
        return;
    }
    clearRedo();
    appendToUndo(std::move(command));
    runFollowUp();
}

std::unique_ptr<UndoCommand> CommandStack::absorbIntoTop(std::unique_ptr<UndoCommand> command)
{
    if (!command) {
        return nullptr;
    }
    if (activeMacro_ || undoStack_.empty()) {
        SPDLOG_TRACE(
            "[{}] declined: activeMacro={} undoEmpty={}", "absorbIntoTop", activeMacro_ != nullptr, undoStack_.empty());
        return command;
    }
    if (!command->execute()) {
        return nullptr;
    }
    if (!undoStack_.empty() && dynamic_cast<MacroCommand*>(undoStack_.back().get()) != nullptr) {
        SPDLOG_TRACE("[{}] appended to existing top macro", "absorbIntoTop");
    } else if (!undoStack_.empty()) {
        SPDLOG_TRACE("[{}] wrapped previous top into a new macro", "absorbIntoTop");
    }
    foldIntoTop(std::move(command));
    return nullptr;
}

void CommandStack::foldIntoTop(std::unique_ptr<UndoCommand> command)
{
    if (undoStack_.empty()) {
        // Only reachable when the command's own execute emptied the history; keep the edit
        // undoable as a step of its own rather than losing it.
        appendToUndo(std::move(command));
        return;
    }
    std::unique_ptr<UndoCommand>& top = undoStack_.back();
    if (auto* macro = dynamic_cast<MacroCommand*>(top.get())) {
        macro->append(std::move(command));
        return;
    }
    auto wrapper = std::make_unique<MacroCommand>(top->description());
    wrapper->setPlayheadUs(top->playheadUs());
    wrapper->append(std::move(top));
    wrapper->append(std::move(command));
    top = std::move(wrapper);
}

bool CommandStack::beginMacro(const std::string& description)
{
    if (activeMacro_) {
        SPDLOG_TRACE("[{}] rejected: macro already open desc='{}'", "beginMacro", description);
        return false;
    }
    SPDLOG_TRACE("[{}] open desc='{}'", "beginMacro", description);
    activeMacro_ = std::make_unique<MacroCommand>(description);
    stamp(*activeMacro_);
    preserveRedo_ = false;
    clearRedo();
    return true;
}

bool CommandStack::beginMacroPreservingRedo(const std::string& description)
{
    if (activeMacro_) {
        return false;
    }
    activeMacro_ = std::make_unique<MacroCommand>(description);
    stamp(*activeMacro_);
    preserveRedo_ = true;
    return true;
}

void CommandStack::endMacro()
{
    if (!activeMacro_) {
        SPDLOG_TRACE("[{}] bail: no active macro", "endMacro");
        return;
    }
    std::unique_ptr<MacroCommand> macro = std::move(activeMacro_);
    SPDLOG_TRACE("[{}] close empty={}", "endMacro", macro->isEmpty());
    const bool preserved = preserveRedo_;
    preserveRedo_ = false;
    if (macro->isEmpty()) {
        return;
    }
    if (preserved) {
        clearRedo();
        appendToUndo(std::move(macro));
        runFollowUp();
        return;
    }
    if (!undoStack_.empty() && undoStack_.back()->mergeWith(*macro)) {
        SPDLOG_TRACE("[{}] merged macro into top undoSize={}", "endMacro", undoStack_.size());
        macro.reset();
        runFollowUp();
        return;
    }
    appendToUndo(std::move(macro));
    runFollowUp();
}

void CommandStack::cancelMacro()
{
    if (!activeMacro_) {
        return;
    }
    std::unique_ptr<MacroCommand> macro = std::move(activeMacro_);
    preserveRedo_ = false;
    if (!macro->isEmpty()) {
        macro->undo();
    }
}

void CommandStack::markMacroMergeable()
{
    if (activeMacro_) {
        activeMacro_->setMergeable(true);
    }
}

void CommandStack::undo()
{
    SPDLOG_TRACE("[{}] enter activeMacro={} undoSize={}", "undo", activeMacro_ != nullptr, undoStack_.size());
    lastUndoPlayheadUs_ = -1;
    if (activeMacro_) {
        SPDLOG_TRACE("[{}] bail: macro still open", "undo");
        return;
    }
    if (undoStack_.empty()) {
        SPDLOG_TRACE("[{}] bail: undo stack empty", "undo");
        return;
    }
    // Taken off the list before it runs: its undo may push or clear on this stack.
    std::unique_ptr<UndoCommand> entry = std::move(undoStack_.back());
    undoStack_.pop_back();
    SPDLOG_TRACE("[{}] undoing typeId={}", "undo", entry->typeId());
    lastUndoPlayheadUs_ = entry->playheadUs();
    try {
        entry->undo();
    } catch (...) {
        redoStack_.push_back(std::move(entry));
        throw;
    }
    redoStack_.push_back(std::move(entry));
}

void CommandStack::redo()
{
    if (activeMacro_ || redoStack_.empty()) {
        return;
    }
    std::unique_ptr<UndoCommand> entry = std::move(redoStack_.back());
    redoStack_.pop_back();
    bool ok = false;
    try {
        ok = entry->redo();
    } catch (...) {
        redoStack_.push_back(std::move(entry));
        throw;
    }
    if (ok) {
        undoStack_.push_back(std::move(entry));
    } else {
        redoStack_.push_back(std::move(entry));
    }
}

void CommandStack::clear()
{
    auto undone = std::move(undoStack_);
    undoStack_.clear();
    undone.clear();
    clearRedo();
}

const UndoCommand* CommandStack::topCommand() const
{
    return undoStack_.empty() ? nullptr : undoStack_.back().get();
}

std::string CommandStack::undoText() const
{
    return undoStack_.empty() ? std::string() : undoStack_.back()->description();
}

std::string CommandStack::redoText() const
{
    return redoStack_.empty() ? std::string() : redoStack_.back()->description();
}

void CommandStack::runFollowUp()
{
    if (!followUpProvider || inFollowUp_ || activeMacro_ || undoStack_.empty()) {
        return;
    }
    // The guard also covers the fix's own execute, so a fix that pushes cannot ask for
    // another fix of itself.
    struct Guard {
        bool& flag;
        explicit Guard(bool& f)
            : flag(f)
        {
            flag = true;
        }
        ~Guard() { flag = false; }
    } guard(inFollowUp_);
    std::unique_ptr<UndoCommand> fix = followUpProvider();
    if (!fix || !fix->execute()) {
        return;
    }
    foldIntoTop(std::move(fix));
}

} // namespace kx
