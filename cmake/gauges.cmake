# add_gauge_module(NAME SOURCES... [INCLUDES dir...])
# Builds one gauge plug-in as a shared library NAME.so in the build's gauges/
# folder. It sees only the framework headers and the platform layer, and it
# exports Linkage and ImportTable and nothing else.
function(add_gauge_module name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "INCLUDES")
  add_library(${name} MODULE ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${name} PRIVATE gauge_framework gauge_platform)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${GLIDEPANEL_GAUGE_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${CMAKE_SOURCE_DIR}/framework/exports.map)
  # -fno-gnu-unique lets the host unload a module and load it afresh.
  target_compile_options(${name} PRIVATE -fno-gnu-unique)
  target_link_options(${name} PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/framework/exports.map)
  if(NOT GLIDEPANEL_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY GLIDEPANEL_GAUGE_MODULES ${name})
endfunction()
