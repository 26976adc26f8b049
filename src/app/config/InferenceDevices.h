#pragma once
// The inference devices offered by the debug options.
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace kx {

// One graphics adapter, in the system's enumeration order.
struct InferenceAdapter {
    QString description;
    bool software = false;
    bool descriptionReadable = true;
};

// {-1 "Auto (default)"}, {-2 "CPU only"}, then one {"id", "label"} map per listed adapter:
// software adapters and adapters without a readable description are skipped but still counted
// for "id" (the enumeration position); "label" is "GPU <running number from 1>: <description>".
// Without an enumeration (std::nullopt) only the two fixed entries.
QVariantList inferenceDeviceList(const std::optional<QList<InferenceAdapter>>& adapters);

} // namespace kx
