#include "app/config/InferenceDevices.h"

#include <QVariantMap>

namespace kx {

namespace {

QVariantMap device(int id, const QString& label)
{
    return QVariantMap { { QStringLiteral("id"), id }, { QStringLiteral("label"), label } };
}

} // namespace

QVariantList inferenceDeviceList(const std::optional<QList<InferenceAdapter>>& adapters)
{
    QVariantList list { device(-1, QStringLiteral("Auto (default)")), device(-2, QStringLiteral("CPU only")) };
    if (!adapters)
        return list;
    int listed = 0;
    for (qsizetype index = 0; index < adapters->size(); ++index) {
        const InferenceAdapter& adapter = adapters->at(index);
        if (adapter.software || !adapter.descriptionReadable)
            continue;
        ++listed;
        list.append(device(static_cast<int>(index), QStringLiteral("GPU %1: %2").arg(listed).arg(adapter.description)));
    }
    return list;
}

} // namespace kx
