// Creating, opening and closing index files.
//
// A new index file holds its prefix, the key count, the key header table and one empty root
// leaf per key; it is opened at once. Opening checks everything the file says about its keys
// (key count, each key header against the node size rule, root addresses, root nodes) before
// any key is used, so that a damaged or foreign file is refused with a code. A failed create
// leaves no file behind; a failed open leaves the file untouched.
#include <cstring>

#include "engine/data/rec_session.h"
#include "engine/index/index_file_format.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_buffers.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_index_io.h"
#include "engine/index/rec_key_insert.h"
#include "engine/index/rec_node_ops.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"

namespace {

const char* const kMagic = "QEA";

// Reads and checks the key descriptors, writing back capacities, widths and flags. Gives the
// decoded headers (root addresses not yet set) and the node sizes.
int check_descriptors(int key_count, unsigned char* kd, rec_key_header* headers,
                      int32_t* node_sizes, char* flags) {
  for (int k = 0; k < key_count; ++k) {
    uint8_t* d = kd + k * REC_KEY_DESCRIPTOR_BYTES;
    rec_key_header& h = headers[k];
    std::memset(&h, 0, sizeof h);
    uint32_t request = rec_get_u32(d + REC_KD_CAPACITY);
    if (request != 0 && (request < 2 || request > 32000)) return REC_E_CAPACITY_REQUEST;
    rec_put_u32(d + REC_KD_CAPACITY, 2 * request);
    int16_t parts = rec_get_i16(d + REC_KD_PART_COUNT);
    if (parts < 1 || parts > REC_MAX_PARTS) return REC_E_PART_COUNT;
    int32_t sum = 0;
    for (int j = 0; j < parts; ++j) {
      char type = char(d[REC_KD_TYPES + j]);
      uint8_t* width_at = d + REC_KD_WIDTHS + 2 * j;
      int width = rec_part_type_width(type);
      if (width < 0) return REC_E_PART_TYPE;
      if (width == 0) {
        width = rec_get_u16(width_at);
        if (width < 1 || width > REC_MAX_TEXT_WIDTH) return REC_E_TEXT_WIDTH;
      } else {
        rec_put_u16(width_at, uint16_t(width));
      }
      uint16_t offset = rec_get_u16(d + REC_KD_OFFSETS + 2 * j);
      if (offset > REC_MAX_PART_OFFSET) return REC_E_PART_OFFSET;
      h.parts[j] = {type, uint16_t(width), offset};
      sum += width;
    }
    char* flag = reinterpret_cast<char*>(d + REC_KD_POSITIONED);
    int rc = rec_yes_no(flag);
    if (rc < 0) return rc;
    flags[k] = *flag;
    int32_t capacity = 0, node_size = 0;
    rec_node_size_rule(sum, parts, request, &capacity, &node_size);
    rec_put_u32(d + REC_KD_CAPACITY, uint32_t(capacity));
    if (node_size > REC_MAX_NODE_SIZE) return REC_E_NODE_SIZE;
    h.capacity = uint16_t(capacity);
    h.node_size = uint16_t(node_size);
    h.part_count = parts;
    h.key_length = uint16_t(sum + 4);
    node_sizes[k] = node_size;
  }
  return 0;
}

// Writes a new index file's contents: prefix, key count, key headers, root leaves.
int write_new_file(int file_number, int index_number, int session, bool* whole_lock) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, 0, 0, session, &c);
  if (rc < 0) return rc;
  rc = rec_write_prefix(c.ix->handle, kMagic);
  if (rc < 0) return rc;
  uint8_t count[4];
  rec_put_i32(count, c.ix->key_count);
  if (rec_ix_seek(c.ix->handle, REC_IX_KEY_COUNT_OFFSET) != REC_IX_KEY_COUNT_OFFSET ||
      rec_ix_write(c.ix->handle, count, 4, 0) < 4) {
    return REC_E_KEY_COUNT_WRITE;
  }
  rc = rec_write_key_headers(file_number, index_number, session);
  if (rc < 0) return rc;
  for (int k = 0; k < c.ix->key_count; ++k) {
    key_state* ks = c.ix->keys[k];
    rc = rec_write_node(file_number, index_number, k, ks->root_copy, ks->header.root, session);
    if (rc < 0) return rc;
    if (k == 0 && *whole_lock) {
      *whole_lock = false;
      rc = rec_lock_region(c.ix->handle, 0, file_number, index_number, REC_WHOLE_FILE_OFFSET,
                           REC_WHOLE_FILE_LENGTH, session);
      if (rc < 0) return rc;
    }
  }
  return 0;
}

// Undoes a create or open that failed after its file was opened.
void abandon(int file_number, int index_number, int session, bool whole_lock,
             const char* remove_path) {
  index_control* ix = rec_sessions[session].slots[file_number].index_links[index_number];
  if (whole_lock) {
    rec_lock_region(ix->handle, 0, file_number, index_number, REC_WHOLE_FILE_OFFSET,
                    REC_WHOLE_FILE_LENGTH, session);
  }
  rec_ix_close(ix->handle);
  ix->handle = -1;
  if (remove_path != nullptr) rec_ix_remove(remove_path);
  rec_free_index_buffers(file_number, index_number, session);
}

int lock_whole(int file_number, int index_number, int session, bool* taken) {
  *taken = false;
  if (rec_sessions[session].locking != 'y') return 0;
  index_control* ix = rec_sessions[session].slots[file_number].index_links[index_number];
  int rc = rec_lock_region(ix->handle, 1, file_number, index_number, REC_WHOLE_FILE_OFFSET,
                           REC_WHOLE_FILE_LENGTH, session);
  if (rc < 0) return rc;
  *taken = rc == 1;
  return 0;
}

// Steps of an open after the control block and handle exist. *whole_lock tracks the lock.
int open_contents(int file_number, int index_number, char* positioned_flags, int session,
                  bool* whole_lock) {
  rec_session_state* ss = &rec_sessions[session];
  index_control* ix = ss->slots[file_number].index_links[index_number];
  int rc = lock_whole(file_number, index_number, session, whole_lock);
  if (rc < 0) return rc;
  rc = rec_check_prefix(ix->handle, kMagic);
  if (rc < 0) return rc;
  uint8_t count_bytes[2];
  if (rec_ix_seek(ix->handle, REC_IX_KEY_COUNT_OFFSET) != REC_IX_KEY_COUNT_OFFSET) {
    return REC_E_KEY_COUNT_SEEK;
  }
  if (rec_ix_read(ix->handle, count_bytes, 2, 0) < 2) return REC_E_KEY_COUNT_READ;
  int16_t key_count = rec_get_i16(count_bytes);
  if (key_count < 1 || key_count > REC_MAX_KEYS) return REC_E_BAD_KEY_COUNT;
  // Node addresses are checked against the file's end from the first header on.
  int64_t size = rec_ix_size(ix->handle);
  if (size < 0 || size > INT32_MAX) return REC_E_INDEX_SIZE;
  ix->end_address = int32_t(size);
  rc = rec_alloc_index_buffers(file_number, index_number, key_count, nullptr, nullptr,
                               REC_PHASE_KEYS, session);
  if (rc < 0) return rc;
  rc = rec_read_key_headers(file_number, index_number, session);
  if (rc < 0) return rc;
  int32_t node_sizes[REC_MAX_KEYS];
  char flags[REC_MAX_KEYS];
  for (int k = 0; k < key_count; ++k) {
    rc = rec_yes_no(&positioned_flags[k]);
    if (rc < 0) return rc;
    flags[k] = positioned_flags[k];
    node_sizes[k] = ix->keys[k]->header.node_size;
  }
  rc = rec_alloc_index_buffers(file_number, index_number, key_count, node_sizes, flags,
                               REC_PHASE_BUFFERS, session);
  if (rc < 0) return rc;
  for (int k = 0; k < key_count; ++k) {
    key_state* ks = ix->keys[k];
    rc = rec_read_node(file_number, index_number, k, ks->header.root, ks->root_copy, session);
    if (rc < 0) return rc;
  }
  ix->changed = 'n';
  if (*whole_lock) {
    *whole_lock = false;
    rc = rec_lock_region(ix->handle, 0, file_number, index_number, REC_WHOLE_FILE_OFFSET,
                         REC_WHOLE_FILE_LENGTH, session);
    if (rc < 0) return rc;
  }
  return 0;
}

}  // namespace

int rec_create_index_file(int file_number, const char* path, int key_count,
                          unsigned char* key_descriptors, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (path == nullptr) return REC_E_NULL_ARGUMENT;
  if (unsigned(key_count) > unsigned(REC_MAX_KEYS)) return REC_E_TOO_MANY_KEYS;
  if (key_count == 0) return REC_E_NO_KEYS;
  if (key_descriptors == nullptr) return REC_E_NULL_ARGUMENT;
  rec_key_header headers[REC_MAX_KEYS];
  int32_t node_sizes[REC_MAX_KEYS];
  char flags[REC_MAX_KEYS];
  rc = check_descriptors(key_count, key_descriptors, headers, node_sizes, flags);
  if (rc < 0) return rc;
  if (rec_ix_exists(path)) return REC_E_INDEX_EXISTS;
  int index_number = 0;
  rc = rec_take_index_number(file_number, &index_number, session);
  if (rc < 0) return rc;
  rc = rec_alloc_index_buffers(file_number, index_number, key_count, node_sizes, flags,
                               REC_PHASE_ALL, session);
  if (rc < 0) return rc;
  index_control* ix = rec_sessions[session].slots[file_number].index_links[index_number];
  int handle = rec_ix_create(path, session);
  if (handle < 0) {
    rec_free_index_buffers(file_number, index_number, session);
    return REC_E_INDEX_CREATE;
  }
  ix->handle = int16_t(handle);
  ix->end_address = REC_IX_FIRST_NODE;
  ix->key_count = int16_t(key_count);
  for (int k = 0; k < key_count; ++k) {
    key_state* ks = ix->keys[k];
    ks->header = headers[k];
    ks->header.root = ix->end_address;
    ix->end_address += node_sizes[k];
    rec_node_format(ks->header, ks->root_copy, REC_NODE_LEAF);
  }
  ix->changed = 'n';
  bool whole_lock = false;
  rc = lock_whole(file_number, index_number, session, &whole_lock);
  if (rc == 0) rc = write_new_file(file_number, index_number, session, &whole_lock);
  if (rc < 0) {
    abandon(file_number, index_number, session, whole_lock, path);
    return rc;
  }
  return index_number;
}

int rec_open_index_file(int file_number, const char* path, char* positioned_flags,
                        int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (path == nullptr || positioned_flags == nullptr) return REC_E_NULL_ARGUMENT;
  if (!rec_ix_exists(path)) return REC_E_INDEX_MISSING;
  int index_number = 0;
  rc = rec_take_index_number(file_number, &index_number, session);
  if (rc < 0) return rc;
  rc = rec_alloc_index_buffers(file_number, index_number, 0, nullptr, nullptr, REC_PHASE_CONTROL,
                               session);
  if (rc < 0) return rc;
  int handle = rec_ix_open(path, session);
  if (handle < 0) {
    rec_free_index_buffers(file_number, index_number, session);
    return REC_E_INDEX_OPEN;
  }
  index_control* ix = rec_sessions[session].slots[file_number].index_links[index_number];
  ix->handle = int16_t(handle);
  bool whole_lock = false;
  rc = open_contents(file_number, index_number, positioned_flags, session, &whole_lock);
  if (rc < 0) {
    abandon(file_number, index_number, session, whole_lock, nullptr);
    return rc;
  }
  return index_number;
}

int rec_close_index_file(int file_number, int index_number, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, 0, 0, session, &c);
  if (rc < 0) return rc;
  // A handle of -1 is what an earlier close that failed left: its key headers went out before
  // it, and only the freeing is left to do.
  if (c.ix->handle >= 0) {
    rc = rec_flush_node_cache(file_number, index_number, session);
    if (rc < 0) return rc;
    rc = rec_finish_split(file_number, index_number, session);
    if (rc < 0) return rc;
    if (!rec_locking_on(c.ss) && c.ix->changed == 'y') {
      rc = rec_write_key_headers(file_number, index_number, session);
      if (rc < 0) return rc;
    }
    // The layer releases the handle even when closing fails, and the next open may be given
    // it: the index file lets go of it too, so that closing again cannot close another file.
    const int closed = rec_ix_close(c.ix->handle);
    c.ix->handle = -1;
    if (closed != 0) return REC_E_INDEX_CLOSE;
  }
  rec_free_index_buffers(file_number, index_number, session);
  return 0;
}
