# How the modules are built. The test build turns on shared libraries (each of
# its many test programs then links in seconds instead of copying the modules
# into itself) and unity batches (one compiler run per batch of a folder's
# sources parses the shared headers and instantiates the shared templates once).
option(KELVO_SHARED_LIBS "Build the modules as shared libraries" OFF)
option(KELVO_UNITY_BUILD "Compile each folder's sources in unity batches" OFF)
set(KELVO_UNITY_BATCH_SIZE 12 CACHE STRING "Sources in one unity batch")
# A static build links the modules into each program: with each function and
# datum in a section of its own the link leaves out what nothing reaches, and
# places kelvo's functions in the order Sources/CMakeLists.txt gives it.
if(NOT KELVO_SHARED_LIBS)
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
endif()
# A module's Qt meta-object step needs no other module built first: no module
# generates headers for another. Without this every module waits for the whole
# chain below it before its first source compiles.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

# kelvo_add_library(<target> DIRS <dir>... [EXCLUDE <dir>...] QT <component>... DEPS <target>...)
#
# Collects every .cpp/.h under the given folders (relative to the source
# root), so a new file needs no CMake edit. EXCLUDE drops sub-folders or
# files that another target owns. Folders with no sources yet add no target.
function(kelvo_add_library target)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;QT;DEPS;PCH" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  foreach(dir IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${dir}(/|$)")
  endforeach()
  if(NOT sources)
    return()
  endif()
  if(KELVO_SHARED_LIBS)
    add_library(${target} SHARED ${sources})
  else()
    add_library(${target} STATIC ${sources})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/Sources)
  foreach(component IN LISTS ARG_QT)
    target_link_libraries(${target} PUBLIC Qt6::${component})
  endforeach()
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  kelvo_precompile_qt(${target} ${ARG_QT})
  kelvo_unity_batches(${target} ${sources})
endfunction()

# Modules of the program's own (libraries a launch does not need, loaded on
# first use) live in lib/kelvo beside bin/, in the build tree and after install.
set(KELVO_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/kelvo)

# kelvo_add_module(<target> SOURCES <file>... LIBRARIES <target>...)
#
# The sources (relative to the source root) as such a module; the loader is
# Platform::ProgramModule.
function(kelvo_add_module target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  add_library(${target} MODULE ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Sources)
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
  # A symbol it would look for in the program is a link error here, not a
  # failure at first use.
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/kelvo AUTOMOC OFF)
  install(TARGETS ${target} LIBRARY DESTINATION ${KELVO_MODULE_INSTALL_DIR})
endfunction()

# Unity batches filled with whole folders in order: a folder joins the batch
# before it while the two fit in one batch, and a folder larger than a batch is
# cut into batches of its own. Every batch is one compiler run that reads the
# precompiled header and instantiates the shared templates, so few full batches
# cost less than many small ones; a file added to a folder reshuffles only the
# batches from its folder on. A source known not to share a batch (file-local
# names that clash with a neighbour's) is marked SKIP_UNITY_BUILD_INCLUSION
# where its target is defined; a clash nobody has marked yet costs time, not
# the build (cmake/unity-compile.sh).
function(kelvo_unity_batches target)
  if(NOT KELVO_UNITY_BUILD)
    return()
  endif()
  set(cpp_sources ${ARGN})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  list(SORT cpp_sources)
  foreach(source IN LISTS cpp_sources)
    get_filename_component(dir ${source} DIRECTORY)
    string(MD5 key "${dir}")
    if(NOT DEFINED in_folder_${key})
      set(in_folder_${key} 0)
    endif()
    math(EXPR in_folder_${key} "${in_folder_${key}} + 1")
  endforeach()
  set(previous_dir "")
  set(count 0)
  set(batch 0)
  foreach(source IN LISTS cpp_sources)
    get_filename_component(dir ${source} DIRECTORY)
    if(NOT dir STREQUAL previous_dir)
      string(MD5 key "${dir}")
      math(EXPR filled "${count} + ${in_folder_${key}}")
      if(batch EQUAL 0 OR (count GREATER 0 AND filled GREATER KELVO_UNITY_BATCH_SIZE))
        math(EXPR batch "${batch} + 1")
        set(count 0)
      endif()
      set(previous_dir ${dir})
    endif()
    if(count EQUAL KELVO_UNITY_BATCH_SIZE)
      math(EXPR batch "${batch} + 1")
      set(count 0)
    endif()
    math(EXPR count "${count} + 1")
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${batch})
  endforeach()
  get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
  if(NOT launcher)
    set(launcher "")
  endif()
  # A batch includes its sources, so g++ takes each for a header and warns of
  # every class built on a file-local type; nothing else includes them, so the
  # warning is noise here (a build without batches still reports real headers).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP
      CXX_COMPILER_LAUNCHER "bash;${PROJECT_SOURCE_DIR}/cmake/unity-compile.sh;${launcher}")
endfunction()

# Precompiled Qt headers for the components a target links. Building one costs
# as much as several sources, so the modules that want the same headers share
# one, built by a target of its own: a module's header would not serve the
# others (its <target>_EXPORTS definition is part of it), and g++ rejects a
# header built with a definition the user lacks (-Winvalid-pch with -Werror
# fails the build then, rather than parsing the headers again unnoticed).
function(kelvo_precompile_qt target)
  set(headers <memory> <optional> <variant> <vector> <expected> <QtCore/QString> <QtCore/QStringView>
              <QtCore/QList> <QtCore/QHash> <QtCore/QObject>)
  set(components Core)
  if("Gui" IN_LIST ARGN)
    list(APPEND headers <QtGui/QFont> <QtGui/QColor> <QtGui/QPainter>)
    list(APPEND components Gui)
  endif()
  if("Widgets" IN_LIST ARGN)
    list(APPEND headers <QtWidgets/QWidget>)
    list(APPEND components Widgets)
  endif()
  list(JOIN components "" kind)
  set(holder KelvoPrecompiled${kind})
  if(NOT TARGET ${holder})
    set(source ${CMAKE_BINARY_DIR}/KelvoPrecompiled.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the modules' shared precompiled headers (cmake/KelvoModule.cmake).\n")
    add_library(${holder} OBJECT ${source})
    list(TRANSFORM components PREPEND Qt6::)
    target_link_libraries(${holder} PRIVATE ${components})
    set_target_properties(${holder} PROPERTIES AUTOMOC OFF POSITION_INDEPENDENT_CODE ON)
    target_precompile_headers(${holder} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${holder})
endfunction()

# moc reads each header it scans with every header that header includes, to
# see the macros; through the compiler's own folders (the C++ and C libraries)
# that is most of its time, and nothing there bears on what it generates. This
# wrapper hands moc the target's folders less the compiler's.
set(kelvo_moc_skipped_folders)
foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
  string(APPEND kelvo_moc_skipped_folders " \"${dir}\"")
endforeach()
get_target_property(kelvo_moc_program Qt6::moc IMPORTED_LOCATION)
if(NOT kelvo_moc_program)
  get_target_property(kelvo_moc_program Qt6::moc LOCATION)
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/moc-without-compiler-folders.sh @ONLY CONTENT [=[#!/usr/bin/env bash
# Generated by cmake/KelvoModule.cmake: moc without the compiler's own include folders.
skipped=(@kelvo_moc_skipped_folders@ )
args=()
for arg in "$@"; do
  keep=1
  for dir in "${skipped[@]}"; do
    if [[ "$arg" == "-I$dir" ]]; then keep=0; break; fi
  done
  ((keep)) && args+=("$arg")
done
exec "@kelvo_moc_program@" "${args[@]}"
]=])
file(CHMOD ${CMAKE_BINARY_DIR}/moc-without-compiler-folders.sh
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# kelvo_finish_targets(<dir>): for every target under <dir> with AUTOMOC, moc
# through the wrapper above, and the file that gathers its moc output compiled
# without the precompiled header: for most targets it is empty (loading the
# header would be all its cost), and where it is full it costs the same either
# way. Called once, at the end of the top-level CMakeLists.txt.
function(kelvo_finish_targets dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${CMAKE_BINARY_DIR}/moc-without-compiler-folders.sh)
      get_target_property(binary_dir ${target} BINARY_DIR)
      set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    kelvo_finish_targets(${subdirectory})
  endforeach()
endfunction()

# Seconds for listing a test program's tests and for one test; the sanitizer
# build, several times slower, raises them.
set(KELVO_TEST_DISCOVERY_TIMEOUT 60 CACHE STRING "Seconds to list one test program's tests")
set(KELVO_TEST_TIMEOUT 300 CACHE STRING "Seconds for one test")

# kelvo_add_tests(<dir> <target> DEPS <target>... [GUI] [LABELS <label>...] [EXCLUDE <dir>...])
#
# One test executable for a folder of tests under Tests/. GUI picks the test
# main that makes a QApplication (offscreen); otherwise a QCoreApplication.
# EXCLUDE leaves out a sub-folder that has an executable of its own. Every
# test carries the folder as a CTest label, plus LABELS.
function(kelvo_add_tests dir target)
  cmake_parse_arguments(ARG "GUI" "" "DEPS;LABELS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/Tests/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/Tests/${dir}/*.h)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/Tests/${excluded}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  # One precompiled header per test main, built once and read by every test program.
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE KelvoTestMainGui)
    target_precompile_headers(${target} REUSE_FROM KelvoTestMainGui)
  else()
    target_link_libraries(${target} PRIVATE KelvoTestMainCore)
    target_precompile_headers(${target} REUSE_FROM KelvoTestMainCore)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
  target_compile_definitions(${target} PRIVATE
      KELVO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/Tests/${dir}/Fixtures"
      KELVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(${target} kelvo_resources)
  kelvo_unity_batches(${target} ${sources})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${KELVO_TEST_DISCOVERY_TIMEOUT}
                       PROPERTIES TIMEOUT ${KELVO_TEST_TIMEOUT})
  # The labels are a list, and gtest_discover_tests splits a list-valued
  # property into separate arguments (the second label would become a property
  # name and swallow TIMEOUT): set them once the tests are discovered, from the
  # list of names the discovery leaves in <target>_TESTS.
  set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(CONFIGURE OUTPUT ${labels_script} CONTENT [=[
foreach(test IN LISTS @target@_TESTS)
  set_tests_properties("${test}" PROPERTIES LABELS "@dir@;@ARG_LABELS@")
endforeach()
]=] @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
endfunction()
