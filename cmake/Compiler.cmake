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
endif()

# lld links the shared modules and the many test programs in a fraction of
# ld.bfd's time (g++ builds; ld.bfd where lld is missing).
find_program(KELVO_LLD ld.lld)
if(KELVO_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-fuse-ld=lld)
  # Each object's static initialisers and cold paths stay together in their
  # own output sections, as ld.bfd's script places them: merged into .text
  # beside each object's code, the initialisers alone touched a page in
  # nearly every 64 KB of the program's code at launch, and the kernel maps
  # that much around each touch, all of it counted resident.
  add_link_options(-Wl,-z,keep-text-section-prefix)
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
