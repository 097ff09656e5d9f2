// The shared object loads on its own and resolves the six exports by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#ifndef TABULO_SO
#error TABULO_SO must name the built shared object
#endif

TEST(Exports, SixFunctionsResolve) {
    void* handle = dlopen(TABULO_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const char* name : {"FormAnalyze", "FormFreeTable", "FormDetectSkew", "FormBuildFromLines",
                             "FormListCells", "FormFreeCells"})
        EXPECT_NE(dlsym(handle, name), nullptr) << name;
    EXPECT_EQ(dlsym(handle,
                    "_ZN6tabulo14AnalyzeRulingsERNS_11FormContextEiiiiRKNS_8BitImageER9FormTable"),
              nullptr);
    dlclose(handle);
}
