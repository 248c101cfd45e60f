// A library for the pin test to load and unload: it only needs an address of its own.
extern "C" int zvPinProbe() { return 7; }
