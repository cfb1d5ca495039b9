cmake_minimum_required(VERSION 3.25)

# Fails when a source includes a module above its own (docs/architecture.md).
# Run as: cmake -DSOURCES=<source root>/Sources -P ModuleLayering.cmake
#
# Each folder, most specific first, with the module folders its sources may
# include. Includes of anything else (Qt, the standard library, a file beside
# the includer) are not the modules' business and pass.
set(kelvo_layers
    "Platform/Core|Platform/Core"
    "Platform/Script|Platform/Core,Platform/Script"
    "Platform|Platform"
    "MarkdownEngine/Parser|Platform/Core,MarkdownEngine/Parser"
    "MarkdownEngine|Platform,MarkdownEngine"
    "Highlighter|Platform,Highlighter"
    "KelvoMath|Platform,KelvoMath"
    "Render/Protocol|Render/Protocol"
    "Render|Platform/Core,KelvoPrint/Picture,Render"
    "KelvoPrint/Picture|KelvoPrint/Picture"
    "KelvoPrint|Platform,KelvoPrint"
    "Editor|Platform,MarkdownEngine,Highlighter,KelvoMath,Render/Protocol,Editor"
    "Kelvo|Platform,MarkdownEngine,Highlighter,KelvoMath,Render/Protocol,KelvoPrint,Editor,Kelvo")
set(kelvo_modules Platform MarkdownEngine Highlighter KelvoMath Render KelvoPrint Editor Kelvo)

if(NOT SOURCES OR NOT IS_DIRECTORY "${SOURCES}")
  message(FATAL_ERROR "SOURCES must name the Sources folder (given: '${SOURCES}')")
endif()

# Whether `path` is `folder` or lies under it.
function(kelvo_is_under path folder result)
  string(LENGTH "${folder}/" length)
  string(SUBSTRING "${path}/" 0 ${length} head)
  if(head STREQUAL "${folder}/")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE kelvo_sources RELATIVE "${SOURCES}" "${SOURCES}/*.h" "${SOURCES}/*.cpp")
list(SORT kelvo_sources)
set(kelvo_faults "")
set(kelvo_checked 0)
foreach(source IN LISTS kelvo_sources)
  set(allowed "")
  foreach(layer IN LISTS kelvo_layers)
    string(REPLACE "|" ";" parts "${layer}")
    list(GET parts 0 folder)
    kelvo_is_under("${source}" "${folder}" inside)
    if(inside)
      list(GET parts 1 allowed)
      string(REPLACE "," ";" allowed "${allowed}")
      break()
    endif()
  endforeach()
  if(NOT allowed)
    string(APPEND kelvo_faults "\n  ${source}: in no module of the table")
    continue()
  endif()
  math(EXPR kelvo_checked "${kelvo_checked} + 1")
  file(STRINGS "${SOURCES}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" included "${line}")
    string(REGEX REPLACE "/.*$" "" top "${included}")
    if(NOT top IN_LIST kelvo_modules)
      continue()
    endif()
    set(permitted FALSE)
    foreach(folder IN LISTS allowed)
      kelvo_is_under("${included}" "${folder}" inside)
      if(inside)
        set(permitted TRUE)
        break()
      endif()
    endforeach()
    if(NOT permitted)
      string(APPEND kelvo_faults "\n  ${source} includes ${included}")
    endif()
  endforeach()
endforeach()

if(kelvo_checked EQUAL 0)
  message(FATAL_ERROR "no sources under ${SOURCES}")
endif()
if(kelvo_faults)
  message(FATAL_ERROR "includes across the module layering:${kelvo_faults}")
endif()
message(STATUS "${kelvo_checked} sources keep to the module layering")
