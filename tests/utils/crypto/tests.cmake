# The tests build cipher texts with bad padding through OpenSSL directly.
set(KX_TEST_LINKS OpenSSL::Crypto)
