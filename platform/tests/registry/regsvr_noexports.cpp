// A module without the self-registration entry points.
extern "C" __attribute__((visibility("default"))) int RegsvrFixtureAnswer() { return 42; }
