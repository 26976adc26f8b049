# One warning level for all of our own code. Third-party headers come in as SYSTEM.
add_library(kx_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(kx_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
endif()
