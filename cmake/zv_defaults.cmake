# One place for the compile options every target of the project shares.

# ThreadSanitizer cannot share a process with AddressSanitizer.
if(ZVBRIDGE_SANITIZE AND ZVBRIDGE_TSAN)
  message(FATAL_ERROR "ZVBRIDGE_SANITIZE and ZVBRIDGE_TSAN exclude each other: use one build folder for each")
endif()

# The host API version of the build (host_version.h). A target may set its own property
# ZV_HOST_VERSION: the tests build the node-material code for a second version that way.
set(zv_host_versions 23 24 2023 2025 2026)
if(NOT ZVBRIDGE_HOST_VERSION IN_LIST zv_host_versions)
  message(FATAL_ERROR "ZVBRIDGE_HOST_VERSION is one of ${zv_host_versions}, not '${ZVBRIDGE_HOST_VERSION}'")
endif()

# Warnings, the host version, and the sanitizers when ZVBRIDGE_SANITIZE or ZVBRIDGE_TSAN is on.
function(zv_apply_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12's optimiser reports impossible overlaps inside std::string concatenation (-Wrestrict,
  # a known false positive of that release); the warning stays on for other compilers.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  set(own_version "$<TARGET_PROPERTY:${target},ZV_HOST_VERSION>")
  target_compile_definitions(${target} PRIVATE
    "ZV_HOST_VERSION=$<IF:$<BOOL:${own_version}>,${own_version},${ZVBRIDGE_HOST_VERSION}>")
  if(ZVBRIDGE_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(ZVBRIDGE_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# A library of the project: sources listed by the folder, headers found from the folder itself.
function(zv_add_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  zv_apply_defaults(${target})
endfunction()
