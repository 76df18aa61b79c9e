// A module file for the loader's check, one shape of TARVOS per build
// (CMakeLists.txt).  Its constructor leaves a marker file, and then traps
// when asked to, so that a test sees whether anything of the file ran.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void leave_marker() {
  const char* marker = std::getenv("TARVOS_TEST_MODULE_MARKER");
  if (marker == nullptr) return;
  if (FILE* f = std::fopen(marker, "w")) std::fclose(f);
  if (std::getenv("TARVOS_TEST_MODULE_TRAP") != nullptr) __builtin_trap();
}

}  // namespace

#if defined(TARVOS_FUNCTION)
extern "C" __attribute__((visibility("default"))) void TARVOS() {}
#elif defined(TARVOS_WEAK_FUNCTION)
extern "C" __attribute__((visibility("default"), weak)) void TARVOS() {}
#elif defined(TARVOS_NONDEFAULT_VERSION)
// TARVOS@F, not the default version of the name.
extern "C" __attribute__((visibility("default"))) void tarvos_in_f() {}
__asm__(".symver tarvos_in_f, TARVOS@F");
#elif defined(TARVOS_DATA)
extern "C" {
__attribute__((visibility("default"))) int TARVOS = 1;
}
#elif defined(TARVOS_IMPORTED)
extern "C" __attribute__((weak)) void TARVOS();
extern "C" __attribute__((visibility("default"))) void call_tarvos() {
  if (TARVOS != nullptr) TARVOS();
}
#else
extern "C" __attribute__((visibility("default"))) void OTHER() {}
#endif
