#pragma once

#include "editor/UndoCommand.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kx {

// Trim of one timeline item as three timing values (for a music item `startTimeUs`, `beginUs`,
// `sliceDurationUs`; other creators choose their own triple). The one closure receives the triple
// and a flag that is true when applying and false when reverting.
class TrimSliceCommand final : public UndoCommand {
public:
    static constexpr int32_t kTypeId = 1003;
    using ApplyFn = std::function<bool(int64_t, int64_t, int64_t, bool)>;

    TrimSliceCommand(std::string targetUuid, int64_t oldValue1, int64_t oldValue2, int64_t oldValue3, int64_t newValue1,
        int64_t newValue2, int64_t newValue3, ApplyFn applyFn);

    bool execute() override;
    // Reverts only after a successful execute.
    bool undo() override;
    int32_t typeId() const override { return kTypeId; }

    const std::string& targetUuid() const { return targetUuid_; }
    bool isApplied() const { return applied_; }

private:
    std::string targetUuid_;
    int64_t old_[3];
    int64_t new_[3];
    ApplyFn applyFn_;
    bool applied_ = false;
};

} // namespace kx
