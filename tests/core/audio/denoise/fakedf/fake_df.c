/* A stand-in for the noise-removal network's C library, for tests: five df_* functions with a known
 * behaviour (blocks of 240 samples, output = input x gain) plus a few probes. */
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define FAKE_DF_EXPORT __declspec(dllexport)
#else
#include <time.h>
#define FAKE_DF_EXPORT __attribute__((visibility("default")))
#endif

typedef struct DFState {
    float attenLimDb;
    float postFilterBeta;
} DFState;

static float g_gain = 0.5f;
static float g_lastAtten = -1.0f;
static float g_lastBeta = -1.0f;
static int g_delayMs = 0;
static int g_liveStates = 0;
static long g_frames = 0;

FAKE_DF_EXPORT DFState* df_create(const char* path, float attenLimDb, const char* logLevel)
{
    (void)logLevel;
    if (!path || strstr(path, "reject") != NULL)
        return NULL;
    DFState* state = (DFState*)calloc(1, sizeof(DFState));
    state->attenLimDb = attenLimDb;
    g_lastAtten = attenLimDb;
    ++g_liveStates;
    return state;
}

FAKE_DF_EXPORT size_t df_get_frame_length(DFState* state)
{
    (void)state;
    return 240;
}

FAKE_DF_EXPORT float df_process_frame(DFState* state, float* input, float* output)
{
    (void)state;
    if (g_delayMs > 0) {
#ifdef _WIN32
        Sleep((DWORD)g_delayMs);
#else
        struct timespec ts = { g_delayMs / 1000, (long)(g_delayMs % 1000) * 1000000L };
        nanosleep(&ts, NULL);
#endif
    }
    for (int i = 0; i < 240; ++i)
        output[i] = input[i] * g_gain;
    ++g_frames;
    return 0.0f;
}

FAKE_DF_EXPORT void df_set_post_filter_beta(DFState* state, float beta)
{
    state->postFilterBeta = beta;
    g_lastBeta = beta;
}

FAKE_DF_EXPORT void df_free(DFState* state)
{
    --g_liveStates;
    free(state);
}

FAKE_DF_EXPORT void fake_df_set_gain(float gain)
{
    g_gain = gain;
}
FAKE_DF_EXPORT void fake_df_set_delay_ms(int ms)
{
    g_delayMs = ms;
}
FAKE_DF_EXPORT float fake_df_last_atten(void)
{
    return g_lastAtten;
}
FAKE_DF_EXPORT float fake_df_last_beta(void)
{
    return g_lastBeta;
}
FAKE_DF_EXPORT int fake_df_live_states(void)
{
    return g_liveStates;
}
FAKE_DF_EXPORT long fake_df_frames(void)
{
    return g_frames;
}
