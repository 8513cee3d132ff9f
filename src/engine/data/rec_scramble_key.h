// The 128-bit key of the byte scrambling: four 32-bit words K0-K3 shared by every reader and
// writer of engine files.
//
// The key comes, in this order of precedence, from rec_set_scrambling_key, from the environment
// variable OBJDB_SCRAMBLE_KEY (32 hex digits: K0, K1, K2, K3, each 8 digits, most significant
// first) read at every session open, or from the built-in default. A malformed setting is
// refused whole; the key is never printed or logged.
#pragma once

#include <cstdint>

constexpr const char* REC_SCRAMBLE_KEY_VARIABLE = "OBJDB_SCRAMBLE_KEY";
constexpr int REC_SCRAMBLE_KEY_DIGITS = 32;

// The key in use.
extern uint32_t rec_scramble_key[4];

// Loads the key setting for a session open: nothing when a key was set by call, else
// OBJDB_SCRAMBLE_KEY or the default. 0, or REC_E_BAD_SCRAMBLE_KEY leaving the key unchanged.
int rec_load_scrambling_key_setting();
// Parses 32 hex digits into four words; false (words untouched) unless text is exactly that.
bool rec_parse_scrambling_key(const char* text, uint32_t words[4]);
