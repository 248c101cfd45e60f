# One place for the compile options every target of the project shares.

# Warnings, and the sanitizers when ZVBRIDGE_SANITIZE is on.
function(zv_apply_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ZVBRIDGE_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A library of the project: sources listed by the folder, headers found from the folder itself.
function(zv_add_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  zv_apply_defaults(${target})
endfunction()
