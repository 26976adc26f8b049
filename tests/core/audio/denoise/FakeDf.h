#pragma once
// Access to the stand-in noise-removal library built beside the tests.
#include "core/audio/denoise/DfLibrary.h"

#include <QLibrary>

#include <memory>

namespace kx::test {

class FakeDf {
public:
    FakeDf()
        : m_library(QString::fromUtf8(KX_FAKE_DF_PATH))
    {
        m_library.load();
    }

    // Makes the stand-in the process-wide library and returns its table.
    std::shared_ptr<const kx::core::audio::denoise::DfApi> install()
    {
        return kx::core::audio::denoise::useDfLibraryFrom(KX_FAKE_DF_PATH);
    }

    void setGain(float gain) { call<void (*)(float)>("fake_df_set_gain")(gain); }
    void setDelayMs(int ms) { call<void (*)(int)>("fake_df_set_delay_ms")(ms); }
    float lastAtten() { return call<float (*)()>("fake_df_last_atten")(); }
    float lastBeta() { return call<float (*)()>("fake_df_last_beta")(); }
    int liveStates() { return call<int (*)()>("fake_df_live_states")(); }

private:
    template <class F> F call(const char* name) { return reinterpret_cast<F>(m_library.resolve(name)); }

    QLibrary m_library;
};

} // namespace kx::test
