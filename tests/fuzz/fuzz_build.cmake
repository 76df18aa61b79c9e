# The case fuzzer's build: every library and the command compiled with
# libFuzzer's coverage instrumentation, AddressSanitizer and
# UndefinedBehaviorSanitizer, so that the fuzzer is guided by the branches of
# the deduction module and of the case reader alike.  Included by the top
# CMakeLists.txt before any target is defined.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TARVOS_FUZZ needs clang++ (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

set(TARVOS_FUZZ_SANITIZERS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
add_compile_options(${TARVOS_FUZZ_SANITIZERS})
# The sanitizer runtimes as shared libraries: the module and the stand-ins
# are shared objects linked with --no-undefined, so they must find the
# runtimes at link time rather than in the executable.
add_link_options(-fsanitize=address,undefined -shared-libsan)
