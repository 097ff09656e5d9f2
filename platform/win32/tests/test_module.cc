// A module loaded by name in the module tests.
extern "C" __attribute__((visibility("default"))) int kvtest_module_answer() { return 42; }
