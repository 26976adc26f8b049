# Build-time defaults of the secret settings (utils/crypto/Secrets.h). Each can be changed with
# -D<NAME>=... at configure time and replaced at run time by an environment variable of the same
# name. An empty value builds the program without that feature (the feature reports it is off).
# The values reach only BuiltInSecrets.cpp, as lists of byte values.
set(KX_PACKAGE_PASSPHRASE "Gd2Ns-rTwXuo-PeB5Hc-LsQrZa-c9Ynkw-qbt71m-v68e2p-MdUWOr-n4JHS-j"
    CACHE STRING "ZipCrypto passphrase of project packages (.kx)")
set(KX_PROJECT_CONFIG_AES_KEY "Qm7rTx2LpW9cVb4N" CACHE STRING "AES-128 key (16 ASCII characters) of .projectConfig")
set(KX_PROJECT_CONFIG_AES_IV "h3KdZ8vNq1RtYe6M" CACHE STRING "CBC IV (16 ASCII characters) of .projectConfig")
set(KX_CUBE_PWD "" CACHE STRING "Passphrase of .kxcube filter archives (empty: .kxcube import disabled)")
set(KX_AIKIT_ZIP_PASSPHRASE "" CACHE STRING "Passphrase of the AI kit zip (empty: no AI kit)")
set(KX_ELEMENTS_ASSET_SECRET "kx-elements-asset-key-v1" CACHE STRING "Master secret of the elements asset keys")
mark_as_advanced(KX_PACKAGE_PASSPHRASE KX_PROJECT_CONFIG_AES_KEY KX_PROJECT_CONFIG_AES_IV KX_CUBE_PWD
                 KX_AIKIT_ZIP_PASSPHRASE KX_ELEMENTS_ASSET_SECRET)

set(_kx_secret_source ${CMAKE_CURRENT_LIST_DIR}/BuiltInSecrets.cpp)
foreach(_kx_secret KX_PACKAGE_PASSPHRASE KX_PROJECT_CONFIG_AES_KEY KX_PROJECT_CONFIG_AES_IV KX_CUBE_PWD
                   KX_AIKIT_ZIP_PASSPHRASE KX_ELEMENTS_ASSET_SECRET)
  string(HEX "${${_kx_secret}}" _kx_hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _kx_bytes "${_kx_hex}")
  set_property(SOURCE ${_kx_secret_source} APPEND PROPERTY COMPILE_DEFINITIONS "${_kx_secret}_BYTES=${_kx_bytes}")
endforeach()
