// A module whose dependency the loader cannot find.
extern "C" int kvtest_module_answer();
extern "C" __attribute__((visibility("default"))) int kvtest_orphan_answer() {
    return kvtest_module_answer() + 1;
}
