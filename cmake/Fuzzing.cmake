# The fuzz build (scripts/fuzz.sh, clang only): every library instrumented for
# libFuzzer's coverage and checked by AddressSanitizer and UBSan; only the fuzz
# targets link libFuzzer's main.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KELVO_BUILD_FUZZERS needs clang (scripts/fuzz.sh uses clang-19)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
