// The outside library of another host interface, for next_interface.cpp.
extern "C" void next_interface_outside() {}
