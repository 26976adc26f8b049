#pragma once

#include "editor/UndoCommand.h"

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace kx {

// What a value command's `execute` reports to the stack.
enum class ExecuteReport {
    AlwaysTrue, // the step is recorded whatever the apply function says
    ApplyResult, // the apply function's result; true when there is no apply function
    ApplyResultOrFalse, // the apply function's result; false when there is no apply function
};

namespace detail {
// Numbers and enumerations travel to apply functions by value, records and texts by reference.
template <typename T> using ApplyArg = std::conditional_t<std::is_arithmetic_v<T> || std::is_enum_v<T>, T, const T&>;

template <bool Targeted, typename... Ts> struct ApplySignature {
    using type = std::function<bool(const std::string&, ApplyArg<Ts>...)>;
};
template <typename... Ts> struct ApplySignature<false, Ts...> {
    using type = std::function<bool(ApplyArg<Ts>...)>;
};
} // namespace detail

// The value-swap command: holds the uuid of its target (when `Targeted`), the old and the new
// value parts and an apply function from its creator. `execute` applies the new parts, `undo` the
// old ones; the command never touches the project itself and holds no pointer into it, so it
// stays valid when its target is deleted.
//
// `Derived` (a final class) tunes the family through static members:
//   kMerges          - a later command of the same class, merge class and target may fold in;
//   kAnswersCanMerge - `canMergeWith` gives the merge answer (used by mergeable macros);
//   acceptsMerge(newer) - the class's own condition beyond the common test.
// A merge keeps this command's old parts and takes the newer command's new parts.
template <typename Derived, ExecuteReport Report, bool Targeted, typename... Ts>
class ValueCommandBase : public UndoCommand {
public:
    using Values = std::tuple<Ts...>;
    using ApplyFn = typename detail::ApplySignature<Targeted, Ts...>::type;

    static constexpr bool kMerges = false;
    static constexpr bool kAnswersCanMerge = false;

    const std::string& targetUuid() const { return targetUuid_; }
    const Values& oldValues() const { return oldValues_; }
    const Values& newValues() const { return newValues_; }

    bool execute() override
    {
        if (!applyFn_) {
            return Report != ExecuteReport::ApplyResultOrFalse;
        }
        const bool ok = apply(newValues_);
        return Report == ExecuteReport::AlwaysTrue ? true : ok;
    }

    bool undo() override
    {
        if (!applyFn_) {
            return false;
        }
        return apply(oldValues_);
    }

    bool mergeWith(const UndoCommand& newer) override
    {
        if constexpr (Derived::kMerges) {
            const Derived* other = mergeCandidate(newer);
            if (other == nullptr) {
                return false;
            }
            newValues_ = other->newValues();
            return true;
        } else {
            (void)newer;
            return false;
        }
    }

    bool canMergeWith(const UndoCommand& newer) const override
    {
        if constexpr (Derived::kMerges && Derived::kAnswersCanMerge) {
            return mergeCandidate(newer) != nullptr;
        } else {
            (void)newer;
            return false;
        }
    }

    // Class condition beyond the common merge test; none by default.
    bool acceptsMerge(const Derived&) const { return true; }

protected:
    ValueCommandBase(
        std::string description, std::string targetUuid, Values oldValues, Values newValues, ApplyFn applyFn)
        : UndoCommand(std::move(description))
        , targetUuid_(std::move(targetUuid))
        , oldValues_(std::move(oldValues))
        , newValues_(std::move(newValues))
        , applyFn_(std::move(applyFn))
    {
    }

    // Common merge test: the exact same class, the same merge class and the same target, then the
    // class's own condition. Sharing a typeId alone is never enough.
    const Derived* mergeCandidate(const UndoCommand& newer) const
    {
        if (typeid(newer) != typeid(Derived) || newer.typeId() != typeId()) {
            return nullptr;
        }
        const auto& other = static_cast<const Derived&>(newer);
        if (other.targetUuid() != targetUuid_) {
            return nullptr;
        }
        if (!static_cast<const Derived&>(*this).acceptsMerge(other)) {
            return nullptr;
        }
        return &other;
    }

private:
    bool apply(const Values& values)
    {
        return std::apply(
            [this](const Ts&... parts) {
                if constexpr (Targeted) {
                    return applyFn_(targetUuid_, parts...);
                } else {
                    return applyFn_(parts...);
                }
            },
            values);
    }

    std::string targetUuid_;
    Values oldValues_;
    Values newValues_;
    ApplyFn applyFn_;
};

// A value command on one item named by its uuid; `execute` always reports success.
template <typename Derived, typename... Ts>
using ItemValueCommand = ValueCommandBase<Derived, ExecuteReport::AlwaysTrue, true, Ts...>;

} // namespace kx
