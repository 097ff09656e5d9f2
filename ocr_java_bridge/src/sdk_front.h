// The SDK front's exports as the bridge calls them, looked up by name in
// libTolvernOCRdetect.so. Handles are pointer-sized.
#pragma once

#include <cstdint>

namespace qxocr {

// The rectangle and block kinds of QXOCR_RecognizeImgBlock, passed by value.
struct ImgBlockRecord {
    // The fake front reads these seven int32 fields in this same order as its own BlockRecord; the
    // record goes by value, so adding, removing or reordering a field shifts every value the
    // callee sees.
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    // The fake front only logs these three kinds as layout, text and background.
    int32_t layoutType;
    int32_t textType;
    int32_t background;
};

using ProgressCallback = void (*)(int);

using SdkInitializeFn = int (*)(void** engine);
using SdkExitFn = void (*)(void* engine);
using RecognizeFileFn = int (*)(const char* image, const char* output, int format, void* engine,
                                const char* dir, const char* tmpDir);
using RecognizeFileBatchFn = int (*)(const char** images, const char* output, int format,
                                     void* engine, const char* dir, const char* tmpDir,
                                     ProgressCallback progress);
using RecognizeFile2StrFn = int (*)(const char* image, void* engine, char** text, int32_t* length);
using FreeStrRstFn = void (*)(char** text);
using RecognizeImgBlockFn = int (*)(unsigned char* pixels, int width, int height,
                                    ImgBlockRecord block, int type, const char* output, int format,
                                    void* engine, const char* dir);

// Each string must equal an exported symbol exactly; the fake front's functions are declared
// extern "C", so their names are unmangled and match these.
inline constexpr char kSdkInitialize[] = "QXOCR_SDKInitialize";
inline constexpr char kSdkExit[] = "QXOCR_SDKExit";
inline constexpr char kRecognizeFile[] = "QXOCR_RecognizeFile";
inline constexpr char kRecognizeFileBatch[] = "QXOCR_RecognizeFileBatch";
inline constexpr char kRecognizeFile2Str[] = "QXOCR_RecognizeFile2Str";
// Releases the text that QXOCR_RecognizeFile2Str returned; the fake front frees it and sets *text
// to null.
inline constexpr char kFreeStrRst[] = "QXOCR_FreeStrRst";
inline constexpr char kRecognizeImgBlock[] = "QXOCR_RecognizeImgBlock";

}  // namespace qxocr
