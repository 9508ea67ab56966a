# plenth_add_component(<target> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...]
#                      [UNITY_GROUPS <glob-dir> ...])
# One static library per component, position independent so the driver
# shared object can take it, built with the project's warnings.
# UNITY_GROUPS names folders (relative to the caller) whose sources are
# generated-family members: each folder compiles as a few large units
# (plenth_unity_batches) instead of one unit per class.
function(plenth_add_component target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS;UNITY_GROUPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  if(ARG_UNITY_GROUPS)
    plenth_unity_groups(${target} ${ARG_UNITY_GROUPS})
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE plenth_warnings ${ARG_PRIVATE_DEPS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/Include ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY PLENTH_COMPONENTS ${target})
endfunction()

# plenth_unity_groups(<target> <dir> ...)
# Sources of <target> under each <dir> are built as unity batches of
# PLENTH_UNITY_BATCH files, one group per folder, so a family of thousands of
# small generated classes costs a few compiler starts and header parses.
# Family sources must keep their file-local names unique across the folder.
set(PLENTH_UNITY_BATCH 24 CACHE STRING "Source files per unity unit of a generated family")
function(plenth_unity_groups target)
  get_target_property(_srcs ${target} SOURCES)
  set(_any OFF)
  foreach(dir IN LISTS ARGN)
    get_filename_component(_abs "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    string(MAKE_C_IDENTIFIER "${dir}" _group)
    set(_n 0)
    foreach(src IN LISTS _srcs)
      get_filename_component(_s "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      string(FIND "${_s}" "${_abs}/" _at)
      if(_at EQUAL 0 AND _s MATCHES "\\.(cpp|cc|c)$")
        math(EXPR _batch "${_n} / ${PLENTH_UNITY_BATCH}")
        set_source_files_properties("${_s}" TARGET_DIRECTORY ${target}
                                    PROPERTIES UNITY_GROUP "${_group}_${_batch}")
        math(EXPR _n "${_n} + 1")
        set(_any ON)
      endif()
    endforeach()
  endforeach()
  if(_any)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
endfunction()
