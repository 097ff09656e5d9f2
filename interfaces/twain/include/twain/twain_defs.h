// TWAIN 2.x binary definitions: basic types, records and codes.
//
// Written for this project from the public TWAIN 2.x standard. Records use the
// standard's 2-byte packing (every platform but macOS), so a TWAIN source
// manager built for Linux can load our data sources and we can load theirs.
// On x86-64 Linux TW_HANDLE and TW_MEMREF are pointers (8 bytes) and the
// 32-bit integer types are `int`-based, never `long`.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic types
typedef int8_t TW_INT8;
// Fixed-width integers keep each TWAIN integer the same size on every platform, which the packed
// layouts and offset checks below depend on.
typedef int16_t TW_INT16;
typedef int32_t TW_INT32;
typedef uint8_t TW_UINT8;
typedef uint16_t TW_UINT16;
typedef uint32_t TW_UINT32;
// TW_BOOL is 2 bytes, not the 1 byte of bool, so two TW_BOOL fields take 4 bytes, as in
// TW_USERINTERFACE.
typedef uint16_t TW_BOOL;
// Handles and memory references are untyped; what they refer to is set by the call or by flags
// beside them, such as TWMF_POINTER or TWMF_HANDLE in TW_MEMORY.
typedef void* TW_HANDLE;
typedef void* TW_MEMREF;
// An unsigned integer as wide as a pointer, so TW_INFO::Item and TW_CALLBACK2::RefCon can carry
// either a number or an address.
typedef uintptr_t TW_UINTPTR;

// Fixed-length strings: NUL-terminated text in the system code page; the
// extra bytes keep the following field on an even offset.
typedef char TW_STR32[34];
// Sizes are 34, 66, 130 and 256 bytes; being even, no padding follows a string field, e.g.
// TW_VERSION is 4 * 2 + 34 = 42 bytes with Info last.
typedef char TW_STR64[66];
typedef char TW_STR128[130];
typedef char TW_STR255[256];

// A `long`-based definition would be 8 bytes on 64-bit Linux and shift every later offset in the
// records below.
static_assert(sizeof(TW_INT32) == 4 && sizeof(TW_UINT32) == 4, "TWAIN 32-bit types");
// Records holding a handle grow with the pointer size, which is why several asserts below add
// sizeof(void*) rather than a fixed number.
static_assert(sizeof(TW_HANDLE) == sizeof(void*), "handles are pointer-sized");

#pragma pack(push, 2)

// Fixed-point number worth Whole + Frac / 65536, e.g. 1.5 is Whole 1 and Frac 32768; 4 bytes with
// no padding.
struct TW_FIX32 {
    TW_INT16 Whole;
    TW_UINT16 Frac;
};

// Four TW_FIX32 edges, 16 bytes.
struct TW_FRAME {
    TW_FIX32 Left;
    TW_FIX32 Top;
    TW_FIX32 Right;
    TW_FIX32 Bottom;
};

// Four 2-byte numbers put Info at offset 8, and the record ends at 42.
struct TW_VERSION {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
};

// The 42-byte Version spans 4 to 46, so SupportedGroups, a 4-byte field, sits at 50 where natural
// alignment would have used 52; the three strings then start at 54, 88 and 122, for 156 bytes in
// all.
struct TW_IDENTITY {
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    // A bit set of the DG_* and DF_* flags below, combined with |.
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
};

// Cap is a CAP_* or ICAP_* code and ConType a TWON_* value that says which container layout
// hContainer refers to; the handle sits at offset 4, not 8, because of the 2-byte packing.
struct TW_CAPABILITY {
    TW_UINT16 Cap;
    TW_UINT16 ConType;
    TW_HANDLE hContainer;
};

// Containers. As they stand in memory they are read and written by offset
// (see the kTw*Offset constants); these declarations document the layout.
struct TW_ONEVALUE {
    TW_UINT16 ItemType;
    // Item follows ItemType directly at offset 2, so it is not 4-byte aligned; hence the memcpy
    // offsets further down.
    TW_UINT32 Item;
};

// A 14-byte header (2 + 3 * 4) after which NumItems items of type ItemType follow, so a filled
// container is larger than sizeof(TW_ENUMERATION).
struct TW_ENUMERATION {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    // CurrentIndex and DefaultIndex are positions in the item list, not item values.
    TW_UINT32 CurrentIndex;
    TW_UINT32 DefaultIndex;
    // A one-element placeholder: e.g. three TWTY_UINT16 items occupy bytes 14 to 19, giving a
    // 20-byte container.
    TW_UINT8 ItemList[1];
};

// Five 4-byte values after the 2-byte ItemType, at offsets 2, 6, 10, 14 and 18, 22 bytes in all.
struct TW_RANGE {
    TW_UINT16 ItemType;
    TW_UINT32 MinValue;
    TW_UINT32 MaxValue;
    TW_UINT32 StepSize;
    TW_UINT32 DefaultValue;
    TW_UINT32 CurrentValue;
};

// Like TW_ENUMERATION without the two indexes, so items start at offset 6.
struct TW_ARRAY {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    TW_UINT8 ItemList[1];
};

// ConditionCode holds a TWCC_* value.
struct TW_STATUS {
    TW_UINT16 ConditionCode;
    TW_UINT16 Data;  // "Reserved" before TWAIN 2.1
};

// The 4-byte Status and the 4-byte Size put the UTF8string handle at offset 8.
struct TW_STATUSUTF8 {
    TW_STATUS Status;
    TW_UINT32 Size;
    TW_HANDLE UTF8string;
};

// The two 2-byte TW_BOOLs put hParent at offset 4.
struct TW_USERINTERFACE {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    TW_HANDLE hParent;
};

// On 64-bit pEvent fills bytes 0 to 8 and TWMessage follows; the packing adds no tail padding, so
// the record is 10 bytes, not 16.
struct TW_EVENT {
    TW_MEMREF pEvent;
    TW_UINT16 TWMessage;
};

// Count at 0, then the 4-byte EOJ at 2, 6 bytes in all.
struct TW_PENDINGXFERS {
    TW_UINT16 Count;
    TW_UINT32 EOJ;  // shares its place with Reserved
};

// Three 4-byte buffer sizes, 12 bytes.
struct TW_SETUPMEMXFER {
    TW_UINT32 MinBufSize;
    TW_UINT32 MaxBufSize;
    TW_UINT32 Preferred;
};

// Flags combines TWMF_* bits saying who owns TheMem and whether it is a pointer or a handle;
// Length is its size in bytes.
struct TW_MEMORY {
    TW_UINT32 Flags;
    TW_UINT32 Length;
    TW_MEMREF TheMem;
};

// After the 2-byte Compression come six 4-byte fields at offsets 2 to 22, so Memory starts at 26
// and the record is 42 bytes on 64-bit.
struct TW_IMAGEMEMXFER {
    TW_UINT16 Compression;
    TW_UINT32 BytesPerRow;
    TW_UINT32 Columns;
    TW_UINT32 Rows;
    TW_UINT32 XOffset;
    TW_UINT32 YOffset;
    TW_UINT32 BytesWritten;
    TW_MEMORY Memory;
};

// The 256-byte FileName puts Format, a TWFF_* value, at 256 and VRefNum at 258, 260 bytes in all.
struct TW_SETUPFILEXFER {
    TW_STR255 FileName;
    TW_UINT16 Format;
    TW_INT16 VRefNum;
};

// The resolutions fill 0 to 8, width and length 8 to 16, SamplesPerPixel 16, the eight
// BitsPerSample 18 to 34, then BitsPerPixel 34, Planar 36, PixelType 38 and Compression 40, 42
// bytes.
struct TW_IMAGEINFO {
    TW_FIX32 XResolution;
    TW_FIX32 YResolution;
    TW_INT32 ImageWidth;
    TW_INT32 ImageLength;
    TW_INT16 SamplesPerPixel;
    TW_INT16 BitsPerSample[8];
    TW_INT16 BitsPerPixel;
    TW_BOOL Planar;
    TW_INT16 PixelType;
    TW_UINT16 Compression;
};

// The 16-byte frame plus three 4-byte counters, 28 bytes.
struct TW_IMAGELAYOUT {
    TW_FRAME Frame;
    TW_UINT32 DocumentNumber;
    TW_UINT32 PageNumber;
    TW_UINT32 FrameNumber;
};

// InfoLength counts the bytes behind hData, which sits at offset 4.
struct TW_CUSTOMDSDATA {
    TW_UINT32 InfoLength;
    TW_HANDLE hData;
};

// No gaps under the packing: the name spans 4 to 260, BatteryPercentage sits at 264, PowerSupply
// at 266, which is not 4-byte aligned, and the six 4-byte fields after it end at 294.
struct TW_DEVICEEVENT {
    TW_UINT32 Event;
    TW_STR255 DeviceName;
    TW_UINT32 BatteryMinutes;
    TW_INT16 BatteryPercentage;
    TW_INT32 PowerSupply;
    TW_FIX32 XResolution;
    TW_FIX32 YResolution;
    TW_UINT32 FlashUsed2;
    TW_UINT32 AutomaticCapture;
    TW_UINT32 TimeBeforeFirstCapture;
    TW_UINT32 TimeBetweenCaptures;
};

// Pointers and counts alternate so that on 64-bit pData falls at offset 16 and the record is 32
// bytes.
struct TW_PASSTHRU {
    TW_MEMREF pCommand;
    TW_UINT32 CommandBytes;
    TW_INT32 Direction;
    TW_MEMREF pData;
    TW_UINT32 DataBytes;
    TW_UINT32 DataBytesXfered;
};

// One 4-byte entry of a palette or response curve: an index and three channel bytes.
struct TW_ELEMENT8 {
    TW_UINT8 Index;
    TW_UINT8 Channel1;
    TW_UINT8 Channel2;
    TW_UINT8 Channel3;
};

// Response[1] is a placeholder for a longer array whose length this record does not carry;
// TW_RGBRESPONSE uses the same layout.
struct TW_GRAYRESPONSE {
    TW_ELEMENT8 Response[1];
};

struct TW_RGBRESPONSE {
    TW_ELEMENT8 Response[1];
};

// 256 fixed entries of 4 bytes after two 2-byte fields, 1028 bytes; NumColors tells how many are
// in use.
struct TW_PALETTE8 {
    TW_UINT16 NumColors;
    TW_UINT16 PaletteType;
    TW_ELEMENT8 Colors[256];
};

// SubSampling, a 4-byte field, sits at offset 2, and the TW_MEMORY arrays start at 18, so their
// pointers are only 2-byte aligned.
struct TW_JPEGCOMPRESSION {
    TW_UINT16 ColorSpace;
    TW_UINT32 SubSampling;
    TW_UINT16 NumComponents;
    TW_UINT16 RestartFrequency;
    TW_UINT16 QuantMap[4];
    TW_MEMORY QuantTable[4];
    TW_UINT16 HuffmanMap[4];
    TW_MEMORY HuffmanDC[2];
    TW_MEMORY HuffmanAC[2];
};

// Four 2-byte codes put Item at offset 8; being pointer-wide, it can hold a value or a handle to
// one.
struct TW_INFO {
    TW_UINT16 InfoID;
    TW_UINT16 ItemType;
    TW_UINT16 NumItems;
    TW_UINT16 ReturnCode;  // CondCode before TWAIN 2
    TW_UINTPTR Item;
};

// NumInfos TW_INFO entries follow from offset 4; Info[1] is only the first of them.
struct TW_EXTIMAGEINFO {
    TW_UINT32 NumInfos;
    TW_INFO Info[1];
};

struct TW_AUDIOINFO {
    TW_STR255 Name;
    TW_UINT32 Reserved;
};

// Two 256-byte names, a context pointer, counters and two TW_STR32 time stamps, then 508 reserved
// bytes.
struct TW_FILESYSTEM {
    TW_STR255 InputName;
    TW_STR255 OutputName;
    TW_MEMREF Context;
    TW_INT32 Recursive;  // shares its place with Subdirectories
    TW_INT32 FileType;   // shares its place with FileSystemType
    TW_UINT32 Size;
    TW_STR32 CreateTimeDate;
    TW_STR32 ModifiedTimeDate;
    TW_UINT32 FreeSpace;
    TW_INT32 NewImageSize;
    TW_UINT32 NumberOfFiles;
    TW_UINT32 NumberOfSnippets;
    TW_UINT32 DeviceGroupMask;
    TW_INT8 Reserved[508];
};

#pragma pack(pop)

// Pointer type the entry-point signatures use for origin and destination identities.
typedef TW_IDENTITY* pTW_IDENTITY;

// ---------------------------------------------------------------------------
// Entry points and the source manager's memory functions.
extern "C" {
// The source manager's entry: origin, destination, DG, DAT, MSG, data.
typedef TW_UINT16 (*DSMENTRYPROC)(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16,
                                  TW_MEMREF);
// A data source's entry: origin, DG, DAT, MSG, data.
typedef TW_UINT16 (*DSENTRYPROC)(pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
// Allocate returns a handle of the given size; its memory is reached only after DSM_MEMLOCK
// returns a pointer, and is given back with DSM_MEMUNLOCK and then DSM_MEMFREE.
typedef TW_HANDLE (*DSM_MEMALLOCATE)(TW_UINT32 size);
typedef void (*DSM_MEMFREE)(TW_HANDLE handle);
typedef TW_MEMREF (*DSM_MEMLOCK)(TW_HANDLE handle);
typedef void (*DSM_MEMUNLOCK)(TW_HANDLE handle);
}

#pragma pack(push, 2)
// Size comes first so a receiver can compare it with sizeof(TW_ENTRYPOINT), 4 + 5 pointers or 44
// bytes on 64-bit, before reading the function pointers that start at offset 4.
struct TW_ENTRYPOINT {
    TW_UINT32 Size;
    DSMENTRYPROC DSM_Entry;
    DSM_MEMALLOCATE DSM_MemAllocate;
    DSM_MEMFREE DSM_MemFree;
    DSM_MEMLOCK DSM_MemLock;
    DSM_MEMUNLOCK DSM_MemUnlock;
};
// DAT_CALLBACK / DAT_CALLBACK2 with MSG_REGISTER_CALLBACK: the application's
// notification entry (a DSMENTRYPROC), called by the source manager with the
// source as origin, the application as destination, DG_CONTROL / DAT_NULL,
// the message and RefCon as data.
struct TW_CALLBACK {
    TW_MEMREF CallBackProc;
    // Only 32 bits here, so a 64-bit pointer does not fit; TW_CALLBACK2 widens RefCon to
    // TW_UINTPTR.
    TW_UINT32 RefCon;
    TW_INT16 Message;
};
// Two pointer-wide fields and a 2-byte Message, 18 bytes on 64-bit.
struct TW_CALLBACK2 {
    TW_MEMREF CallBackProc;
    TW_UINTPTR RefCon;
    TW_INT16 Message;
};
#pragma pack(pop)

// ---------------------------------------------------------------------------
// Layout checks: the fields sit where the standard puts them.
static_assert(sizeof(TW_FIX32) == 4);
static_assert(sizeof(TW_FRAME) == 16);
static_assert(sizeof(TW_VERSION) == 42);
// 4 + 42 + 2 + 2 + 4 + 3 * 34 = 156.
static_assert(sizeof(TW_IDENTITY) == 156);
static_assert(offsetof(TW_IDENTITY, Version) == 4);
static_assert(offsetof(TW_IDENTITY, Version) + offsetof(TW_VERSION, Info) == 12);
static_assert(offsetof(TW_IDENTITY, ProtocolMajor) == 46);
static_assert(offsetof(TW_IDENTITY, ProtocolMinor) == 48);
static_assert(offsetof(TW_IDENTITY, SupportedGroups) == 50);
static_assert(offsetof(TW_IDENTITY, Manufacturer) == 54);
static_assert(offsetof(TW_IDENTITY, ProductFamily) == 88);
static_assert(offsetof(TW_IDENTITY, ProductName) == 122);
// 12 bytes on 64-bit, where natural alignment would give 16.
static_assert(sizeof(TW_CAPABILITY) == 4 + sizeof(void*));
static_assert(offsetof(TW_CAPABILITY, hContainer) == 4);
static_assert(sizeof(TW_ONEVALUE) == 6);
static_assert(offsetof(TW_ONEVALUE, Item) == 2);
static_assert(offsetof(TW_ENUMERATION, NumItems) == 2);
static_assert(offsetof(TW_ENUMERATION, CurrentIndex) == 6);
static_assert(offsetof(TW_ENUMERATION, DefaultIndex) == 10);
static_assert(offsetof(TW_ENUMERATION, ItemList) == 14);
static_assert(sizeof(TW_RANGE) == 22);
static_assert(offsetof(TW_RANGE, CurrentValue) == 18);
static_assert(offsetof(TW_ARRAY, ItemList) == 6);
static_assert(sizeof(TW_STATUS) == 4);
static_assert(sizeof(TW_USERINTERFACE) == 4 + sizeof(void*));
static_assert(offsetof(TW_USERINTERFACE, hParent) == 4);
// 10 bytes on 64-bit.
static_assert(sizeof(TW_EVENT) == sizeof(void*) + 2);
static_assert(sizeof(TW_PENDINGXFERS) == 6);
static_assert(sizeof(TW_SETUPMEMXFER) == 12);
static_assert(sizeof(TW_MEMORY) == 8 + sizeof(void*));
static_assert(offsetof(TW_IMAGEMEMXFER, BytesPerRow) == 2);
static_assert(offsetof(TW_IMAGEMEMXFER, Memory) == 26);
// 26 + 16 = 42 bytes on 64-bit.
static_assert(sizeof(TW_IMAGEMEMXFER) == 26 + sizeof(TW_MEMORY));
static_assert(sizeof(TW_SETUPFILEXFER) == 260);
static_assert(offsetof(TW_SETUPFILEXFER, Format) == 256);
static_assert(sizeof(TW_IMAGEINFO) == 42);
static_assert(offsetof(TW_IMAGEINFO, ImageWidth) == 8);
static_assert(offsetof(TW_IMAGEINFO, BitsPerSample) == 18);
static_assert(offsetof(TW_IMAGEINFO, BitsPerPixel) == 34);
static_assert(offsetof(TW_IMAGEINFO, Compression) == 40);
static_assert(sizeof(TW_IMAGELAYOUT) == 28);
static_assert(sizeof(TW_CUSTOMDSDATA) == 4 + sizeof(void*));
static_assert(offsetof(TW_CUSTOMDSDATA, hData) == 4);
// 44 bytes on 64-bit.
static_assert(sizeof(TW_ENTRYPOINT) == 4 + 5 * sizeof(void*));
static_assert(offsetof(TW_ENTRYPOINT, DSM_Entry) == 4);
// 14 bytes on 64-bit.
static_assert(sizeof(TW_CALLBACK) == sizeof(void*) + 6);
static_assert(sizeof(TW_CALLBACK2) == 2 * sizeof(void*) + 2);
// 4 + 256 + 4 + 2 + 4 + 6 * 4 = 294.
static_assert(sizeof(TW_DEVICEEVENT) == 294);
static_assert(sizeof(TW_PALETTE8) == 4 + 256 * 4);

// Offsets of container fields, for reading and writing container bytes by
// offset (memcpy) instead of through misaligned pointers.
inline constexpr std::size_t kTwItemTypeOffset = 0;
// No assert ties these constants to the structs, so a change to either side must be mirrored by
// hand.
inline constexpr std::size_t kTwOneValueItemOffset = 2;
inline constexpr std::size_t kTwOneValueSize = 6;
inline constexpr std::size_t kTwEnumNumItemsOffset = 2;
inline constexpr std::size_t kTwEnumCurrentIndexOffset = 6;
inline constexpr std::size_t kTwEnumDefaultIndexOffset = 10;
// Item i of byte size s starts at 14 + i * s, e.g. the third TWTY_UINT32 item (i = 2) at 22.
inline constexpr std::size_t kTwEnumItemListOffset = 14;
// ItemType takes 2 bytes, then each 4-byte value follows: 2, 6, 10, 14, 18, ending at 22.
inline constexpr std::size_t kTwRangeMinOffset = 2;
inline constexpr std::size_t kTwRangeMaxOffset = 6;
inline constexpr std::size_t kTwRangeStepOffset = 10;
inline constexpr std::size_t kTwRangeDefaultOffset = 14;
inline constexpr std::size_t kTwRangeCurrentOffset = 18;
inline constexpr std::size_t kTwRangeSize = 22;
inline constexpr std::size_t kTwArrayNumItemsOffset = 2;
// Array items start at 6, 8 bytes earlier than enumeration items, since the two index fields are
// absent.
inline constexpr std::size_t kTwArrayItemListOffset = 6;

// ---------------------------------------------------------------------------
// Data groups and feature flags (SupportedGroups)
inline constexpr TW_UINT32 DG_CONTROL = 0x0001;
inline constexpr TW_UINT32 DG_IMAGE = 0x0002;
inline constexpr TW_UINT32 DG_AUDIO = 0x0004;
// The DF_* bits sit high, apart from the DG_* bits, and mark the source manager, application or
// source as TWAIN 2 aware.
inline constexpr TW_UINT32 DF_DSM2 = 0x10000000;
inline constexpr TW_UINT32 DF_APP2 = 0x20000000;
inline constexpr TW_UINT32 DF_DS2 = 0x40000000;

// Data argument types
inline constexpr TW_UINT16 DAT_NULL = 0x0000;
// Data argument types from 0x8000 up are left for custom use.
inline constexpr TW_UINT16 DAT_CUSTOMBASE = 0x8000;
// The high byte groups the codes: control records here, image records from 0x0101, audio from
// 0x0201 and a later set from 0x0401.
inline constexpr TW_UINT16 DAT_CAPABILITY = 0x0001;
inline constexpr TW_UINT16 DAT_EVENT = 0x0002;
inline constexpr TW_UINT16 DAT_IDENTITY = 0x0003;
inline constexpr TW_UINT16 DAT_PARENT = 0x0004;
inline constexpr TW_UINT16 DAT_PENDINGXFERS = 0x0005;
inline constexpr TW_UINT16 DAT_SETUPMEMXFER = 0x0006;
inline constexpr TW_UINT16 DAT_SETUPFILEXFER = 0x0007;
inline constexpr TW_UINT16 DAT_STATUS = 0x0008;
inline constexpr TW_UINT16 DAT_USERINTERFACE = 0x0009;
inline constexpr TW_UINT16 DAT_XFERGROUP = 0x000A;
inline constexpr TW_UINT16 DAT_TWUNKIDENTITY = 0x000B;
inline constexpr TW_UINT16 DAT_CUSTOMDSDATA = 0x000C;
inline constexpr TW_UINT16 DAT_DEVICEEVENT = 0x000D;
inline constexpr TW_UINT16 DAT_FILESYSTEM = 0x000E;
inline constexpr TW_UINT16 DAT_PASSTHRU = 0x000F;
inline constexpr TW_UINT16 DAT_CALLBACK = 0x0010;
inline constexpr TW_UINT16 DAT_STATUSUTF8 = 0x0011;
inline constexpr TW_UINT16 DAT_CALLBACK2 = 0x0012;
inline constexpr TW_UINT16 DAT_IMAGEINFO = 0x0101;
inline constexpr TW_UINT16 DAT_IMAGELAYOUT = 0x0102;
inline constexpr TW_UINT16 DAT_IMAGEMEMXFER = 0x0103;
inline constexpr TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;
inline constexpr TW_UINT16 DAT_IMAGEFILEXFER = 0x0105;
inline constexpr TW_UINT16 DAT_CIECOLOR = 0x0106;
inline constexpr TW_UINT16 DAT_GRAYRESPONSE = 0x0107;
inline constexpr TW_UINT16 DAT_RGBRESPONSE = 0x0108;
inline constexpr TW_UINT16 DAT_JPEGCOMPRESSION = 0x0109;
inline constexpr TW_UINT16 DAT_PALETTE8 = 0x010A;
inline constexpr TW_UINT16 DAT_EXTIMAGEINFO = 0x010B;
inline constexpr TW_UINT16 DAT_FILTER = 0x010C;
inline constexpr TW_UINT16 DAT_AUDIOFILEXFER = 0x0201;
inline constexpr TW_UINT16 DAT_AUDIOINFO = 0x0202;
inline constexpr TW_UINT16 DAT_AUDIONATIVEXFER = 0x0203;
inline constexpr TW_UINT16 DAT_ICCPROFILE = 0x0401;
inline constexpr TW_UINT16 DAT_IMAGEMEMFILEXFER = 0x0402;
inline constexpr TW_UINT16 DAT_ENTRYPOINT = 0x0403;

// Messages
inline constexpr TW_UINT16 MSG_NULL = 0x0000;
// Custom messages start at 0x8000.
inline constexpr TW_UINT16 MSG_CUSTOMBASE = 0x8000;
// Messages in 0x00xx act on capabilities and simple records; each later block's high byte groups
// one kind of operation.
inline constexpr TW_UINT16 MSG_GET = 0x0001;
inline constexpr TW_UINT16 MSG_GETCURRENT = 0x0002;
inline constexpr TW_UINT16 MSG_GETDEFAULT = 0x0003;
inline constexpr TW_UINT16 MSG_GETFIRST = 0x0004;
inline constexpr TW_UINT16 MSG_GETNEXT = 0x0005;
inline constexpr TW_UINT16 MSG_SET = 0x0006;
inline constexpr TW_UINT16 MSG_RESET = 0x0007;
inline constexpr TW_UINT16 MSG_QUERYSUPPORT = 0x0008;
inline constexpr TW_UINT16 MSG_GETHELP = 0x0009;
inline constexpr TW_UINT16 MSG_GETLABEL = 0x000A;
inline constexpr TW_UINT16 MSG_GETLABELENUM = 0x000B;
inline constexpr TW_UINT16 MSG_SETCONSTRAINT = 0x000C;
// Messages a source sends toward the application rather than receives.
inline constexpr TW_UINT16 MSG_XFERREADY = 0x0101;
inline constexpr TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
inline constexpr TW_UINT16 MSG_CLOSEDSOK = 0x0103;
inline constexpr TW_UINT16 MSG_DEVICEEVENT = 0x0104;
// Opening and closing the source manager (0x03xx) and a source (0x04xx).
inline constexpr TW_UINT16 MSG_OPENDSM = 0x0301;
inline constexpr TW_UINT16 MSG_CLOSEDSM = 0x0302;
inline constexpr TW_UINT16 MSG_OPENDS = 0x0401;
inline constexpr TW_UINT16 MSG_CLOSEDS = 0x0402;
inline constexpr TW_UINT16 MSG_USERSELECT = 0x0403;
// Enabling and disabling a source, then event processing (0x06xx) and transfer control (0x07xx).
inline constexpr TW_UINT16 MSG_DISABLEDS = 0x0501;
inline constexpr TW_UINT16 MSG_ENABLEDS = 0x0502;
inline constexpr TW_UINT16 MSG_ENABLEDSUIONLY = 0x0503;
inline constexpr TW_UINT16 MSG_PROCESSEVENT = 0x0601;
inline constexpr TW_UINT16 MSG_ENDXFER = 0x0701;
inline constexpr TW_UINT16 MSG_STOPFEEDER = 0x0702;
// File system operations used with DAT_FILESYSTEM.
inline constexpr TW_UINT16 MSG_CHANGEDIRECTORY = 0x0801;
inline constexpr TW_UINT16 MSG_CREATEDIRECTORY = 0x0802;
inline constexpr TW_UINT16 MSG_DELETE = 0x0803;
inline constexpr TW_UINT16 MSG_FORMATMEDIA = 0x0804;
inline constexpr TW_UINT16 MSG_GETCLOSE = 0x0805;
inline constexpr TW_UINT16 MSG_GETFIRSTFILE = 0x0806;
inline constexpr TW_UINT16 MSG_GETINFO = 0x0807;
inline constexpr TW_UINT16 MSG_GETNEXTFILE = 0x0808;
inline constexpr TW_UINT16 MSG_RENAME = 0x0809;
inline constexpr TW_UINT16 MSG_COPY = 0x080A;
inline constexpr TW_UINT16 MSG_AUTOMATICCAPTUREDIRECTORY = 0x080B;
// MSG_REGISTER_CALLBACK goes with DAT_CALLBACK or DAT_CALLBACK2.
inline constexpr TW_UINT16 MSG_PASSTHRU = 0x0901;
inline constexpr TW_UINT16 MSG_REGISTER_CALLBACK = 0x0902;
inline constexpr TW_UINT16 MSG_RESETALL = 0x0A01;

// Return codes
inline constexpr TW_UINT16 TWRC_SUCCESS = 0;
// After TWRC_FAILURE or TWRC_CHECKSTATUS a condition code is read with DAT_STATUS.
inline constexpr TW_UINT16 TWRC_FAILURE = 1;
inline constexpr TW_UINT16 TWRC_CHECKSTATUS = 2;
inline constexpr TW_UINT16 TWRC_CANCEL = 3;
inline constexpr TW_UINT16 TWRC_DSEVENT = 4;
inline constexpr TW_UINT16 TWRC_NOTDSEVENT = 5;
inline constexpr TW_UINT16 TWRC_XFERDONE = 6;
inline constexpr TW_UINT16 TWRC_ENDOFLIST = 7;
inline constexpr TW_UINT16 TWRC_INFONOTSUPPORTED = 8;
inline constexpr TW_UINT16 TWRC_DATANOTAVAILABLE = 9;
inline constexpr TW_UINT16 TWRC_BUSY = 10;
inline constexpr TW_UINT16 TWRC_SCANNERLOCKED = 11;

// Condition codes
inline constexpr TW_UINT16 TWCC_SUCCESS = 0;
// TWCC_BUMMER is the general failure code.
inline constexpr TW_UINT16 TWCC_BUMMER = 1;
inline constexpr TW_UINT16 TWCC_LOWMEMORY = 2;
inline constexpr TW_UINT16 TWCC_NODS = 3;
inline constexpr TW_UINT16 TWCC_MAXCONNECTIONS = 4;
inline constexpr TW_UINT16 TWCC_OPERATIONERROR = 5;
inline constexpr TW_UINT16 TWCC_BADCAP = 6;
inline constexpr TW_UINT16 TWCC_BADPROTOCOL = 9;
inline constexpr TW_UINT16 TWCC_BADVALUE = 10;
inline constexpr TW_UINT16 TWCC_SEQERROR = 11;
inline constexpr TW_UINT16 TWCC_BADDEST = 12;
inline constexpr TW_UINT16 TWCC_CAPUNSUPPORTED = 13;
inline constexpr TW_UINT16 TWCC_CAPBADOPERATION = 14;
inline constexpr TW_UINT16 TWCC_CAPSEQERROR = 15;
inline constexpr TW_UINT16 TWCC_DENIED = 16;
inline constexpr TW_UINT16 TWCC_FILEEXISTS = 17;
inline constexpr TW_UINT16 TWCC_FILENOTFOUND = 18;
inline constexpr TW_UINT16 TWCC_NOTEMPTY = 19;
inline constexpr TW_UINT16 TWCC_PAPERJAM = 20;
inline constexpr TW_UINT16 TWCC_PAPERDOUBLEFEED = 21;
inline constexpr TW_UINT16 TWCC_FILEWRITEERROR = 22;
inline constexpr TW_UINT16 TWCC_CHECKDEVICEONLINE = 23;
inline constexpr TW_UINT16 TWCC_INTERLOCK = 24;
inline constexpr TW_UINT16 TWCC_DAMAGEDCORNER = 25;
inline constexpr TW_UINT16 TWCC_FOCUSERROR = 26;
inline constexpr TW_UINT16 TWCC_DOCTOOLIGHT = 27;
inline constexpr TW_UINT16 TWCC_DOCTOODARK = 28;
inline constexpr TW_UINT16 TWCC_NOMEDIA = 29;

// Container types
inline constexpr TW_UINT16 TWON_ARRAY = 3;
// TWON_* go in TW_CAPABILITY::ConType and select the container layout hContainer refers to.
inline constexpr TW_UINT16 TWON_ENUMERATION = 4;
inline constexpr TW_UINT16 TWON_ONEVALUE = 5;
inline constexpr TW_UINT16 TWON_RANGE = 6;
// All-ones markers in 8, 16 and 32 bits, so each fits the width of the field it fills.
inline constexpr TW_UINT16 TWON_DONTCARE8 = 0xFF;
inline constexpr TW_UINT16 TWON_DONTCARE16 = 0xFFFF;
inline constexpr TW_UINT32 TWON_DONTCARE32 = 0xFFFFFFFF;

// Item types
inline constexpr TW_UINT16 TWTY_INT8 = 0;
// Each item type has a fixed byte size given by its typedef, e.g. TWTY_UINT16 2 bytes, TWTY_FIX32
// 4, TWTY_FRAME 16, TWTY_STR32 34.
inline constexpr TW_UINT16 TWTY_INT16 = 1;
inline constexpr TW_UINT16 TWTY_INT32 = 2;
inline constexpr TW_UINT16 TWTY_UINT8 = 3;
inline constexpr TW_UINT16 TWTY_UINT16 = 4;
inline constexpr TW_UINT16 TWTY_UINT32 = 5;
inline constexpr TW_UINT16 TWTY_BOOL = 6;
inline constexpr TW_UINT16 TWTY_FIX32 = 7;
inline constexpr TW_UINT16 TWTY_FRAME = 8;
inline constexpr TW_UINT16 TWTY_STR32 = 9;
inline constexpr TW_UINT16 TWTY_STR64 = 10;
inline constexpr TW_UINT16 TWTY_STR128 = 11;
inline constexpr TW_UINT16 TWTY_STR255 = 12;
// TWTY_HANDLE items are pointer-sized, 8 bytes on 64-bit.
inline constexpr TW_UINT16 TWTY_HANDLE = 15;

// MSG_QUERYSUPPORT flags
inline constexpr TW_INT32 TWQC_GET = 0x0001;
// Bits combined with |, e.g. TWQC_GET | TWQC_SET | TWQC_GETCURRENT = 0x000B.
inline constexpr TW_INT32 TWQC_SET = 0x0002;
inline constexpr TW_INT32 TWQC_GETDEFAULT = 0x0004;
inline constexpr TW_INT32 TWQC_GETCURRENT = 0x0008;
inline constexpr TW_INT32 TWQC_RESET = 0x0010;
inline constexpr TW_INT32 TWQC_SETCONSTRAINT = 0x0020;
inline constexpr TW_INT32 TWQC_CONSTRAINABLE = 0x0040;
// The help and label bits start at 0x0100.
inline constexpr TW_INT32 TWQC_GETHELP = 0x0100;
inline constexpr TW_INT32 TWQC_GETLABEL = 0x0200;
inline constexpr TW_INT32 TWQC_GETLABELENUM = 0x0400;

// TW_MEMORY flags
inline constexpr TW_UINT32 TWMF_APPOWNS = 0x0001;
// One owner bit and one kind bit are combined in TW_MEMORY::Flags, e.g. TWMF_APPOWNS |
// TWMF_POINTER = 0x0009.
inline constexpr TW_UINT32 TWMF_DSMOWNS = 0x0002;
inline constexpr TW_UINT32 TWMF_DSOWNS = 0x0004;
inline constexpr TW_UINT32 TWMF_POINTER = 0x0008;
inline constexpr TW_UINT32 TWMF_HANDLE = 0x0010;

// Languages and countries (only those the suite uses)
inline constexpr TW_UINT16 TWLG_ENGLISH = 2;
inline constexpr TW_UINT16 TWLG_USA = 13;
// Country codes follow international dialling codes: 1, 44 and 86.
inline constexpr TW_UINT16 TWCY_USA = 1;
inline constexpr TW_UINT16 TWCY_UNITEDKINGDOM = 44;
inline constexpr TW_UINT16 TWCY_CHINA = 86;

// Capabilities
inline constexpr TW_UINT16 CAP_CUSTOMBASE = 0x8000;
// Capability codes for TW_CAPABILITY::Cap; custom ones start at CAP_CUSTOMBASE.
inline constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001;
inline constexpr TW_UINT16 ICAP_COMPRESSION = 0x0100;
inline constexpr TW_UINT16 ICAP_PIXELTYPE = 0x0101;
inline constexpr TW_UINT16 ICAP_UNITS = 0x0102;
inline constexpr TW_UINT16 ICAP_XFERMECH = 0x0103;
inline constexpr TW_UINT16 CAP_AUTHOR = 0x1000;
inline constexpr TW_UINT16 CAP_CAPTION = 0x1001;
inline constexpr TW_UINT16 CAP_FEEDERENABLED = 0x1002;
inline constexpr TW_UINT16 CAP_FEEDERLOADED = 0x1003;
inline constexpr TW_UINT16 CAP_TIMEDATE = 0x1004;
inline constexpr TW_UINT16 CAP_SUPPORTEDCAPS = 0x1005;
inline constexpr TW_UINT16 CAP_EXTENDEDCAPS = 0x1006;
inline constexpr TW_UINT16 CAP_AUTOFEED = 0x1007;
inline constexpr TW_UINT16 CAP_CLEARPAGE = 0x1008;
inline constexpr TW_UINT16 CAP_FEEDPAGE = 0x1009;
inline constexpr TW_UINT16 CAP_REWINDPAGE = 0x100A;
inline constexpr TW_UINT16 CAP_INDICATORS = 0x100B;
inline constexpr TW_UINT16 CAP_PAPERDETECTABLE = 0x100D;
inline constexpr TW_UINT16 CAP_UICONTROLLABLE = 0x100E;
inline constexpr TW_UINT16 CAP_DEVICEONLINE = 0x100F;
inline constexpr TW_UINT16 CAP_AUTOSCAN = 0x1010;
inline constexpr TW_UINT16 CAP_THUMBNAILSENABLED = 0x1011;
inline constexpr TW_UINT16 CAP_DUPLEX = 0x1012;
inline constexpr TW_UINT16 CAP_DUPLEXENABLED = 0x1013;
inline constexpr TW_UINT16 CAP_ENABLEDSUIONLY = 0x1014;
inline constexpr TW_UINT16 CAP_CUSTOMDSDATA = 0x1015;
inline constexpr TW_UINT16 CAP_SERIALNUMBER = 0x1024;
inline constexpr TW_UINT16 CAP_DOUBLEFEEDDETECTION = 0x103F;
inline constexpr TW_UINT16 ICAP_AUTOBRIGHT = 0x1100;
inline constexpr TW_UINT16 ICAP_BRIGHTNESS = 0x1101;
inline constexpr TW_UINT16 ICAP_CONTRAST = 0x1103;
inline constexpr TW_UINT16 ICAP_FILTER = 0x1106;
inline constexpr TW_UINT16 ICAP_GAMMA = 0x1108;
inline constexpr TW_UINT16 ICAP_IMAGEFILEFORMAT = 0x110C;
inline constexpr TW_UINT16 ICAP_ORIENTATION = 0x1110;
inline constexpr TW_UINT16 ICAP_PHYSICALWIDTH = 0x1111;
inline constexpr TW_UINT16 ICAP_PHYSICALHEIGHT = 0x1112;
inline constexpr TW_UINT16 ICAP_XNATIVERESOLUTION = 0x1116;
inline constexpr TW_UINT16 ICAP_YNATIVERESOLUTION = 0x1117;
inline constexpr TW_UINT16 ICAP_XRESOLUTION = 0x1118;
inline constexpr TW_UINT16 ICAP_YRESOLUTION = 0x1119;
inline constexpr TW_UINT16 ICAP_BITORDER = 0x111C;
inline constexpr TW_UINT16 ICAP_PIXELFLAVOR = 0x111F;
inline constexpr TW_UINT16 ICAP_PLANARCHUNKY = 0x1120;
inline constexpr TW_UINT16 ICAP_ROTATION = 0x1121;
inline constexpr TW_UINT16 ICAP_SUPPORTEDSIZES = 0x1122;
inline constexpr TW_UINT16 ICAP_BITDEPTH = 0x112B;
inline constexpr TW_UINT16 ICAP_AUTODISCARDBLANKPAGES = 0x1134;
inline constexpr TW_UINT16 ICAP_AUTOMATICBORDERDETECTION = 0x1150;
inline constexpr TW_UINT16 ICAP_AUTOMATICDESKEW = 0x1151;
inline constexpr TW_UINT16 ICAP_AUTOMATICROTATE = 0x1152;
inline constexpr TW_UINT16 ICAP_JPEGQUALITY = 0x1153;
inline constexpr TW_UINT16 ICAP_AUTOSIZE = 0x1156;
inline constexpr TW_UINT16 ICAP_AUTOMATICCROPUSESFRAME = 0x1157;
inline constexpr TW_UINT16 ICAP_AUTOMATICCOLORENABLED = 0x1159;
inline constexpr TW_UINT16 ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE = 0x115A;

// ICAP_XFERMECH
inline constexpr TW_UINT16 TWSX_NATIVE = 0;
// TWSX_MEMORY goes with TW_SETUPMEMXFER and DAT_IMAGEMEMXFER, TWSX_FILE with DAT_SETUPFILEXFER and
// DAT_IMAGEFILEXFER.
inline constexpr TW_UINT16 TWSX_FILE = 1;
inline constexpr TW_UINT16 TWSX_MEMORY = 2;
inline constexpr TW_UINT16 TWSX_MEMFILE = 4;

// ICAP_PIXELTYPE
inline constexpr TW_UINT16 TWPT_BW = 0;
inline constexpr TW_UINT16 TWPT_GRAY = 1;
inline constexpr TW_UINT16 TWPT_RGB = 2;
inline constexpr TW_UINT16 TWPT_PALETTE = 3;
inline constexpr TW_UINT16 TWPT_CMY = 4;
inline constexpr TW_UINT16 TWPT_CMYK = 5;

// ICAP_COMPRESSION
inline constexpr TW_UINT16 TWCP_NONE = 0;
inline constexpr TW_UINT16 TWCP_PACKBITS = 1;
inline constexpr TW_UINT16 TWCP_GROUP31D = 2;
inline constexpr TW_UINT16 TWCP_GROUP31DEOL = 3;
inline constexpr TW_UINT16 TWCP_GROUP32D = 4;
inline constexpr TW_UINT16 TWCP_GROUP4 = 5;
inline constexpr TW_UINT16 TWCP_JPEG = 6;
inline constexpr TW_UINT16 TWCP_LZW = 7;
inline constexpr TW_UINT16 TWCP_JBIG = 8;
inline constexpr TW_UINT16 TWCP_PNG = 9;

// ICAP_IMAGEFILEFORMAT
inline constexpr TW_UINT16 TWFF_TIFF = 0;
// Used for ICAP_IMAGEFILEFORMAT and for TW_SETUPFILEXFER::Format.
inline constexpr TW_UINT16 TWFF_PICT = 1;
inline constexpr TW_UINT16 TWFF_BMP = 2;
inline constexpr TW_UINT16 TWFF_XBM = 3;
inline constexpr TW_UINT16 TWFF_JFIF = 4;
inline constexpr TW_UINT16 TWFF_FPX = 5;
inline constexpr TW_UINT16 TWFF_TIFFMULTI = 6;
inline constexpr TW_UINT16 TWFF_PNG = 7;
inline constexpr TW_UINT16 TWFF_SPIFF = 8;
inline constexpr TW_UINT16 TWFF_EXIF = 9;
inline constexpr TW_UINT16 TWFF_PDF = 10;

// ICAP_SUPPORTEDSIZES
inline constexpr TW_UINT16 TWSS_NONE = 0;
inline constexpr TW_UINT16 TWSS_A4 = 1;
inline constexpr TW_UINT16 TWSS_JISB5 = 2;
inline constexpr TW_UINT16 TWSS_USLETTER = 3;
inline constexpr TW_UINT16 TWSS_USLEGAL = 4;
inline constexpr TW_UINT16 TWSS_A5 = 5;
inline constexpr TW_UINT16 TWSS_ISOB4 = 6;
inline constexpr TW_UINT16 TWSS_ISOB6 = 7;
inline constexpr TW_UINT16 TWSS_USLEDGER = 9;
inline constexpr TW_UINT16 TWSS_USEXECUTIVE = 10;
inline constexpr TW_UINT16 TWSS_A3 = 11;
inline constexpr TW_UINT16 TWSS_ISOB3 = 12;
inline constexpr TW_UINT16 TWSS_A6 = 13;

// ICAP_UNITS
inline constexpr TW_UINT16 TWUN_INCHES = 0;
inline constexpr TW_UINT16 TWUN_CENTIMETERS = 1;
inline constexpr TW_UINT16 TWUN_PICAS = 2;
inline constexpr TW_UINT16 TWUN_POINTS = 3;
inline constexpr TW_UINT16 TWUN_TWIPS = 4;
inline constexpr TW_UINT16 TWUN_PIXELS = 5;
inline constexpr TW_UINT16 TWUN_MILLIMETERS = 6;

// ICAP_PIXELFLAVOR, CAP_DUPLEX, ICAP_PLANARCHUNKY, ICAP_BITORDER
inline constexpr TW_UINT16 TWPF_CHOCOLATE = 0;
// Each pair here belongs to a different capability, so equal numbers across pairs are unrelated.
inline constexpr TW_UINT16 TWPF_VANILLA = 1;
inline constexpr TW_UINT16 TWDX_NONE = 0;
inline constexpr TW_UINT16 TWDX_1PASSDUPLEX = 1;
inline constexpr TW_UINT16 TWDX_2PASSDUPLEX = 2;
inline constexpr TW_UINT16 TWPC_CHUNKY = 0;
inline constexpr TW_UINT16 TWPC_PLANAR = 1;
inline constexpr TW_UINT16 TWBO_LSBFIRST = 0;
inline constexpr TW_UINT16 TWBO_MSBFIRST = 1;

// ICAP_ORIENTATION
inline constexpr TW_UINT16 TWOR_ROT0 = 0;
inline constexpr TW_UINT16 TWOR_ROT90 = 1;
inline constexpr TW_UINT16 TWOR_ROT180 = 2;
inline constexpr TW_UINT16 TWOR_ROT270 = 3;
// Aliases, so PORTRAIT compares equal to ROT0 and LANDSCAPE to ROT270.
inline constexpr TW_UINT16 TWOR_PORTRAIT = TWOR_ROT0;
inline constexpr TW_UINT16 TWOR_LANDSCAPE = TWOR_ROT270;

// ICAP_AUTOSIZE, ICAP_AUTODISCARDBLANKPAGES
inline constexpr TW_UINT16 TWAS_NONE = 0;
inline constexpr TW_UINT16 TWAS_AUTO = 1;
inline constexpr TW_UINT16 TWAS_CURRENT = 2;
// Negative and signed, so these two settings cannot clash with the non-negative values the
// capability carries otherwise.
inline constexpr TW_INT32 TWBP_DISABLE = -2;
inline constexpr TW_INT32 TWBP_AUTO = -1;

// ICAP_FILTER
inline constexpr TW_UINT16 TWFT_RED = 0;
// ICAP_FILTER values; TWFT_NONE is 3, not 0.
inline constexpr TW_UINT16 TWFT_GREEN = 1;
inline constexpr TW_UINT16 TWFT_BLUE = 2;
inline constexpr TW_UINT16 TWFT_NONE = 3;
inline constexpr TW_UINT16 TWFT_WHITE = 4;
inline constexpr TW_UINT16 TWFT_CYAN = 5;
inline constexpr TW_UINT16 TWFT_MAGENTA = 6;
inline constexpr TW_UINT16 TWFT_YELLOW = 7;
inline constexpr TW_UINT16 TWFT_BLACK = 8;

// CAP_DOUBLEFEEDDETECTION
inline constexpr TW_UINT16 TWDF_ULTRASONIC = 0;
// CAP_DOUBLEFEEDDETECTION methods.
inline constexpr TW_UINT16 TWDF_BYLENGTH = 1;
inline constexpr TW_UINT16 TWDF_INFRARED = 2;
