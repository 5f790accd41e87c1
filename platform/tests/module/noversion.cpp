// Test fixture: strings, no version block.
extern "C" __attribute__((visibility("default"))) int TolvexNoVersionValue() { return 7; }
