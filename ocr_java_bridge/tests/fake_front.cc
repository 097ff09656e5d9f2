// A scriptable stand-in for libTolvernOCRdetect.so, placed beside a copy of the
// bridge so the Java tests see every argument the bridge passes.
//
// Each call reads the script file named by KV_FAKE_FRONT_SCRIPT (lines
// "init CODE", "code CODE", "text HEX-BYTES"; missing lines mean 0 and no text)
// and appends one line per call to the log named by KV_FAKE_FRONT_LOG, paths
// as raw bytes. Engines live in memory mapped above 4 GiB, so a bridge that
// keeps only 32 bits of a handle hands back a dead engine. Built with
// FAKE_FRONT_ENGINE_ONLY it exports nothing but the engine's life.
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

// extern "C" keeps the names unmangled so lookup by the kSdk strings finds them, and default
// visibility exports them even in a hidden-visibility build.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Stored in the first eight bytes of each engine; EngineText reports live only when this value is
// still there.
constexpr uint64_t kEngineMagic = 0x51584f4352454e47ull;
// 0x7e55 << 32 is 0x7e5500000000, far above 4 GiB; truncated to 32 bits it becomes 0, which is
// never a live engine.
constexpr uintptr_t kHighAddressHint = uintptr_t{0x7e55} << 32;
// One engine's mapping; mmap and munmap use the same size.
constexpr size_t kEngineBytes = 4096;

// Defaults stand for missing lines: code 0, init 0 and no text.
struct Script {
    int init = 0;
    int code = 0;
    std::string text;
    bool has_text = false;
};

// Read afresh on every call, so a test can rewrite the script between calls; if a key repeats, the
// last value wins, and an unreadable or unset file gives the defaults.
Script ReadScript() {
    Script script;
    const char* path = std::getenv("KV_FAKE_FRONT_SCRIPT");
    if (path == nullptr) return script;
    std::ifstream in(path);
    std::string key;
    // Reads whitespace-separated tokens, so an unknown key is skipped and its value is then read
    // as a key.
    while (in >> key) {
        if (key == "init") {
            in >> script.init;
        } else if (key == "code") {
            in >> script.code;
        } else if (key == "text") {
            std::string hex;
            in >> hex;
            // Two hex digits make one byte, e.g. "e4b8ad" gives 0xE4 0xB8 0xAD; an odd trailing
            // digit is dropped.
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                script.text.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            // Kept apart from text so QXOCR_RecognizeFile2Str touches its outputs only when a text
            // line was given.
            script.has_text = true;
        }
    }
    return script;
}

// The file is opened in append mode and closed for each line, so each call's line is written
// before the call returns; with no variable set, or a failed open, the line is dropped.
void Log(const std::string& line) {
    const char* path = std::getenv("KV_FAKE_FRONT_LOG");
    if (path == nullptr) return;
    if (FILE* f = std::fopen(path, "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::set<void*>& LiveEngines() {
    static std::set<void*> engines;
    return engines;
}

// The && keeps a handle outside the set from being dereferenced: a handle cut to 0 gives live=0
// without a read.
std::string EngineText(void* engine) {
    std::ostringstream s;
    bool live = LiveEngines().count(engine) != 0 && *static_cast<uint64_t*>(engine) == kEngineMagic;
    s << "engine=0x" << std::hex << reinterpret_cast<uintptr_t>(engine) << " live=" << live;
    return s.str();
}

// Null arguments show as "(null)", so the log tells which arguments the bridge left null.
[[maybe_unused]] std::string Text(const char* s) { return s == nullptr ? "(null)" : s; }

// Used for tmp_exists, which shows whether the temporary folder already existed when the call was
// made.
[[maybe_unused]] bool Exists(const char* path) {
    struct stat st;
    return path != nullptr && stat(path, &st) == 0;
}

// The result file, written where the bridge says; wrote=0 when its folder is missing.
[[maybe_unused]] std::string WriteOutput(const char* output, const std::string& what) {
    // "wb" truncates an existing file; the open fails when the folder is missing, e.g.
    // /x/missing/out.txt, giving wrote=0.
    FILE* f = output == nullptr ? nullptr : std::fopen(output, "wb");
    if (f == nullptr) return " wrote=0";
    std::fprintf(f, "%s\n", what.c_str());
    std::fclose(f);
    return " wrote=1";
}

}  // namespace

// A nonzero init code is returned without mapping anything and without writing *engine, so the
// caller's handling of a failed start can be tested.
FAKE_EXPORT int QXOCR_SDKInitialize(void** engine) {
    Script script = ReadScript();
    if (script.init != 0) {
        Log("init code=" + std::to_string(script.init));
        return script.init;
    }
    // Without MAP_FIXED the address is only a hint, and the kernel may place the mapping
    // elsewhere.
    void* memory = mmap(reinterpret_cast<void*>(kHighAddressHint), kEngineBytes,
                        PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return -1;
    *static_cast<uint64_t*>(memory) = kEngineMagic;
    LiveEngines().insert(memory);
    *engine = memory;
    Log("init " + EngineText(memory));
    return 0;
}

// Logged before the erase, so the line shows whether the handle was live; an unknown or
// already-exited handle is not unmapped.
FAKE_EXPORT void QXOCR_SDKExit(void* engine) {
    Log("exit " + EngineText(engine));
    if (LiveEngines().erase(engine) != 0) munmap(engine, kEngineBytes);
}

#ifndef FAKE_FRONT_ENGINE_ONLY

// The output file is written before the scripted code is returned, so it exists even when the code
// is nonzero.
FAKE_EXPORT int QXOCR_RecognizeFile(const char* image, const char* output, int format, void* engine,
                                    const char* dir, const char* tmp) {
    std::string line = "file image=" + Text(image) + " output=" + Text(output) +
                       " format=" + std::to_string(format) + " " + EngineText(engine) +
                       " dir=" + Text(dir) + " tmp=" + Text(tmp) +
                       " tmp_exists=" + std::to_string(Exists(tmp));
    Log(line + WriteOutput(output, "file result"));
    return ReadScript().code;
}

FAKE_EXPORT int QXOCR_RecognizeFileBatch(const char** images, const char* output, int format,
                                         void* engine, const char* dir, const char* tmp,
                                         void (*progress)(int)) {
    // The array must end with a null pointer; count excludes it.
    size_t count = 0;
    while (images[count] != nullptr) ++count;
    std::string line = "batch count=" + std::to_string(count) + " output=" + Text(output) +
                       " format=" + std::to_string(format) + " " + EngineText(engine) +
                       " dir=" + Text(dir) + " tmp=" + Text(tmp) +
                       " progress=" + (progress == nullptr ? "null" : "set");
    Log(line + WriteOutput(output, "batch result"));
    // One line per image follows the batch line; progress is only reported as null or set, never
    // called.
    for (size_t i = 0; i < count; ++i) Log("image " + Text(images[i]));
    return ReadScript().code;
}

FAKE_EXPORT int QXOCR_RecognizeFile2Str(const char* image, void* engine, char** text,
                                        int32_t* length) {
    Script script = ReadScript();
    // preset=1 means the caller set *text to null and *length to 0 before the call; both pointers
    // are dereferenced, so neither may be null.
    Log("file2str image=" + Text(image) + " " + EngineText(engine) +
        " preset=" + std::to_string(*text == nullptr && *length == 0));
    // Without a text line, *text and *length stay as the caller left them.
    if (script.has_text) {
        *text = static_cast<char*>(std::malloc(script.text.size() + 1));
        std::memcpy(*text, script.text.c_str(), script.text.size() + 1);
        *length = static_cast<int32_t>(script.text.size());
    }
    return script.code;
}

FAKE_EXPORT void QXOCR_FreeStrRst(char** text) {
    // free accepts null, and resetting *text makes a second free log text=null.
    Log(std::string("free text=") + (text != nullptr && *text != nullptr ? "set" : "null"));
    if (text != nullptr) {
        std::free(*text);
        *text = nullptr;
    }
}

// Same layout as ImgBlockRecord, so the by-value record lines up field for field.
struct BlockRecord {
    int32_t left, top, right, bottom, layout, text, background;
};

// pixels[0] is read and then inverted, so the buffer needs at least one byte.
FAKE_EXPORT int QXOCR_RecognizeImgBlock(unsigned char* pixels, int width, int height,
                                        BlockRecord block, int type, const char* output, int format,
                                        void* engine, const char* dir) {
    std::ostringstream s;
    s << "block size=" << width << "x" << height << " rect=" << block.left << "," << block.top
      << "," << block.right << "," << block.bottom << " layout=" << block.layout
      << " text=" << block.text << " background=" << block.background << " type=" << type
      << " first=" << int{pixels[0]} << " output=" << Text(output) << " format=" << format << " "
      << EngineText(engine) << " dir=" << Text(dir);
    // Marks the buffer: the bridge copies changes back to the Java array.
    pixels[0] = static_cast<unsigned char>(~pixels[0]);
    Log(s.str() + WriteOutput(output, "block result"));
    return ReadScript().code;
}

#endif  // FAKE_FRONT_ENGINE_ONLY
