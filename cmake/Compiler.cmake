# Warnings on, build quiet; ccache when present (with the settings that let it
# cache precompiled headers).
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
# g++ 12 reports moves of std::optional<QString> inside std::sort as "may be
# used uninitialized" at -O1; the warning is a known false positive there.
add_compile_options(-Wno-maybe-uninitialized)
# The test preset (the test command and CI) and the dev preset turn it on so a
# new warning fails there; off by default, so a newer compiler's new warnings
# do not break someone's release build.
option(KELVO_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
if(KELVO_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
  # Kept clean with the warnings above: a local that hides another, a base
  # class deleted through without a virtual destructor, an overload that
  # hides a virtual, an override not marked as one.
  add_compile_options(-Wnon-virtual-dtor -Woverloaded-virtual -Wsuggest-override)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wshadow=local)
  endif()
  # Reported, not yet failing: the application's folder and the tests have
  # not all been built clean with them. Drop these lines once they have.
  add_compile_options(-Wno-error=non-virtual-dtor -Wno-error=overloaded-virtual -Wno-error=suggest-override)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-error=shadow=local -Wno-error=shadow=compatible-local)
  endif()
endif()

# lld links the shared modules and the many test programs in a fraction of
# ld.bfd's time (g++ builds; ld.bfd where lld is missing).
find_program(KELVO_LLD ld.lld)
if(KELVO_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-fuse-ld=lld)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
          CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  # g++ only: clang reads its precompiled headers without it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fpch-preprocess)
  endif()
endif()
