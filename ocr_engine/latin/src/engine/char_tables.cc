// The fourteen character property tables of the Latin recogniser, filled as
// they stand after the state is made. Codes 0..19 and 26..30 are the Pinyin
// letters, 20..25 the ligature and split-m classes, 128..255 Windows-1252.
#include <cstring>
#include <initializer_list>

#include "glyphcore_latin/engine/state.h"

namespace glyphcore {
namespace {

// Writes v at each listed code; where a later call in the same fill names a code again, the later
// value stands.
void Set(uint8_t* t, std::initializer_list<int> codes, uint8_t v) {
    for (int c : codes) t[c] = v;
}

// Both ends are inclusive, so SetRange(t, 0, 19, v) writes 20 entries.
void SetRange(uint8_t* t, int first, int last, uint8_t v) {
    for (int c = first; c <= last; ++c) t[c] = v;
}

// The cast to uint8_t makes characters above 127 index entries 128..255 rather than a negative
// offset.
void SetChars(uint8_t* t, const char* chars, uint8_t v) {
    for (const char* p = chars; *p != 0; ++p) t[static_cast<uint8_t>(*p)] = v;
}

// Maps each of `from` to the code at the same position of `to`.
void MapChars(uint8_t* t, const char* from, const char* to) {
    // Stops at the end of `from`, so `to` must hold at least as many characters. For example,
    // "0189" onto "olog" sets '0' to 'o', '1' to 'l', '8' to 'o' and '9' to 'g'.
    for (size_t i = 0; from[i] != 0; ++i)
        t[static_cast<uint8_t>(from[i])] = static_cast<uint8_t>(to[i]);
}

// Shifts a run of consecutive codes by one offset: MapRange(t, 217, 220, 249) sends 217 to 249,
// 218 to 250, and so on up to 220 to 252.
void MapRange(uint8_t* t, int first, int last, int firstTarget) {
    for (int c = first; c <= last; ++c) t[c] = static_cast<uint8_t>(firstTarget + c - first);
}

// The Windows-1252 vowels with an accent, grouped by their bare letter: the
// tables class them a bare letter at a time.
struct AccentedVowels {
    char letter;
    // Inclusive bounds of the letter's accented codes.
    int first, last;
};
constexpr AccentedVowels kAccentedVowels[] = {
    {'A', 192, 197}, {'E', 200, 203}, {'I', 204, 207}, {'O', 210, 214}, {'U', 217, 220},
    {'a', 224, 229}, {'e', 232, 235}, {'i', 236, 239}, {'o', 242, 246}, {'u', 249, 252}};

// Gives null for a letter not in kAccentedVowels. Its callers dereference the result at once, so
// they may pass only the ten listed vowels.
const AccentedVowels* AccentedOf(char letter) {
    for (const AccentedVowels& a : kAccentedVowels)
        if (a.letter == letter) return &a;
    return nullptr;
}

void SetAccented(uint8_t* t, const char* letters, uint8_t v) {
    for (const char* p = letters; *p != 0; ++p)
        SetRange(t, AccentedOf(*p)->first, AccentedOf(*p)->last, v);
}

// Maps the accented forms of each of `from` to those of the letter at the
// same position of `to`, accent for accent.
void MapAccented(uint8_t* t, const char* from, const char* to) {
    // Pairs the two ranges from their first codes, so accented forms in the same order line up.
    // 'I' (204..207) onto 'i' (236..239) sends 204 to 236 and 207 to 239.
    for (size_t i = 0; from[i] != 0; ++i)
        MapRange(t, AccentedOf(from[i])->first, AccentedOf(from[i])->last,
                 AccentedOf(to[i])->first);
}

// The Pinyin letters' codes, either side of the ligatures.
void SetPinyin(uint8_t* t, uint8_t v) {
    // Leaves 20..25, the ligature and split-m classes, untouched.
    SetRange(t, 0, 19, v);
    SetRange(t, 26, 30, v);
}

// Every code starts at 2 and the later groups overwrite it. 'J' is left out of the A..Z ranges so
// that only the final group sets it.
void FillExtent(uint8_t* t) {
    std::memset(t, 2, kCharCodes);
    SetRange(t, 0, 24, 3);
    SetRange(t, 26, 30, 3);
    Set(t, {33, 47, 60, 62, 63, 92}, 3);
    SetRange(t, '0', '9', 3);
    SetRange(t, 'A', 'I', 3);
    SetRange(t, 'K', 'Z', 3);
    SetChars(t, "bdfhiklt", 3);
    SetAccented(t, "AEIOUaeiou", 3);
    Set(t, {199, 209, 223, 231, 241}, 3);
    SetChars(t, "gpqy", 6);
    SetChars(t, "()J[]j{}", 7);
}

// Starts as the identity map, so any code not named is its own group. Later lines then override
// it; for example, 'C' and 'c' both land in group 'e'.
void FillShapeGroup(uint8_t* t) {
    for (int c = 0; c < kCharCodes; ++c) t[c] = static_cast<uint8_t>(c);
    SetRange(t, 0, 7, 'o');
    SetRange(t, 9, 11, 8);
    SetRange(t, 12, 15, 'i');
    SetRange(t, 17, 19, 16);
    SetRange(t, 26, 29, 16);
    Set(t, {21, 22}, 'n');
    SetRange(t, 23, 25, 'm');
    t[33] = 'l';
    Set(t, {39, 44, 45, 95, 96}, 46);
    t[40] = 'e';
    t[47] = 'l';
    MapChars(t, "0189", "olog");
    Set(t, {59, 61}, 58);
    t[63] = '7';
    MapChars(t, "BCGHIKLOPSUVWXYZachks", "oeeblxlopouvwxyzoebxo");
    t[126] = 'N';
    t[169] = 64;
    t[199] = 231;
    SetRange(t, 204, 206, 'i');
    t[207] = 239;
    Set(t, {210, 212, 213}, 244);
    Set(t, {211, 214}, '6');
    t[216] = 248;
    MapRange(t, 217, 220, 249);
    Set(t, {224, 225, 226, 228, 229}, 227);
    SetRange(t, 233, 235, 232);
    SetRange(t, 236, 238, 'i');
    Set(t, {242, 245}, 244);
    Set(t, {243, 246}, '6');
}

// Codes outside both letter sets keep the default of 64.
void FillLetterCase(uint8_t* t) {
    std::memset(t, 64, kCharCodes);
    SetChars(t, "abdefghijmnrt", 16);
    SetAccented(t, "ae", 16);
    Set(t, {230, 241}, 16);
    SetChars(t, "ABEFGHJKLMNPQRT", 32);
    SetAccented(t, "AE", 32);
    Set(t, {198, 209}, 32);
}

// Relies on FillCharTables having zeroed the table: every code not named here reads 0.
void FillTopMark(uint8_t* t) {
    SetPinyin(t, 1);
    SetChars(t, "ij", 1);
    SetAccented(t, "AEIOUaeiou", 1);
    Set(t, {209, 221, 241, 253, 255}, 1);
}

// Assignments run in order, so 'J' and 't' get their own values after the groups above.
void FillZones(uint8_t* t) {
    SetChars(t, "68ABDEFGHKLMNRTbdfhk", 1);
    SetAccented(t, "AE", 1);
    t[209] = 1;
    SetPinyin(t, 2);
    SetChars(t, "aemnr", 2);
    SetAccented(t, "ae", 2);
    t[241] = 2;
    SetChars(t, "012CIOQUVWXZclouvwxz", 3);
    SetAccented(t, "IOUiou", 3);
    SetChars(t, "3479PYgpqy", 5);
    Set(t, {221, 253, 255}, 5);
    SetChars(t, "ij", 6);
    SetChars(t, "5Ss", 7);
    t[static_cast<int>('J')] = 21;
    t[static_cast<int>('t')] = 32;
}

}  // namespace

void FillCharTables(CharTables* t) {
    // Zeroing the whole struct first makes every table that is only partly filled read 0 at the
    // codes it does not name.
    std::memset(t, 0, sizeof(*t));
    FillExtent(t->extentClass);
    FillShapeGroup(t->shapeGroup);
    Set(t->isPunctuation,
        {33, 34, 39, 40, 41, 42, 44, 45, 46, 47, 58, 59, 60, 91, 92, 93, 94, 95, 96, 123, 125, 126},
        1);
    Set(t->smallMarkKind, {42, 44, 45, 46, 95, 132}, 1);
    Set(t->smallMarkKind, {34, 39, 94, 96}, 2);

    // The digit range starts at '1', so '0' is not marked tall-only.
    SetRange(t->tallOnly, '1', '9', 1);
    SetChars(t->tallOnly, "ABDEFGHIKLMNRTYbdhkl", 1);
    SetAccented(t->tallOnly, "AE", 1);
    Set(t->tallOnly, {209, 221}, 1);

    SetPinyin(t->smallOnly, 1);
    SetChars(t->smallOnly, "aemnr", 1);
    SetAccented(t->smallOnly, "ae", 1);
    t->smallOnly[241] = 1;

    SetChars(t->descenderOnly, "gqy", 1);
    Set(t->descenderOnly, {253, 255}, 1);
    SetChars(t->spansAll, "()[]{}j", 1);
    SetChars(t->caseAlike, "0COSUVWXZcosuvwxyz", 1);
    FillLetterCase(t->letterCase);
    FillTopMark(t->hasTopMark);
    FillZones(t->zoneClasses);

    // Look-alikes map to a small letter; for example, '$' goes to 's', '(' to 'c' and 'l' to 'i'.
    // Unmapped codes stay 0.
    MapChars(t->smallForm, "$([015CDIOQSUVWXZl", "sccoiscoioosuvwxzi");
    MapAccented(t->smallForm, "IOU", "iou");

    // Only letters whose capital is the same shape enlarged get a capital form here; every other
    // code stays 0.
    MapChars(t->capitalForm, "cosuvwxz", "COSUVWXZ");
    MapAccented(t->capitalForm, "iou", "IOU");
}

}  // namespace glyphcore
