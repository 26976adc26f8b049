#pragma once

#include "editor/UndoCommand.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::test {

// What the probes did, in order ("exec A", "undo A", "redo A").
using Journal = std::vector<std::string>;

// A command that records its calls and can be told to fail or throw.
class ProbeCommand : public UndoCommand {
public:
    ProbeCommand(Journal& journal, std::string name, int32_t typeId = -1)
        : UndoCommand(name)
        , journal_(journal)
        , name_(std::move(name))
        , typeId_(typeId)
    {
    }

    bool executeResult = true;
    bool redoResult = true;
    bool throwOnExecute = false;
    bool throwOnUndo = false;

    bool execute() override
    {
        journal_.push_back("exec " + name_);
        if (throwOnExecute) {
            throw std::runtime_error("boom " + name_);
        }
        return executeResult;
    }
    bool undo() override
    {
        journal_.push_back("undo " + name_);
        if (throwOnUndo) {
            throw std::runtime_error("undo boom " + name_);
        }
        return true;
    }
    bool redo() override
    {
        journal_.push_back("redo " + name_);
        return redoResult;
    }
    int32_t typeId() const override { return typeId_; }

private:
    Journal& journal_;
    std::string name_;
    int32_t typeId_;
};

inline std::unique_ptr<ProbeCommand> probe(Journal& journal, const std::string& name, int32_t typeId = -1)
{
    return std::make_unique<ProbeCommand>(journal, name, typeId);
}

} // namespace kx::test
