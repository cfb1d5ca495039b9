# How the modules are built. The test build turns on shared libraries (each of
# its many test programs then links in seconds instead of copying the modules
# into itself) and unity batches (one compiler run per batch of a folder's
# sources parses the shared headers and instantiates the shared templates once).
option(KELVO_SHARED_LIBS "Build the modules as shared libraries" OFF)
option(KELVO_UNITY_BUILD "Compile each folder's sources in unity batches" OFF)
set(KELVO_UNITY_BATCH_SIZE 8 CACHE STRING "Sources in one unity batch")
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

# Unity batches drawn from one folder at a time, so a file added to one folder
# never reshuffles another folder's batches. A source known not to share a
# batch (file-local names that clash with a neighbour's) is marked
# SKIP_UNITY_BUILD_INCLUSION where its target is defined; a clash nobody has
# marked yet costs time, not the build (cmake/unity-compile.sh).
function(kelvo_unity_batches target)
  if(NOT KELVO_UNITY_BUILD)
    return()
  endif()
  set(cpp_sources ${ARGN})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  list(SORT cpp_sources)
  set(previous_dir "")
  set(count 0)
  set(batch 0)
  foreach(source IN LISTS cpp_sources)
    get_filename_component(dir ${source} DIRECTORY)
    if(NOT dir STREQUAL previous_dir OR count EQUAL KELVO_UNITY_BATCH_SIZE)
      math(EXPR batch "${batch} + 1")
      set(count 0)
      set(previous_dir ${dir})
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

# Precompiled Qt headers for the components a target links.
function(kelvo_precompile_qt target)
  set(headers <memory> <optional> <variant> <vector> <expected> <QtCore/QString> <QtCore/QStringView>
              <QtCore/QList> <QtCore/QHash> <QtCore/QObject>)
  if("Gui" IN_LIST ARGN)
    list(APPEND headers <QtGui/QFont> <QtGui/QColor> <QtGui/QPainter>)
  endif()
  if("Widgets" IN_LIST ARGN)
    list(APPEND headers <QtWidgets/QWidget>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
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
