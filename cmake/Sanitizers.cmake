if(PLENTH_SANITIZE AND PLENTH_SANITIZE_THREAD)
  message(FATAL_ERROR "PLENTH_SANITIZE and PLENTH_SANITIZE_THREAD cannot be combined")
endif()
if(PLENTH_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()
# ThreadSanitizer, for the multi-threaded tests (scripts/clang.sh tsan runs them).
if(PLENTH_SANITIZE_THREAD)
  set(_san -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()
# clang links a sanitizer's runtime into executables only, so a shared object
# built with one has undefined runtime symbols until a program loads it.
set(PLENTH_SANITIZER_RUNTIME_IN_EXECUTABLE OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (PLENTH_SANITIZE OR PLENTH_SANITIZE_THREAD))
  set(PLENTH_SANITIZER_RUNTIME_IN_EXECUTABLE ON)
  # A C program that loads the C++ driver needs the runtime's C++ part too
  # (__ubsan_vptr_type_cache and the like, over the C++ library), which clang
  # links for C++ programs only.
  add_link_options($<$<LINK_LANGUAGE:C>:-fsanitize-link-c++-runtime> $<$<LINK_LANGUAGE:C>:-lstdc++>)
endif()
# The AddressSanitizer runtime that a host program not built with it (python3,
# isql, a driver manager's tools) preloads before it loads a sanitized shared
# object: gcc's, or clang's shared one, which no shared object names.
if(PLENTH_SANITIZE)
  set(_asan_name libasan.so)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(_asan_name libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_asan_name}
                  OUTPUT_VARIABLE PLENTH_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
# Sanitized builds link about a hundred large test programs: packed relative relocations
# and compressed debug sections make each about 40% smaller, which keeps a build folder
# within a shared machine's disk and cuts the linker's writes.
if(PLENTH_SANITIZE OR PLENTH_SANITIZE_THREAD OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  include(CheckLinkerFlag)
  foreach(_flag -Wl,-z,pack-relative-relocs -Wl,--compress-debug-sections=zlib)
    # lld 14 passes the check but ignores the first with a warning; the test programs
    # link without PIE and so carry no relative relocations.
    if(PLENTH_HAVE_LLD AND _flag MATCHES "pack-relative-relocs")
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "PLENTH_LINK${_flag}" _var)
    check_linker_flag(CXX "${_flag}" ${_var})
    if(${_var})
      add_link_options(${_flag})
    endif()
  endforeach()
endif()
