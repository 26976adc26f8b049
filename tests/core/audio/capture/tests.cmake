# Microphone capture and voice-over recording through SDL's dummy, disk and alsa drivers.
set(KX_TEST_LABELS audio)
set(KX_TEST_TIMEOUT 180)
