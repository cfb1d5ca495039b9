# kelvo_add_library(<target> DIRS <dir>... [EXCLUDE <dir>...] QT <component>... DEPS <target>...)
#
# Collects every .cpp/.h under the given folders (relative to the source
# root), so a new file needs no CMake edit. EXCLUDE drops sub-folders that
# another target owns.
function(kelvo_add_library target)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;QT;DEPS;PCH" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  foreach(dir IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${dir}/")
  endforeach()
  if(NOT sources)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/Sources)
    foreach(component IN LISTS ARG_QT)
      target_link_libraries(${target} INTERFACE Qt6::${component})
    endforeach()
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/Sources)
  foreach(component IN LISTS ARG_QT)
    target_link_libraries(${target} PUBLIC Qt6::${component})
  endforeach()
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  kelvo_precompile_qt(${target} ${ARG_QT})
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
# EXCLUDE leaves out a sub-folder that has an executable of its own.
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
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE KelvoTestMainGui)
  else()
    target_link_libraries(${target} PRIVATE KelvoTestMainCore)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
  target_compile_definitions(${target} PRIVATE
      KELVO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/Tests/${dir}/Fixtures"
      KELVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <QtCore/QString>)
  add_dependencies(${target} kelvo_resources)
  set(labels ${ARG_LABELS})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${KELVO_TEST_DISCOVERY_TIMEOUT}
                       PROPERTIES LABELS "${dir};${labels}" TIMEOUT ${KELVO_TEST_TIMEOUT})
endfunction()
