# The import tests compute the expected content names with the hash library itself.
set(KX_TEST_LINKS PkgConfig::XXHASH)
