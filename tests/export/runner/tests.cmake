# The export runner with stand-in exports: threads, signals, retry, the output file's protection.
set(KX_TEST_LABELS unit)
