// A library that the scanner library below needs and finds only through the
// current directory (its name, recorded with "./", is looked up from there).
extern "C" __attribute__((visibility("default"))) int cwd_dependency_answer() { return 0x10D; }
