// BRXBase stand-in: the suite's base library, of which the launcher uses the
// worker-thread calls. Threads are std::threads behind an opaque handle.
//
// Setting (read at each call): when the environment variable
// KV_BRXBASE_FAIL_THREAD is set to a non-empty value other than "0",
// KVBase_OpenThread refuses to start a thread and answers KVBASE_E_THREAD, so
// callers can exercise their start-failure path.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#if defined(BRXBASE_BUILD)
#define KVBASE_API __attribute__((visibility("default")))
#else
#define KVBASE_API
#endif

#define KVBASE_OK 0
#define KVBASE_E_INVALIDARG (-1) /* a required argument is null */
#define KVBASE_E_THREAD (-2)     /* the thread could not be started */
#define KVBASE_E_SELF (-3)       /* KVBase_CloseThread called from the thread itself */

/* Opaque thread handle; 0 means "no thread". */
typedef void* KVBase_Thread;

/* The thread function: the first argument is the thread's own handle, the
   second the parameter given to KVBase_OpenThread. */
typedef void (*KVBase_ThreadProc)(void* self, void* param);

/* Starts `proc(handle, param)` on a new thread and stores its handle in
   *handle (set to 0 first, so it stays 0 on every failure).
   Returns KVBASE_OK, KVBASE_E_INVALIDARG (proc or handle null) or
   KVBASE_E_THREAD (no thread could be started, or refused by the setting).
   The handle must be released with KVBase_CloseThread. */
KVBASE_API int KVBase_OpenThread(KVBase_ThreadProc proc, void* param, KVBase_Thread* handle);

/* Waits until the thread has returned and frees the handle. A 0 handle is
   accepted and does nothing. Returns KVBASE_OK, or KVBASE_E_SELF when called
   from the thread itself (the handle is then left untouched). */
KVBASE_API int KVBase_CloseThread(KVBase_Thread handle);

#ifdef __cplusplus
}
#endif
