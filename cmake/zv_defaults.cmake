# One place for the compile options every target of the project shares.

# ThreadSanitizer cannot share a process with AddressSanitizer.
if(ZVBRIDGE_SANITIZE AND ZVBRIDGE_TSAN)
  message(FATAL_ERROR "ZVBRIDGE_SANITIZE and ZVBRIDGE_TSAN exclude each other: use one build folder for each")
endif()

# Warnings, and the sanitizers when ZVBRIDGE_SANITIZE or ZVBRIDGE_TSAN is on.
function(zv_apply_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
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
