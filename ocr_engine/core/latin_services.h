// What the engine core uses of the Latin recogniser's state (made in latin/).
#pragma once

struct LatinState;

// Sets *state to null, then makes a state with English (101) and the first
// `count` of code0..code2 that are not 101. Returns 0, -1005 (count >= 3),
// -1007 (database missing or unnamed), -1100 (stored name differs), -1004 (no
// memory) or -1 (no lexicon record); nothing is handed out on failure.
int CreateLatinState(LatinState** state, int code0, int code1, int code2, int count);
// Releases a state; accepts null.
void DestroyLatinState(LatinState* state);
