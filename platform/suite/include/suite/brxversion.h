// BRXVersion stand-in: the suite's version library, which keeps a record of
// each installation and removal of a suite application.
//
// Records go to a text file, one line per post call, appended in a single
// write:   <kind> TAB <application name> TAB <description> LF
// where <kind> is "install" or "uninstall"; a backslash, tab, carriage return
// or line feed inside a field is written as \\, \t, \r or \n.
//
// Settings (read when a manager is created):
//   KV_VERSION_RECORD_FILE  the record file; default
//                           /var/lib/briselscan/version-records.txt
//   KV_VERSION_FAIL         "create": KVVersion_CreateMgr fails;
//                           "post": every post call fails without writing.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#if defined(BRXVERSION_BUILD)
#define KVVERSION_API __attribute__((visibility("default")))
#else
#define KVVERSION_API
#endif

#define KVVERSION_OK 0
#define KVVERSION_E_INVALIDARG (-1) /* a required argument is null */
#define KVVERSION_E_NOMEMORY (-2)   /* memory ran out */
#define KVVERSION_E_REFUSED (-3)    /* refused by the KV_VERSION_FAIL setting */
#define KVVERSION_E_WRITE (-4)      /* the record file could not be written */

#define KVVERSION_DEFAULT_RECORD_FILE "/var/lib/briselscan/version-records.txt"

typedef struct KVVersionMgr KVVersionMgr;

/* Creates a version manager in *mgr (set to null first, so it stays null on
   every failure). Returns KVVERSION_OK, KVVERSION_E_INVALIDARG (mgr null),
   KVVERSION_E_NOMEMORY or KVVERSION_E_REFUSED. The caller frees the manager
   with KVVersion_DestroyMgr. */
KVVERSION_API int KVVersion_CreateMgr(KVVersionMgr** mgr);

/* Frees a manager made by KVVersion_CreateMgr; null is accepted. */
KVVERSION_API void KVVersion_DestroyMgr(KVVersionMgr* mgr);

/* Append an "install" or "uninstall" record for `app_name` with `desc`
   (UTF-8 or any byte text; null desc is recorded as empty). The strings stay
   the caller's. Returns KVVERSION_OK, KVVERSION_E_INVALIDARG (mgr or app_name
   null), KVVERSION_E_NOMEMORY, KVVERSION_E_REFUSED or KVVERSION_E_WRITE. */
KVVERSION_API int KVVersion_PostInstallInfo(KVVersionMgr* mgr, const char* app_name,
                                            const char* desc);
KVVERSION_API int KVVersion_PostUninstallInfo(KVVersionMgr* mgr, const char* app_name,
                                              const char* desc);

#ifdef __cplusplus
}
#endif
