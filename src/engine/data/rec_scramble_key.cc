// The scrambling key setting: default, environment variable and host call.
#include "engine/data/rec_scramble_key.h"

#include <cstdlib>

#include "engine/data/rec_codes.h"
#include "objdb/rec_data.h"

// Default key, used when neither the call nor the environment gives one.
static constexpr uint32_t REC_DEFAULT_SCRAMBLE_KEY[4] = {0x6F626A64u, 0x622D7363u, 0x72616D62u,
                                                         0x6C652D31u};

uint32_t rec_scramble_key[4] = {REC_DEFAULT_SCRAMBLE_KEY[0], REC_DEFAULT_SCRAMBLE_KEY[1],
                                REC_DEFAULT_SCRAMBLE_KEY[2], REC_DEFAULT_SCRAMBLE_KEY[3]};
// True once the host set the key by call: the environment is then not consulted.
static bool key_set_by_call = false;

static int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool rec_parse_scrambling_key(const char* text, uint32_t words[4]) {
  if (text == nullptr) return false;
  uint32_t parsed[4] = {0, 0, 0, 0};
  for (int i = 0; i < REC_SCRAMBLE_KEY_DIGITS; ++i) {
    int v = hex_digit_value(text[i]);  // stops at the terminator: it is no hex digit
    if (v < 0) return false;
    parsed[i / 8] = (parsed[i / 8] << 4) | static_cast<uint32_t>(v);
  }
  if (text[REC_SCRAMBLE_KEY_DIGITS] != '\0') return false;
  for (int i = 0; i < 4; ++i) words[i] = parsed[i];
  return true;
}

int rec_load_scrambling_key_setting() {
  if (key_set_by_call) return 0;
  const char* text = std::getenv(REC_SCRAMBLE_KEY_VARIABLE);
  if (text == nullptr) {
    for (int i = 0; i < 4; ++i) rec_scramble_key[i] = REC_DEFAULT_SCRAMBLE_KEY[i];
    return 0;
  }
  if (!rec_parse_scrambling_key(text, rec_scramble_key)) return REC_E_BAD_SCRAMBLE_KEY;
  return 0;
}

int rec_set_scrambling_key(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3) {
  rec_scramble_key[0] = k0;
  rec_scramble_key[1] = k1;
  rec_scramble_key[2] = k2;
  rec_scramble_key[3] = k3;
  key_set_by_call = true;
  return 0;
}

int rec_clear_scrambling_key(void) {
  key_set_by_call = false;
  for (int i = 0; i < 4; ++i) rec_scramble_key[i] = REC_DEFAULT_SCRAMBLE_KEY[i];
  return 0;
}
