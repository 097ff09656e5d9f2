// Drives the data source's entry with triplets whose records carry bytes from
// the input: capability messages with containers of every type (one value,
// enumeration, array, range, none and unknown) for every registered
// capability, and the plain records of state 4 (status, layout, setups,
// pending transfers, custom data, user interface, events, memory transfers).
// One source stays open on the simulated scanner's default profile; each
// input starts from its defaults and plays its calls. No call may crash,
// leave an application container marked in flight, or leak the source
// manager's memory once the application has freed what it was handed.
//
// Input: a list of calls, each starting with a byte whose low two bits pick
// capability (0, 1), record (2) or reset-all (3); the bytes after it are
// read as the call needs them (missing bytes read as 0).
#include <linux/limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "entry/source_identity.h"
#include "kvtest/environment.h"
#include "skanvel_sim/sim.h"
#include "twain/memory.h"
#include "twain/twain_defs.h"
#include "twain_dsm/dsm_control.h"

namespace {

constexpr size_t kMaxCalls = 64;
constexpr size_t kMaxItems = 40;  // items of an enumeration or array
constexpr size_t kMaxRecordBytes = 300;

struct Reader {
    const uint8_t* data;
    size_t size, pos = 0;
    bool More() const { return pos < size; }
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }
    void Fill(void* out, size_t n) {
        auto* p = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < n; ++i) p[i] = Byte();
    }
};

void Check(bool ok) {
    if (!ok) std::abort();
}

TW_IDENTITY g_app{};
std::vector<TW_UINT16> g_cap_ids;  // CAP_SUPPORTEDCAPS of an open source

Twain::Result Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    const Twain::Result r = korvel::route_to_source(&g_app, dg, dat, msg, data);
    Check(Twain::app_container_in_flight() == nullptr);
    return r;
}

TW_HANDLE HandleWith(const std::vector<uint8_t>& bytes) {
    TW_HANDLE h = kv_dsm_mem_allocate(static_cast<TW_UINT32>(bytes.empty() ? 1 : bytes.size()));
    if (h != nullptr && !bytes.empty()) {
        std::memcpy(kv_dsm_mem_lock(h), bytes.data(), bytes.size());
        kv_dsm_mem_unlock(h);
    }
    return h;
}

bool Open() {
    TW_ENTRYPOINT ep{};
    kv_dsm_get_entrypoint(&ep);
    Call(DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &ep);
    TW_IDENTITY ds = korvel::source_identity();
    return Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ds).return_code == TWRC_SUCCESS;
}

// The registry names this program's folder, where libskanvel.so lies.
void Setup() {
    char exe[PATH_MAX] = {};
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) std::abort();
    std::string bin(exe);
    bin.resize(bin.rfind('/'));
    {
        // Only the open reads the registry; a fuzzing run may end without exit
        // handlers, so its folder goes right after.
        const kvtest::TempDir dir("ds_entry_fuzz");
        if (dir.path().empty()) std::abort();
        const std::string registry = dir / "registry.ini";
        std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KorvoScan]\nAppDirectory=" << bin
                                << "\n";
        setenv("KV_REGISTRY_FILE", registry.c_str(), 1);
        g_app.Id = 101;
        g_app.ProtocolMajor = 2;
        g_app.ProtocolMinor = 4;
        g_app.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
        std::strcpy(g_app.ProductName, "Fuzzing application");
        skanvel_sim::reset(skanvel_sim::default_profile());
        korvel::reset_process_state();
        if (!Open()) std::abort();
    }
    TW_CAPABILITY cap{CAP_SUPPORTEDCAPS, TWON_DONTCARE16, nullptr};
    Check(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap).return_code == TWRC_SUCCESS);
    const auto* array = static_cast<const uint8_t*>(kv_dsm_mem_lock(cap.hContainer));
    uint32_t n = 0;
    std::memcpy(&n, array + 2, 4);
    for (uint32_t i = 0; i < n; ++i) {
        TW_UINT16 id = 0;
        std::memcpy(&id, array + 6 + 2 * i, 2);
        g_cap_ids.push_back(id);
    }
    kv_dsm_mem_unlock(cap.hContainer);
    kv_dsm_mem_free(cap.hContainer);
    Check(!g_cap_ids.empty());
    // Closed as an application closes it.
    std::atexit([] {
        TW_IDENTITY ds{};
        Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &ds);
        korvel::reset_process_state();
    });
}

// A handle from the source manager's memory functions has no size the source
// can ask: an application's container must hold what its own header declares,
// and the source reads that far. Raw bytes are padded to it; a declared count
// too large to pad becomes 0. The fixed header is completed first, so a count
// cut short is read as the zero-padded value the source will see.
void RoomForWhatItDeclares(std::vector<uint8_t>& b, TW_UINT16 conType,
                           const uint16_t (&itemBytesOf)[16]) {
    constexpr size_t kMaxPadded = size_t{1} << 20;
    constexpr size_t kCountedHeader = 6;  // ItemType and NumItems
    if (b.size() < kCountedHeader) b.resize(kCountedHeader);
    auto u16 = [&](size_t at) { return at + 2 <= b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0; };
    auto u32 = [&](size_t at) {
        return at + 4 <= b.size() ? uint32_t(u16(at) | u16(at + 2) << 16) : 0u;
    };
    const uint16_t itemType = u16(0);
    const size_t itemBytes = itemType < 16 ? itemBytesOf[itemType] : 0;
    size_t declared = 0;
    switch (conType) {
        case TWON_ONEVALUE:
            declared = 2 + std::max<size_t>(4, itemBytes);
            break;
        case TWON_ENUMERATION:
            declared = 14 + size_t{u32(2)} * itemBytes;
            break;
        case TWON_ARRAY:
            declared = 6 + size_t{u32(2)} * itemBytes;
            break;
        case TWON_RANGE:
            declared = 22;
            break;
        default:
            declared = 6;
            break;
    }
    if (declared > kMaxPadded) {
        for (size_t i = 2; i < 6 && i < b.size(); ++i) b[i] = 0;
        declared = conType == TWON_ENUMERATION ? 14 : 6;
    }
    if (b.size() < declared) b.resize(declared);
}

// A container of the chosen type: its header made to agree with the items
// that follow, or (one time in eight) raw bytes as they come.
std::vector<uint8_t> Container(Reader& in, TW_UINT16 conType) {
    const uint8_t shape = in.Byte();
    std::vector<uint8_t> b;
    auto put16 = [&](uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) { put16(uint16_t(v)), put16(uint16_t(v >> 16)); };
    // Bytes per item of TWTY_INT8 .. TWTY_HANDLE (frames 16, strings with room).
    static constexpr uint16_t kItemBytes[16] = {1,  2,  4,  1,   2,   4,    2,    4,
                                                16, 34, 66, 130, 256, 1026, 1024, 8};
    if ((shape & 7) == 7) {
        b.resize(in.Byte());
        in.Fill(b.data(), b.size());
        RoomForWhatItDeclares(b, conType, kItemBytes);
        return b;
    }
    const uint16_t itemType = in.Byte() % 16;  // TWTY_INT8 .. TWTY_STR255 and beyond
    const size_t itemBytes = kItemBytes[itemType];
    put16(itemType);
    auto items = [&](size_t count) {
        for (size_t i = 0; i < count * itemBytes; ++i) b.push_back(in.Byte());
    };
    switch (conType) {
        case TWON_ONEVALUE:
            b.resize(b.size() + 4);
            in.Fill(b.data() + 2, 4);
            if (itemBytes > 4) items(1);  // strings follow the header
            break;
        case TWON_ENUMERATION: {
            const uint32_t count = in.Byte() % kMaxItems;
            put32(count);
            put32(shape & 8 ? in.U32() : in.Byte() % (count + 1));   // current
            put32(shape & 16 ? in.U32() : in.Byte() % (count + 1));  // default
            items(count);
            break;
        }
        case TWON_ARRAY: {
            const uint32_t count = in.Byte() % kMaxItems;
            put32(count);
            items(count);
            break;
        }
        case TWON_RANGE:
            for (int i = 0; i < 5; ++i) put32(in.U32());  // min, max, step, default, current
            break;
        default:
            items(in.Byte() % 4);
            break;
    }
    RoomForWhatItDeclares(b, conType, kItemBytes);
    return b;
}

void CapabilityCall(Reader& in, uint8_t op) {
    static constexpr TW_UINT16 kMessages[] = {MSG_GET,          MSG_GETCURRENT,   MSG_GETDEFAULT,
                                              MSG_SET,          MSG_SET,          MSG_RESET,
                                              MSG_QUERYSUPPORT, MSG_SETCONSTRAINT};
    static constexpr TW_UINT16 kTypes[] = {TWON_ONEVALUE, TWON_ENUMERATION, TWON_ARRAY,
                                           TWON_RANGE,    TWON_DONTCARE16,  0x1234};
    const uint16_t pick = in.U16();
    const TW_UINT16 id = (op & 4) ? pick : g_cap_ids[pick % g_cap_ids.size()];
    const TW_UINT16 msg = kMessages[in.Byte() % std::size(kMessages)];
    const TW_UINT16 conType = kTypes[in.Byte() % std::size(kTypes)];
    const bool withContainer = msg == MSG_SET || msg == MSG_SETCONSTRAINT || (op & 8) != 0;
    TW_HANDLE mine = withContainer ? HandleWith(Container(in, conType)) : nullptr;
    TW_CAPABILITY cap{id, conType, mine};
    Call(DG_CONTROL, DAT_CAPABILITY, msg, &cap);
    // The application frees what it passed and any reply it was handed.
    if (cap.hContainer != nullptr && cap.hContainer != mine) kv_dsm_mem_free(cap.hContainer);
    if (mine != nullptr) kv_dsm_mem_free(mine);
}

void RecordCall(Reader& in) {
    struct Target {
        TW_UINT32 dg;
        TW_UINT16 dat;
    };
    static constexpr Target kTargets[] = {
        {DG_CONTROL, DAT_STATUS},        {DG_CONTROL, DAT_PENDINGXFERS},
        {DG_CONTROL, DAT_SETUPMEMXFER},  {DG_CONTROL, DAT_SETUPFILEXFER},
        {DG_CONTROL, DAT_XFERGROUP},     {DG_CONTROL, DAT_CUSTOMDSDATA},
        {DG_CONTROL, DAT_USERINTERFACE}, {DG_CONTROL, DAT_EVENT},
        {DG_IMAGE, DAT_IMAGEINFO},       {DG_IMAGE, DAT_IMAGELAYOUT},
        {DG_IMAGE, DAT_IMAGEMEMXFER},    {DG_IMAGE, DAT_IMAGENATIVEXFER},
        {DG_CONTROL, DAT_DEVICEEVENT},   {DG_IMAGE, DAT_IMAGEFILEXFER},
    };
    const Target t = kTargets[in.Byte() % std::size(kTargets)];
    TW_UINT16 msg = in.Byte() % 0x0C;
    if (t.dat == DAT_USERINTERFACE && msg == MSG_ENABLEDS) msg = MSG_ENABLEDSUIONLY;
    alignas(16) uint8_t record[kMaxRecordBytes] = {};
    in.Fill(record, in.Byte() % kMaxRecordBytes);
    // Pointers in records are the application's own, never input bytes.
    TW_HANDLE given = nullptr;
    alignas(16) uint8_t event[64] = {};
    alignas(16) uint8_t buffer[4096] = {};
    if (t.dat == DAT_CUSTOMDSDATA) {
        auto* custom = reinterpret_cast<TW_CUSTOMDSDATA*>(record);
        std::vector<uint8_t> bytes(in.Byte());
        in.Fill(bytes.data(), bytes.size());
        given = msg == MSG_SET ? HandleWith(bytes) : nullptr;
        custom->InfoLength = given != nullptr ? static_cast<TW_UINT32>(bytes.size()) : 0;
        custom->hData = given;
    } else if (t.dat == DAT_USERINTERFACE) {
        reinterpret_cast<TW_USERINTERFACE*>(record)->hParent = nullptr;
    } else if (t.dat == DAT_EVENT) {
        in.Fill(event, sizeof event);
        reinterpret_cast<TW_EVENT*>(record)->pEvent = event;
    } else if (t.dat == DAT_IMAGEMEMXFER) {
        TW_IMAGEMEMXFER* mem = reinterpret_cast<TW_IMAGEMEMXFER*>(record);
        mem->Memory.TheMem = buffer;
        const TW_UINT32 asked = mem->Memory.Length;  // packed: read by value
        mem->Memory.Length = asked < sizeof buffer ? asked : TW_UINT32{sizeof buffer};
        mem->Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
    } else if (t.dat == DAT_IMAGENATIVEXFER) {
        std::memset(record, 0, sizeof(TW_HANDLE));
    }
    const bool nullRecord = t.dat == DAT_IMAGEFILEXFER || (in.Byte() & 0x1F) == 0;
    const Twain::Result r = Call(t.dg, t.dat, msg, nullRecord ? nullptr : record);
    if (nullRecord) {
        if (given != nullptr) kv_dsm_mem_free(given);
        return;
    }
    if (t.dat == DAT_CUSTOMDSDATA) {
        TW_CUSTOMDSDATA reply;
        std::memcpy(&reply, record, sizeof reply);
        if (reply.hData != nullptr && reply.hData != given) kv_dsm_mem_free(reply.hData);
        if (given != nullptr) kv_dsm_mem_free(given);
    } else if (t.dat == DAT_IMAGENATIVEXFER && r.return_code == TWRC_XFERDONE) {
        TW_HANDLE image = nullptr;
        std::memcpy(&image, record, sizeof image);
        kv_dsm_mem_free(image);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (Setup(), true);
    (void)ready;
    kv_dsm_memory_counters before{};
    kv_dsm_get_memory_counters(&before);
    // One source stays open (opening loads the scanner library); each input
    // starts from the defaults, back in state 4.
    TW_USERINTERFACE ui{};
    Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    Call(DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, nullptr);
    Reader in{data, size};
    for (size_t n = 0; n < kMaxCalls && in.More(); ++n) {
        const uint8_t op = in.Byte();
        switch (op & 3) {
            case 0:
            case 1:
                CapabilityCall(in, op);
                break;
            case 2:
                RecordCall(in);
                break;
            default:
                Call(DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, nullptr);
                break;
        }
    }
    kv_dsm_memory_counters after{};
    kv_dsm_get_memory_counters(&after);
    Check(after.live_handles == before.live_handles);
    Check(after.locked_handles == before.locked_handles);
    return 0;
}
