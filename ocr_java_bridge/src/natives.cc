// libQxOcrSdk.so: the native methods of com.quessa.ocrsdk.SDKInterface over the
// SDK front (libTolvernOCRdetect.so, loaded from the bridge's own folder).
//
// The bridge keeps no state: the engine and the loaded front travel in a Java
// long[2] as full 64-bit values, and every export is looked up by name at the
// moment of the call. Each native checks its Java arguments before using them,
// releases what it took on every path (RAII), asks the JVM for a pending
// exception after each call that can raise one, and stops every C++ exception
// at its edge, so nothing it does can abort the JVM.
#include <jni.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bridge_helpers.h"
#include "sdk_front.h"
#include "win32/module.h"

namespace qxocr {
namespace {

// Result codes of the natives.
constexpr jint kOwnModuleMissing = 6;
constexpr jint kInputMissing = 7;
constexpr jint kJavaMemberMissing = 8;
constexpr jint kExportMissing = 9;
constexpr jint kArgumentFailed = 10;
// A failure of the bridge itself (memory), reported as the SDK front reports it.
constexpr jint kOutOfMemory = -1;

constexpr jsize kHandleCount = 2;
constexpr jsize kEngineSlot = 0;
constexpr jsize kModuleSlot = 1;

constexpr char kArgumentMessage[] = "RecognizeFile jsting to char failed\n";
constexpr char kBlockInfoClass[] = "com/quessa/ocrsdk/OCRLayoutBlockInfo";
constexpr char kRectSignature[] = "Lcom/quessa/ocrsdk/TOCRRECT;";
constexpr char kIntSignature[] = "I";

void PrintArgumentFailure() {
    std::printf("%s", kArgumentMessage);
    // Java's own output goes through another buffer; keep the lines in order.
    std::fflush(stdout);
}

void* ToPointer(jlong value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }
jlong ToJava(void* pointer) { return static_cast<jlong>(reinterpret_cast<intptr_t>(pointer)); }

template <class Fn>
Fn Lookup(jlong module, const char* name) {
    return reinterpret_cast<Fn>(win32::get_proc_address(ToPointer(module), name));
}

// Deletes a local reference when it goes out of scope, so loops over long
// lists hold one reference at a time.
class LocalRef {
public:
    LocalRef(JNIEnv* env, jobject object) : env_(env), object_(object) {}
    ~LocalRef() {
        if (object_ != nullptr) env_->DeleteLocalRef(object_);
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    jobject get() const { return object_; }

private:
    JNIEnv* env_;
    jobject object_;
};

class StringChars {
public:
    StringChars(JNIEnv* env, jstring string, const jchar* chars)
        : env_(env), string_(string), chars_(chars) {}
    ~StringChars() { env_->ReleaseStringChars(string_, chars_); }
    StringChars(const StringChars&) = delete;
    StringChars& operator=(const StringChars&) = delete;

private:
    JNIEnv* env_;
    jstring string_;
    const jchar* chars_;
};

// The elements of a byte array, copied back to Java when released.
class ByteElements {
public:
    ByteElements(JNIEnv* env, jbyteArray array) : env_(env), array_(array) {
        if (array_ == nullptr) return;
        bytes_ = env_->GetByteArrayElements(array_, nullptr);
        if (env_->ExceptionCheck()) bytes_ = nullptr;
        if (bytes_ != nullptr) length_ = env_->GetArrayLength(array_);
    }
    ~ByteElements() {
        if (bytes_ != nullptr) env_->ReleaseByteArrayElements(array_, bytes_, 0);
    }
    ByteElements(const ByteElements&) = delete;
    ByteElements& operator=(const ByteElements&) = delete;
    unsigned char* bytes() const { return reinterpret_cast<unsigned char*>(bytes_); }
    jsize length() const { return length_; }

private:
    JNIEnv* env_;
    jbyteArray array_;
    jbyte* bytes_ = nullptr;
    jsize length_ = 0;
};

// A Java string in the ANSI code page; none for a null string or when the JVM
// cannot hand out its characters.
std::optional<std::string> ToAnsi(JNIEnv* env, jstring string) {
    if (string == nullptr || env->ExceptionCheck()) return std::nullopt;
    jsize length = env->GetStringLength(string);
    const jchar* chars = env->GetStringChars(string, nullptr);
    if (env->ExceptionCheck() || chars == nullptr) return std::nullopt;
    StringChars release(env, string, chars);
    return WideToAnsi(
        std::u16string_view(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(length)));
}

// Binds the SDK front beside this library and creates the engine; 0 or a code.
int LoadOcrFront(void*& engine, win32::ModuleHandle& module) {
    engine = nullptr;
    module = nullptr;
    std::string front =
        FrontPathBeside(win32::module_file_name(reinterpret_cast<const void*>(&LoadOcrFront)));
    if (front.empty()) return kOwnModuleMissing;
    module = win32::load_library_path(front);
    if (module == nullptr) return win32::last_load_error();
    auto initialize =
        reinterpret_cast<SdkInitializeFn>(win32::get_proc_address(module, kSdkInitialize));
    if (initialize == nullptr) return kExportMissing;
    int code = initialize(&engine);
    if (code != 0) {
        win32::free_library(module);
        engine = nullptr;
        module = nullptr;
    }
    return code;
}

jlongArray Initialize(JNIEnv* env) {
    void* engine = nullptr;
    win32::ModuleHandle module = nullptr;
    if (LoadOcrFront(engine, module) != 0) return nullptr;
    jlongArray handles = env->NewLongArray(kHandleCount);
    if (!env->ExceptionCheck() && handles != nullptr) {
        const jlong values[kHandleCount] = {ToJava(engine), ToJava(module)};
        env->SetLongArrayRegion(handles, 0, kHandleCount, values);
        if (!env->ExceptionCheck()) return handles;
    }
    // Java cannot hold the pair: do not leave an engine nobody can end.
    if (auto exit = reinterpret_cast<SdkExitFn>(win32::get_proc_address(module, kSdkExit)))
        exit(engine);
    win32::free_library(module);
    return nullptr;
}

void Exit(JNIEnv* env, jlongArray handles) {
    if (handles == nullptr || env->GetArrayLength(handles) < kHandleCount) return;
    jlong values[kHandleCount] = {};
    env->GetLongArrayRegion(handles, 0, kHandleCount, values);
    if (env->ExceptionCheck() || values[kEngineSlot] == 0) return;
    if (auto exit = Lookup<SdkExitFn>(values[kModuleSlot], kSdkExit))
        exit(ToPointer(values[kEngineSlot]));
    win32::free_library(ToPointer(values[kModuleSlot]));
    // The pair is spent: a second exit with the same array must do nothing.
    const jlong cleared[kHandleCount] = {};
    env->SetLongArrayRegion(handles, 0, kHandleCount, cleared);
}

// The output file, model folder and temporary folder of a recognition call,
// converted in that order (every one, even after a failure).
struct CallPaths {
    std::optional<std::string> output, dir, tmp;
    CallPaths(JNIEnv* env, jstring joutput, jstring jdir, jstring jtmp)
        : output(ToAnsi(env, joutput)), dir(ToAnsi(env, jdir)), tmp(ToAnsi(env, jtmp)) {}
    bool Converted() const { return output && dir && tmp; }
    // The output file's folder and the temporary folder, made when missing.
    void MakeFolders() const {
        MakeDirectories(OutputFolder(*output));
        MakeDirectories(*tmp);
    }
};

jint RecognizeFile(JNIEnv* env, jstring jimage, jstring joutput, jint format, jstring jdir,
                   jstring jtmp, jlong engine, jlong module) {
    auto image = ToAnsi(env, jimage);
    const CallPaths paths(env, joutput, jdir, jtmp);
    if (!image || !paths.Converted()) {
        PrintArgumentFailure();
        return kArgumentFailed;
    }
    if (!PathExists(*image) || !PathExists(*paths.dir)) return kInputMissing;
    paths.MakeFolders();
    auto recognize = Lookup<RecognizeFileFn>(module, kRecognizeFile);
    if (recognize == nullptr) return kExportMissing;
    return recognize(image->c_str(), paths.output->c_str(), format, ToPointer(engine),
                     paths.dir->c_str(), paths.tmp->c_str());
}

// The image list's strings; none when the list or one of its elements is null.
std::optional<std::vector<std::string>> ImageList(JNIEnv* env, jobjectArray images) {
    if (images == nullptr || env->ExceptionCheck()) return std::nullopt;
    jsize count = env->GetArrayLength(images);
    std::vector<std::string> paths;
    paths.reserve(static_cast<size_t>(count));
    for (jsize i = 0; i < count; ++i) {
        LocalRef element(env, env->GetObjectArrayElement(images, i));
        if (env->ExceptionCheck()) return std::nullopt;
        auto path = ToAnsi(env, static_cast<jstring>(element.get()));
        if (!path) return std::nullopt;
        paths.push_back(std::move(*path));
    }
    return paths;
}

jint RecognizeFileBatch(JNIEnv* env, jobjectArray jimages, jstring joutput, jint format,
                        jstring jdir, jstring jtmp, jlong engine, jlong module) {
    const CallPaths paths(env, joutput, jdir, jtmp);
    auto images = ImageList(env, jimages);
    if (!paths.Converted() || !images) {
        PrintArgumentFailure();
        return kArgumentFailed;
    }
    if (images->empty() || !PathExists(images->front()) || !PathExists(*paths.dir))
        return kInputMissing;
    paths.MakeFolders();
    auto recognize = Lookup<RecognizeFileBatchFn>(module, kRecognizeFileBatch);
    if (recognize == nullptr) return kExportMissing;
    std::vector<const char*> list;
    list.reserve(images->size() + 1);
    for (const std::string& path : *images) list.push_back(path.c_str());
    list.push_back(nullptr);
    return recognize(list.data(), paths.output->c_str(), format, ToPointer(engine),
                     paths.dir->c_str(), paths.tmp->c_str(), nullptr);
}

jstring RecognizeFile2Str(JNIEnv* env, jstring jimage, jlong engine, jlong module) {
    auto image = ToAnsi(env, jimage);
    if (!image) {
        PrintArgumentFailure();
        return nullptr;
    }
    if (!PathExists(*image)) return nullptr;
    char* text = nullptr;
    int32_t length = 0;
    if (auto recognize = Lookup<RecognizeFile2StrFn>(module, kRecognizeFile2Str))
        recognize(image->c_str(), ToPointer(engine), &text, &length);
    if (text == nullptr) return nullptr;
    // The text goes back to the front on every path below.
    struct TextOwner {
        jlong module;
        char* text;
        ~TextOwner() {
            if (auto release = Lookup<FreeStrRstFn>(module, kFreeStrRst)) release(&text);
        }
    } owner{module, text};
    // GB bytes are not modified UTF-8: convert them to UTF-16 ourselves.
    std::u16string wide = GbToWide(text);
    jstring result = env->NewString(reinterpret_cast<const jchar*>(wide.data()),
                                    static_cast<jsize>(wide.size()));
    if (env->ExceptionCheck()) return nullptr;
    return result;
}

// Reads an int field of `object` by name; none when the field is missing (the
// JVM's NoSuchFieldError is then pending for the Java caller).
std::optional<jint> IntField(JNIEnv* env, jclass cls, jobject object, const char* name) {
    jfieldID field = env->GetFieldID(cls, name, kIntSignature);
    if (env->ExceptionCheck() || field == nullptr) return std::nullopt;
    jint value = env->GetIntField(object, field);
    if (env->ExceptionCheck()) return std::nullopt;
    return value;
}

// The block record from an OCRLayoutBlockInfo; kJavaMemberMissing or
// kArgumentFailed (null block or rectangle) in `code` when it cannot be read.
std::optional<ImgBlockRecord> ReadBlock(JNIEnv* env, jobject block, jint& code) {
    code = kArgumentFailed;
    if (block == nullptr) return std::nullopt;
    code = kJavaMemberMissing;
    LocalRef cls(env, env->FindClass(kBlockInfoClass));
    if (env->ExceptionCheck() || cls.get() == nullptr) return std::nullopt;
    auto info = static_cast<jclass>(cls.get());
    auto background = IntField(env, info, block, "nImageBackground");
    if (!background) return std::nullopt;
    auto layout = IntField(env, info, block, "nLayoutType");
    if (!layout) return std::nullopt;
    auto text = IntField(env, info, block, "nTextType");
    if (!text) return std::nullopt;
    jfieldID rect_field = env->GetFieldID(info, "iRect", kRectSignature);
    if (env->ExceptionCheck() || rect_field == nullptr) return std::nullopt;
    LocalRef rect(env, env->GetObjectField(block, rect_field));
    if (env->ExceptionCheck()) return std::nullopt;
    if (rect.get() == nullptr) {
        code = kArgumentFailed;
        return std::nullopt;
    }
    LocalRef rect_class(env, env->GetObjectClass(rect.get()));
    if (env->ExceptionCheck() || rect_class.get() == nullptr) return std::nullopt;
    auto rc = static_cast<jclass>(rect_class.get());
    auto left = IntField(env, rc, rect.get(), "left");
    if (!left) return std::nullopt;
    auto top = IntField(env, rc, rect.get(), "top");
    if (!top) return std::nullopt;
    auto right = IntField(env, rc, rect.get(), "right");
    if (!right) return std::nullopt;
    auto bottom = IntField(env, rc, rect.get(), "bottom");
    if (!bottom) return std::nullopt;
    return ImgBlockRecord{*left, *top, *right, *bottom, *layout, *text, *background};
}

// Calls the front's block recogniser; its result, or kExportMissing.
int CallRecognizeImgBlock(jlong module, unsigned char* pixels, int width, int height,
                          const ImgBlockRecord& block, int type, const std::string& output,
                          int format, jlong engine, const std::string& dir) {
    auto recognize = Lookup<RecognizeImgBlockFn>(module, kRecognizeImgBlock);
    if (recognize == nullptr) return kExportMissing;
    return recognize(pixels, width, height, block, type, output.c_str(), format, ToPointer(engine),
                     dir.c_str());
}

jint RecognizeImgBlock(JNIEnv* env, jbyteArray jpixels, jint width, jint height, jobject jblock,
                       jint type, jstring joutput, jint format, jstring jdir, jlong engine,
                       jlong module) {
    ByteElements pixels(env, jpixels);
    auto output = ToAnsi(env, joutput);
    auto dir = ToAnsi(env, jdir);
    if (!dir) {
        PrintArgumentFailure();
        return kArgumentFailed;
    }
    if (!PathExists(*dir)) return kInputMissing;
    jint code = 0;
    auto block = ReadBlock(env, jblock, code);
    if (!block) {
        if (code == kArgumentFailed) PrintArgumentFailure();
        return code;
    }
    // The front reads width x height pixels of the kind: a shorter array is as
    // missing as none.
    int64_t needed = PixelBytesNeeded(width, height, type);
    if (pixels.bytes() == nullptr || !output || needed < 0 || needed > pixels.length()) {
        PrintArgumentFailure();
        return kArgumentFailed;
    }
    MakeDirectories(OutputFolder(*output));
    // The front's code, as the file natives give theirs: a caller told 0 for
    // a block the front refused would take a missing result for success.
    return CallRecognizeImgBlock(module, pixels.bytes(), width, height, *block, type, *output,
                                 format, engine, *dir);
}

}  // namespace
}  // namespace qxocr

// The exported natives, each behind the same guard.
extern "C" {

JNIEXPORT jlongArray JNICALL Java_com_quessa_ocrsdk_SDKInterface_QXOCR_1SDKInitialize(JNIEnv* env,
                                                                                      jobject) {
    return qxocr::Guarded<jlongArray>(nullptr, [&] { return qxocr::Initialize(env); });
}

JNIEXPORT void JNICALL Java_com_quessa_ocrsdk_SDKInterface_QXOCR_1SDKExit(JNIEnv* env, jobject,
                                                                          jlongArray handles) {
    qxocr::Guarded(0, [&] {
        qxocr::Exit(env, handles);
        return 0;
    });
}

JNIEXPORT jint JNICALL Java_com_quessa_ocrsdk_SDKInterface_QXOCR_1RecognizeFile(
    JNIEnv* env, jobject, jstring image, jstring output, jint format, jstring dir, jstring tmp,
    jlong engine, jlong module) {
    return qxocr::Guarded(qxocr::kOutOfMemory, [&] {
        return qxocr::RecognizeFile(env, image, output, format, dir, tmp, engine, module);
    });
}

JNIEXPORT jstring JNICALL Java_com_quessa_ocrsdk_SDKInterface_QXOCR_1RecognizeFile2Str(
    JNIEnv* env, jobject, jstring image, jlong engine, jlong module) {
    return qxocr::Guarded<jstring>(
        nullptr, [&] { return qxocr::RecognizeFile2Str(env, image, engine, module); });
}

JNIEXPORT jint JNICALL Java_com_quessa_ocrsdk_SDKInterface_QXOCR_1RecognizeFileBatch(
    JNIEnv* env, jobject, jobjectArray images, jstring output, jint format, jstring dir,
    jstring tmp, jlong engine, jlong module) {
    return qxocr::Guarded(qxocr::kOutOfMemory, [&] {
        return qxocr::RecognizeFileBatch(env, images, output, format, dir, tmp, engine, module);
    });
}

JNIEXPORT jint JNICALL Java_com_quessa_ocrsdk_SDKInterface_QXOCR_1RecognizeImgBlock(
    JNIEnv* env, jobject, jbyteArray pixels, jint width, jint height, jobject block, jint type,
    jstring output, jint format, jstring dir, jlong engine, jlong module) {
    return qxocr::Guarded(qxocr::kOutOfMemory, [&] {
        return qxocr::RecognizeImgBlock(env, pixels, width, height, block, type, output, format,
                                        dir, engine, module);
    });
}

}  // extern "C"
