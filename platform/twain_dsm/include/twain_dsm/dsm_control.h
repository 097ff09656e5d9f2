/* A minimal TWAIN source manager for Linux (libtwaindsm.so.2).
 *
 * It behaves as the standard Linux source manager does where a data source
 * or an application can tell: it loads data sources by path, gives them
 * DAT_ENTRYPOINT with memory functions that are plain calloc/free with an
 * identity lock (a handle is its memory; no header), and delivers a source's
 * notifications (DSM_Entry called by a source with DG_CONTROL / DAT_NULL)
 * only through the callback the application registered for that source
 * (DAT_CALLBACK or DAT_CALLBACK2 / MSG_REGISTER_CALLBACK), on whatever
 * thread the source sends them. Besides the standard DSM_Entry it exports
 * the small control interface below, used by the tests and the scan tool;
 * its bookkeeping (handles, notifications, callbacks) is guarded, so sources
 * may call it from threads of their own.
 */
#ifndef KV_TWAIN_DSM_CONTROL_H
#define KV_TWAIN_DSM_CONTROL_H

#include "twain/twain_defs.h"

#define KV_DSM_API __attribute__((visibility("default")))

extern "C" {

/* The standard entry. Handled:
 * - from a loaded source (origin Id is a source's): DG_CONTROL / DAT_NULL
 *   with any message: the callback the destination application registered
 *   for this source is called (source, application, DG_CONTROL, DAT_NULL,
 *   message, RefCon as data) and its answer returned; without one the
 *   notification is not delivered and the answer is TWRC_FAILURE. Either way
 *   it is recorded (kv_dsm_notifications);
 * - from an application: DG_CONTROL / DAT_ENTRYPOINT / MSG_GET fills the
 *   TW_ENTRYPOINT (TWRC_SUCCESS); DAT_PARENT MSG_OPENDSM / MSG_CLOSEDSM answer
 *   TWRC_SUCCESS (see also the strict mode below); DAT_CALLBACK (TW_CALLBACK) or DAT_CALLBACK2
 * (TW_CALLBACK2) / MSG_REGISTER_CALLBACK with a loaded source as destination registers (or
 *   replaces) the application's callback for that source (TWRC_SUCCESS; a
 *   null procedure or record: TWRC_FAILURE); with a destination that is a
 *   loaded source any other triplet goes to that source's DS_Entry and its
 *   answer is returned.
 * Anything else: TWRC_FAILURE. */
KV_DSM_API TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                               TW_UINT16 msg, TW_MEMREF data);

/* Loads the data source file at `path` (dlopen), looks up DS_Entry and asks
 * the source's identity (DG_CONTROL / DAT_IDENTITY / MSG_GET) with the
 * manager's own identity as origin. Assigns it a new Id (written to
 * *source_id and to the stored identity).
 * Returns 0; -1 bad arguments; -2 the file could not be loaded; -3 no
 * DS_Entry export; -4 the identity request failed. *source_id is 0 on error. */
KV_DSM_API int kv_dsm_load_source(const char* path, TW_UINT32* source_id);
/* Unloads the source (dlclose) and forgets the callbacks registered for it.
 * Returns 0, or -1 when the Id is unknown. */
KV_DSM_API int kv_dsm_unload_source(TW_UINT32 source_id);
/* Copies the stored identity of the source. Returns 0 or -1 (unknown Id; *out zeroed). */
KV_DSM_API int kv_dsm_source_identity(TW_UINT32 source_id, TW_IDENTITY* out);
/* Calls the source's DS_Entry(app, dg, dat, msg, data) and returns its answer;
 * TWRC_FAILURE for an unknown Id. */
KV_DSM_API TW_UINT16 kv_dsm_call_source(TW_UINT32 source_id, pTW_IDENTITY app, TW_UINT32 dg,
                                        TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
/* Sends DG_CONTROL / DAT_ENTRYPOINT / MSG_SET with the manager's entry points
 * to the source, as the manager does before MSG_OPENDS, and returns its answer. */
KV_DSM_API TW_UINT16 kv_dsm_send_entrypoint(TW_UINT32 source_id, pTW_IDENTITY app);
/* The manager's entry points (as DAT_ENTRYPOINT / MSG_GET gives them). */
KV_DSM_API void kv_dsm_get_entrypoint(TW_ENTRYPOINT* out);

/* Strict mode (off at load; switching clears its bookkeeping): DSM_Entry
 * behaves as the standard Linux source manager does where a source can tell:
 * - DAT_PARENT / MSG_OPENDSM gives the application Id 1, every time;
 * - DAT_IDENTITY / MSG_OPENDS to a loaded source first sends it DAT_ENTRYPOINT
 *   / MSG_SET; when the source refuses that, the open fails (TWRC_FAILURE)
 *   without MSG_OPENDS and the source is dropped without MSG_CLOSEDS;
 * - the sessions opened so are kept until their successful MSG_CLOSEDS;
 * - DAT_PARENT / MSG_CLOSEDSM closes the application's sessions (MSG_CLOSEDS)
 *   but the one opened last, which it forgets without closing it. */
KV_DSM_API void kv_dsm_set_strict(int on);

/* Notifications received from sources, oldest first. */
struct kv_dsm_notification {
    TW_UINT32 source_id; /* origin Id */
    TW_UINT32 app_id;    /* destination Id (0 when null) */
    TW_UINT32 dg;
    TW_UINT16 dat;
    TW_UINT16 msg;
    TW_UINT16 answer; /* what DSM_Entry returned to the source */
    int delivered;    /* an application callback was called */
};
/* Number recorded so far; copies up to `capacity` of them into `out` (may be null). */
KV_DSM_API size_t kv_dsm_notifications(struct kv_dsm_notification* out, size_t capacity);
KV_DSM_API void kv_dsm_clear_notifications(void);

/* Memory functions' counters. */
struct kv_dsm_memory_counters {
    uint64_t allocations;        /* successful DSM_MemAllocate calls */
    uint64_t failed_allocations; /* refused (injected or out of memory) */
    uint64_t frees;              /* DSM_MemFree of a live handle of ours */
    uint64_t foreign_frees;      /* DSM_MemFree of a null handle or one we did not allocate;
                                    a non-null one is passed to free() all the same, as the
                                    standard manager does */
    uint64_t locks, unlocks;     /* DSM_MemLock / DSM_MemUnlock calls on live handles */
    uint64_t bad_locks;          /* lock or unlock of a null handle or one we did not
                                    allocate (a lock still answers the handle itself) */
    int64_t live_handles;        /* allocated by us and not yet freed */
    int64_t locked_handles;      /* live handles whose lock count is not 0 */
    int64_t lock_balance;        /* locks - unlocks over all handles */
};
KV_DSM_API void kv_dsm_get_memory_counters(struct kv_dsm_memory_counters* out);
KV_DSM_API void kv_dsm_reset_memory_counters(void);
/* Lets `successes` more allocations succeed, then refuses the next `failures`
 * (returns null). kv_dsm_fail_allocations(0, 0) turns injection off. */
KV_DSM_API void kv_dsm_fail_allocations(uint32_t successes, uint32_t failures);
/* Whether the handle is live (allocated by us, not freed), and its size
 * (from the manager's side table: the handle carries nothing but its bytes). */
KV_DSM_API int kv_dsm_handle_is_live(TW_HANDLE handle);
KV_DSM_API size_t kv_dsm_handle_size(TW_HANDLE handle);

/* The memory functions themselves, for applications that free what a source gave them. */
KV_DSM_API TW_HANDLE kv_dsm_mem_allocate(TW_UINT32 size);
KV_DSM_API void kv_dsm_mem_free(TW_HANDLE handle);
KV_DSM_API TW_MEMREF kv_dsm_mem_lock(TW_HANDLE handle);
KV_DSM_API void kv_dsm_mem_unlock(TW_HANDLE handle);
}

#endif
