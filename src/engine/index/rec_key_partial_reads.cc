// The further keyed reads: the record at a key's current entry read again, an exact lookup on
// the leading parts of a key (the last of them a text compared over a prefix), and a lookup of
// the nearest entry at or below the leading parts.
//
// The leading-part lookups narrow the key in memory for the length of one search: its part
// count becomes the number of parts given and the width of the last of them the prefix length.
// Both are put back right after the search, so the key header in the file is never affected and
// every later search sees the whole key again.
#include <cstring>

#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_key_compare.h"
#include "engine/index/rec_key_search.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"

namespace {

// Reads the record at record address into record; capacity < 0 trusts the buffer.
int read_record(int file_number, int32_t address, void* record, int32_t capacity, int* deleted,
                int session) {
  if (capacity < 0) return rec_read_record_at(file_number, record, &address, deleted, session);
  return rec_read_record_at_n(file_number, record, capacity, &address, deleted, session);
}

// The codes of the argument checks of one lookup form.
struct leading_codes {
  int part_count;
  int prefix;
};
constexpr leading_codes kPartialCodes = {REC_E_PARTIAL_PART_COUNT, REC_E_PARTIAL_PREFIX};
constexpr leading_codes kNearestCodes = {REC_E_NEAREST_PART_COUNT, REC_E_NEAREST_PREFIX};

// Checks the key and the leading-part arguments; with locking on the key is read again.
int begin_leading(int file_number, int index_number, int key_number, const void* packed_key,
                  int part_count, int prefix_length, const void* record, const int* deleted,
                  const leading_codes& codes, int session, rec_key_ctx* c) {
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, c);
  if (rc < 0) return rc;
  if (packed_key == nullptr || record == nullptr || deleted == nullptr) {
    return REC_E_NULL_ARGUMENT;
  }
  if (rec_locking_on(c->ss)) {
    rc = rec_reload_key(file_number, index_number, key_number, session);
    if (rc < 0) return rc;
  }
  const rec_key_header& h = c->ks->header;
  if (part_count < 1 || part_count > h.part_count) return codes.part_count;
  const rec_key_part& last = h.parts[part_count - 1];
  if (last.type == 's' && (prefix_length < 1 || prefix_length > last.width)) return codes.prefix;
  return 0;
}

// rec_search_key on the key narrowed to its first part_count parts, the last of them a text
// part compared over prefix_length bytes. The key is whole again afterwards.
int search_leading(const rec_key_ctx& c, const void* packed_key, int part_count,
                   int prefix_length, char mode, int32_t* leaf, int* position, int* count) {
  rec_key_header& h = c.ks->header;
  const int16_t whole_count = h.part_count;
  rec_key_part& last = h.parts[part_count - 1];
  const uint16_t whole_width = last.width;
  h.part_count = int16_t(part_count);
  if (last.type == 's') last.width = uint16_t(prefix_length);
  int rc = rec_search_key(c.file, c.index, c.key, packed_key, 0, leaf, position, count, mode,
                          c.session);
  h.part_count = whole_count;
  last.width = whole_width;
  return rc;
}

// Makes the entry at position of the leaf in the node buffer the key's current entry (positioned
// keys only), with the session path as its saved path.
void position_on(const rec_key_ctx& c, int32_t leaf, int position) {
  key_state* ks = c.ks;
  if (ks->positioned != 'y') return;
  std::memcpy(ks->path_area, c.ss->path_buffer, REC_PATH_BUFFER_BYTES);
  ks->current_entry = int16_t(position);
  ks->leaf_address = leaf;
}

int32_t pointer_at(const rec_key_ctx& c, int position) {
  return rec_slot_pointer(c.ks->node_buffer, rec_entry_size(c.ks->header), position);
}

int read_current_key(int file_number, int index_number, int key_number, void* record,
                     int32_t capacity, int* deleted, int session) {
  int count = 0;
  int rc = rec_check_position(file_number, index_number, key_number, &count, nullptr, session);
  if (rc < 0) return rc;
  if (record == nullptr || deleted == nullptr) return REC_E_NULL_ARGUMENT;
  rec_key_ctx c;
  rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  int header_lock = 0, index_lock = 0;
  if (rec_locking_on(c.ss)) {
    index_lock = rec_lock_key_walk(file_number, index_number, key_number, &header_lock, session);
    if (index_lock < 0) return index_lock;
  }
  rc = read_record(file_number, pointer_at(c, c.ks->current_entry), record, capacity, deleted,
                   session);
  if (rec_locking_on(c.ss)) {
    int unlock_rc =
        rec_unlock_key_walk(file_number, index_number, header_lock, index_lock, session);
    if (rc == 0 && unlock_rc < 0) rc = unlock_rc;
  }
  return rc;
}

int read_partial_key(int file_number, int index_number, int key_number, const void* packed_key,
                     int part_count, int prefix_length, void* record, int32_t capacity,
                     int* deleted, int session) {
  rec_key_ctx c;
  int rc = begin_leading(file_number, index_number, key_number, packed_key, part_count,
                         prefix_length, record, deleted, kPartialCodes, session, &c);
  if (rc < 0) return rc;
  int32_t leaf = 0;
  int position = 0, count = 0;
  rc = search_leading(c, packed_key, part_count, prefix_length, REC_MODE_SEARCH, &leaf, &position,
                      &count);
  if (rc < 0) return rc;
  if (rc != 0) return REC_E_NO_PARTIAL_MATCH;
  position_on(c, leaf, position);
  return read_record(file_number, pointer_at(c, position), record, capacity, deleted, session);
}

int read_nearest_key(int file_number, int index_number, int key_number, const void* packed_key,
                     int part_count, int prefix_length, void* record, int32_t capacity,
                     int* deleted, int session) {
  rec_key_ctx c;
  int rc = begin_leading(file_number, index_number, key_number, packed_key, part_count,
                         prefix_length, record, deleted, kNearestCodes, session, &c);
  if (rc < 0) return rc;
  int32_t leaf = 0;
  int position = 0, count = 0;
  int found = search_leading(c, packed_key, part_count, prefix_length, REC_MODE_NEAREST, &leaf,
                             &position, &count);
  if (found < -1) return found;
  if (found == 1) {
    // Above every entry of its leaf. Where a removal took the entry a separator was copied
    // from, entries equal to the value can begin the next leaf: an exact search finds them.
    rc = search_leading(c, packed_key, part_count, prefix_length, REC_MODE_SEARCH, &leaf,
                        &position, &count);
    if (rc < 0) return rc;
    if (rc == 0) {
      found = 0;
    } else {
      found = search_leading(c, packed_key, part_count, prefix_length, REC_MODE_NEAREST, &leaf,
                             &position, &count);
      if (found < -1) return found;
    }
  }
  const int32_t address = count > 0 ? pointer_at(c, position) : -1;
  auto step_back = [&]() {
    return capacity < 0
               ? rec_read_prev_key(file_number, index_number, key_number, record, deleted,
                                   session)
               : rec_read_prev_key_n(file_number, index_number, key_number, record, capacity,
                                     deleted, session);
  };
  if (address <= 0) {
    // The leaf holds no keys: the key is empty (or its tree damaged).
    rc = step_back();
    return rc < 0 ? rc : 1;
  }
  position_on(c, leaf, position);
  if (found == -1) {
    // The entry found lies above the value: the nearest below is the one before it.
    rc = step_back();
    if (rc == 0) return 1;
    if (rc != REC_E_NO_PREV_KEY) return rc;
    rc = capacity < 0 ? rec_read_first_key(file_number, index_number, key_number, record,
                                           deleted, session)
                      : rec_read_first_key_n(file_number, index_number, key_number, record,
                                             capacity, deleted, session);
    return rc < 0 ? rc : 2;
  }
  rc = read_record(file_number, address, record, capacity, deleted, session);
  return rc < 0 ? rc : found;
}

}  // namespace

int rec_read_current_key(int file_number, int index_number, int key_number, void* record,
                         int* deleted, int session) {
  return read_current_key(file_number, index_number, key_number, record, -1, deleted, session);
}

int rec_read_current_key_n(int file_number, int index_number, int key_number, void* record,
                           int32_t capacity, int* deleted, int session) {
  return read_current_key(file_number, index_number, key_number, record,
                          capacity < 0 ? 0 : capacity, deleted, session);
}

int rec_read_partial_key(int file_number, int index_number, int key_number,
                         const void* packed_key, int part_count, int prefix_length, void* record,
                         int* deleted, int session) {
  return read_partial_key(file_number, index_number, key_number, packed_key, part_count,
                          prefix_length, record, -1, deleted, session);
}

int rec_read_partial_key_n(int file_number, int index_number, int key_number,
                           const void* packed_key, int part_count, int prefix_length,
                           void* record, int32_t capacity, int* deleted, int session) {
  return read_partial_key(file_number, index_number, key_number, packed_key, part_count,
                          prefix_length, record, capacity < 0 ? 0 : capacity, deleted, session);
}

int rec_read_nearest_key(int file_number, int index_number, int key_number,
                         const void* packed_key, int part_count, int prefix_length, void* record,
                         int* deleted, int session) {
  return read_nearest_key(file_number, index_number, key_number, packed_key, part_count,
                          prefix_length, record, -1, deleted, session);
}

int rec_read_nearest_key_n(int file_number, int index_number, int key_number,
                           const void* packed_key, int part_count, int prefix_length,
                           void* record, int32_t capacity, int* deleted, int session) {
  return read_nearest_key(file_number, index_number, key_number, packed_key, part_count,
                          prefix_length, record, capacity < 0 ? 0 : capacity, deleted, session);
}
