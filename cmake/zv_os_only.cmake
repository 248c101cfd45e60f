# platform/os and its tests alone, without the rest of the project's dependencies: the Windows
# cross build of scripts/test_windows.sh.
if(NOT WIN32)
  message(FATAL_ERROR "ZVBRIDGE_OS_ONLY is for the Windows build (cmake/mingw-w64-x86_64.cmake)")
endif()
find_package(Threads REQUIRED)
add_subdirectory(platform/os)
if(ZVBRIDGE_BUILD_TESTS)
  # GoogleTest from Debian's sources (the googletest package), built with this build's compiler.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  enable_testing()
  add_subdirectory(tests/os)
endif()
