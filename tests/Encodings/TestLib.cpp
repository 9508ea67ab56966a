// A small library for the loader tests.
extern "C" __attribute__((visibility("default"))) int encodings_test_answer() { return 42; }
