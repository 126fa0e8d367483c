# add_gauge_module(NAME SOURCES... RESOURCES script.rc GAUGE "gauge name"
#                  WIDTH mm [VARIABLES id...] [INCLUDES dir...] [TEST script])
# Builds one gauge plug-in: natively a shared library NAME.so for the bench
# host, which reads the bitmaps from resources/ itself; for Windows a DLL
# NAME.gau with the resource script's bitmaps compiled in. Either lands in the
# build's gauges/ folder, sees only the framework headers and the platform
# layer, and exports Linkage and ImportTable and nothing else.
#
# The calls in gauges/CMakeLists.txt are the one list of the gauge modules.
# Each also says what the module's gauge header holds (its name, blanks
# included, and default width) and which host variables it reads; the checks
# of the built modules hold them to that. write_gauge_list() hands the list to
# the tests, the Windows checks, the 32-bit comparisons and packaging as
# gauges.json in the build folder. The 32-bit host's build only records the
# list: it builds no plug-in. TEST names the module's own test script, which
# the native build runs through the bench host as the CTest test gauge.NAME
# (tests/gauge_script.py checks its "# expect" lines).
if(WIN32)
  enable_language(RC)
endif()

function(add_gauge_module name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "RESOURCES;GAUGE;WIDTH;TEST" "INCLUDES;VARIABLES")
  if(NOT ARG_RESOURCES)
    message(FATAL_ERROR "add_gauge_module(${name}): no RESOURCES script given")
  endif()
  if(NOT DEFINED ARG_GAUGE OR NOT ARG_WIDTH MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "add_gauge_module(${name}): needs GAUGE \"name\" and WIDTH in whole millimetres")
  endif()
  record_gauge_module(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_RESOURCES} "${ARG_GAUGE}" ${ARG_WIDTH} "${ARG_VARIABLES}")
  if(ARG_TEST)
    set_property(GLOBAL APPEND PROPERTY GLIDEPANEL_GAUGE_TESTS ${name} ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_TEST})
  endif()
  if(GLIDEPANEL_HOST32)
    return()
  endif()
  if(WIN32)
    gauge_resource_bitmaps(${CMAKE_CURRENT_SOURCE_DIR}/${ARG_RESOURCES} bitmaps)
    add_library(${name} MODULE ${ARG_UNPARSED_ARGUMENTS} ${ARG_RESOURCES})
    set_source_files_properties(${ARG_RESOURCES} PROPERTIES OBJECT_DEPENDS "${bitmaps}")
  else()
    add_library(${name} MODULE ${ARG_UNPARSED_ARGUMENTS})
  endif()
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${name} PRIVATE gauge_framework gauge_platform)
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${GLIDEPANEL_GAUGE_DIR} PREFIX "")
  if(WIN32)
    # The simulator loads the module into its own process: the C and C++
    # runtimes are linked in, so that it needs no DLL but the system's. Only
    # the two records marked for export leave the module; it is shipped
    # without symbols.
    set_target_properties(${name} PROPERTIES SUFFIX ".gau")
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--exclude-all-symbols -s)
  else()
    set_target_properties(${name} PROPERTIES
      SUFFIX ".so"
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON
      LINK_DEPENDS ${CMAKE_SOURCE_DIR}/framework/exports.map)
    # -fno-gnu-unique lets the host unload a module and load it afresh (GCC
    # only: clang makes no unique symbols).
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
    target_link_options(${name} PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/framework/exports.map)
    # Sanitized modules leave the sanitizers' symbols to the host program.
    if(NOT GLIDEPANEL_SANITIZE AND NOT GLIDEPANEL_FUZZ)
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
endfunction()

# record_gauge_module(NAME SCRIPT GAUGE WIDTH VARIABLES): one entry of the list,
# kept as a JSON object until write_gauge_list() writes them all.
function(record_gauge_module name script gauge width variables)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "add_gauge_module(${name}): a module name is a plain identifier")
  endif()
  get_property(known GLOBAL PROPERTY GLIDEPANEL_GAUGE_MODULES)
  if(name IN_LIST known)
    message(FATAL_ERROR "add_gauge_module(${name}): the module is already in the list")
  endif()
  string(REPLACE "\\" "\\\\" gauge_json "${gauge}")
  string(REPLACE "\"" "\\\"" gauge_json "${gauge_json}")
  list(JOIN variables ", " variables_json)
  set_property(GLOBAL APPEND PROPERTY GLIDEPANEL_GAUGE_MODULES ${name})
  set_property(GLOBAL APPEND PROPERTY GLIDEPANEL_GAUGE_ENTRIES
    "{\"module\": \"${name}\", \"gauge\": \"${gauge_json}\", \"width_mm\": ${width}, \"variables\": [${variables_json}], \"resources\": \"${script}\"}")
  set_property(GLOBAL APPEND PROPERTY GLIDEPANEL_GAUGE_CPP_ENTRIES
    "GaugeListing{\"${name}\", \"${gauge_json}\", ${width}, {${variables_json}}}")
endfunction()

# write_gauge_list(): BUILD/gauges.json, the list of the gauge modules in the
# order gauges/CMakeLists.txt gives them, and the same names for the C++ tests
# as BUILD/generated/gauge_list.h. Either is rewritten only when it changes.
function(write_gauge_list)
  get_property(entries GLOBAL PROPERTY GLIDEPANEL_GAUGE_ENTRIES)
  list(JOIN entries ",\n  " body)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/gauges.json CONTENT "[\n  ${body}\n]\n" @ONLY)
  get_property(modules GLOBAL PROPERTY GLIDEPANEL_GAUGE_MODULES)
  list(LENGTH modules count)
  list(JOIN modules "\", \"" names)
  get_property(cpp_entries GLOBAL PROPERTY GLIDEPANEL_GAUGE_CPP_ENTRIES)
  list(JOIN cpp_entries ",\n    " listings)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/gauge_list.h CONTENT
"// The gauge modules, as gauges/CMakeLists.txt lists them (written by the build).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace glidepanel {

inline constexpr std::array<std::string_view, ${count}> kGaugeModules{\"${names}\"};

// What the list says of each module: its gauge header's name and default
// width, and the host variables it reads.
struct GaugeListing {
  std::string_view module;
  std::string_view gauge;
  int width_mm;
  std::vector<std::uint32_t> variables;
};

inline const std::vector<GaugeListing> kGaugeListings{
    ${listings}};

}  // namespace glidepanel
" @ONLY)
endfunction()

# gauge_resource_bitmaps(SCRIPT OUT): the bitmap files the resource script
# names, resolved against its folder as windres resolves them, so that a
# repainted picture rebuilds its module. A file that is not there stops the
# configuration with the script's line.
function(gauge_resource_bitmaps script out)
  cmake_path(GET script PARENT_PATH folder)
  file(STRINGS ${script} lines)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  set(bitmaps "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*[0-9A-Fa-fx]+[ \t]+BITMAP[ \t]+\"([^\"]+)\"")
      cmake_path(ABSOLUTE_PATH CMAKE_MATCH_1 BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE bitmap)
      if(NOT EXISTS ${bitmap})
        message(FATAL_ERROR "${script}:${number}: bitmap ${bitmap} does not exist")
      endif()
      list(APPEND bitmaps ${bitmap})
    endif()
  endforeach()
  set(${out} ${bitmaps} PARENT_SCOPE)
endfunction()
