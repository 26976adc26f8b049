#include "project/storage/Uuid.h"

#include <mutex>
#include <random>

namespace kx {

std::string generateUuidV4()
{
    // One generator for the process, seeded once from the system's random device. Draws are
    // serialised so that page ids made on different threads never race on the generator state.
    static std::mutex mutex;
    static std::mt19937 generator { std::random_device {}() };
    static constexpr char kHex[] = "0123456789ABCDEF";

    std::string id = "00000000-0000-0000-0000-000000000000";
    std::lock_guard lock(mutex);
    for (char& c : id) {
        if (c != '-')
            c = kHex[generator() >> 28];
    }
    id[14] = '4';
    id[19] = kHex[8 + (generator() >> 30)];
    return id;
}

} // namespace kx
