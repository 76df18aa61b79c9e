// A stand-in for a module of another host interface: it exports TARVOS@F
// but links libtarvos_outside.so.2 (next_interface_outside.cpp).
extern "C" void next_interface_outside();
extern "C" __attribute__((visibility("default"))) void TARVOS() { next_interface_outside(); }
