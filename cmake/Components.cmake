# plenth_add_component(<target> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# One static library per component, position independent so the driver
# shared object can take it, built with the project's warnings.
function(plenth_add_component target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE plenth_warnings ${ARG_PRIVATE_DEPS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/Include ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY PLENTH_COMPONENTS ${target})
endfunction()
