// Key checks, node transfers and key header table transfers of open index files.
//
// Every key node moves as one unit of N bytes through the byte scrambling of its data file's
// file number, inside a region lock of its own when locking is on. Nodes read from the file are
// checked before anyone looks into them, so a damaged file gives a code, never a wild access.
#include "engine/index/rec_index_access.h"

#include <cstring>

#include "objdb/rec_data.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_index_io.h"
#include "engine/index/rec_node_ops.h"
#include "objdb/rec_index.h"

int rec_check_key(int file_number, int index_number, int key_number, int check_key,
                  int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (index_number < 0 || index_number >= REC_INDEX_LINK_COUNT) return REC_E_INDEX_NUMBER;
  index_control* ix = rec_sessions[session].slots[file_number].index_links[index_number];
  if (ix == nullptr) return REC_E_INDEX_NOT_OPEN;
  if (check_key != 0 && (key_number < 0 || key_number >= ix->key_count)) return REC_E_KEY_NUMBER;
  return 0;
}

int rec_key_context(int file_number, int index_number, int key_number, int check_key,
                    int session, rec_key_ctx* ctx) {
  int rc = rec_check_key(file_number, index_number, key_number, check_key, session);
  if (rc < 0) return rc;
  ctx->file = file_number;
  ctx->index = index_number;
  ctx->key = key_number;
  ctx->session = session;
  ctx->ss = &rec_sessions[session];
  ctx->slot = &ctx->ss->slots[file_number];
  ctx->ix = ctx->slot->index_links[index_number];
  ctx->ks = check_key != 0 ? ctx->ix->keys[key_number] : nullptr;
  return 0;
}

bool rec_node_address_ok(const index_control* ix, int32_t address, int node_size) {
  return address >= REC_IX_FIRST_NODE && int64_t(address) + node_size <= ix->end_address;
}

int rec_check_node(const rec_key_header& h, const uint8_t* node) {
  int count = rec_node_get_count(node, h.node_size);
  switch (rec_node_kind(node, h.node_size)) {
    case REC_NODE_LEAF:
      return count >= 0 && count <= h.capacity ? 0 : REC_E_BAD_NODE;
    case REC_NODE_BRANCH:
      return count >= 1 && count <= h.capacity - 2 ? 0 : REC_E_BAD_NODE;
    default:
      return REC_E_BAD_NODE;
  }
}

namespace {

// Locks (address, N) of the index file's lock class when locking is on; *taken tells whether a
// new lock was recorded.
int lock_node(const rec_key_ctx& c, int32_t address, int node_size, bool* taken) {
  *taken = false;
  if (!rec_locking_on(c.ss)) return 0;
  int rc = rec_lock_region(c.ix->handle, 1, c.file, c.index, address, node_size, c.session);
  if (rc < 0) return rc;
  *taken = rc == 1;
  return 0;
}

int unlock_node(const rec_key_ctx& c, int32_t address, int node_size, bool taken) {
  if (!taken) return 0;
  int rc = rec_lock_region(c.ix->handle, 0, c.file, c.index, address, node_size, c.session);
  return rc < 0 ? rc : 0;
}

}  // namespace

int rec_read_node(int file_number, int index_number, int key_number, int32_t address,
                  uint8_t* buffer, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  const rec_key_header& h = c.ks->header;
  int n = h.node_size;
  if (!rec_node_address_ok(c.ix, address, n)) return REC_E_BAD_ADDRESS;
  if (rec_ix_seek(c.ix->handle, address) != address) return REC_E_NODE_READ_SEEK;
  bool taken = false;
  rc = lock_node(c, address, n, &taken);
  if (rc < 0) return rc;
  int32_t got = rec_ix_read(c.ix->handle, buffer, n, rec_scrambling_flags[file_number]);
  rc = unlock_node(c, address, n, taken);
  if (rc < 0) return rc;
  if (got < n) return REC_E_NODE_READ;
  return rec_check_node(h, buffer);
}

int rec_write_node(int file_number, int index_number, int key_number, uint8_t* buffer,
                   int32_t address, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  int n = c.ks->header.node_size;
  if (!rec_node_address_ok(c.ix, address, n)) return REC_E_BAD_ADDRESS;
  if (rec_ix_seek(c.ix->handle, address) != address) return REC_E_NODE_WRITE_SEEK;
  bool taken = false;
  rc = lock_node(c, address, n, &taken);
  if (rc < 0) return rc;
  int32_t put = rec_ix_write(c.ix->handle, buffer, n, rec_scrambling_flags[file_number]);
  int flushed = 0;
  if (rec_flush_on(c.ss)) flushed = rec_flush_file(c.ix->handle, file_number, index_number, session);
  rc = unlock_node(c, address, n, taken);
  if (flushed < 0) return flushed;
  if (rc < 0) return rc;
  if (put < n) return REC_E_NODE_WRITE;
  return 0;
}

int rec_read_key_headers(int file_number, int index_number, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, 0, 0, session, &c);
  if (rc < 0) return rc;
  uint8_t table[REC_IX_HEADER_TABLE_BYTES];
  if (rec_ix_seek(c.ix->handle, REC_IX_HEADER_TABLE_OFFSET) != REC_IX_HEADER_TABLE_OFFSET) {
    return REC_E_HEADERS_READ_SEEK;
  }
  if (rec_ix_read(c.ix->handle, table, REC_IX_HEADER_TABLE_BYTES, 0) < REC_IX_HEADER_TABLE_BYTES) {
    return REC_E_HEADERS_READ;
  }
  // Check every header before taking any, so that a refused table changes nothing.
  rec_key_header read[REC_MAX_KEYS];
  for (int k = 0; k < c.ix->key_count; ++k) {
    rec_decode_key_header(table + k * REC_KEY_HEADER_BYTES, &read[k]);
    rc = rec_validate_key_header(read[k]);
    if (rc < 0) return rc;
    const rec_key_header& known = c.ix->keys[k]->header;
    // Once the key's buffers exist, the shape of its nodes must not change under them.
    if (known.node_size != 0 &&
        (known.node_size != read[k].node_size || known.capacity != read[k].capacity ||
         known.key_length != read[k].key_length)) {
      return REC_E_BAD_KEY_HEADER;
    }
    if (!rec_node_address_ok(c.ix, read[k].root, read[k].node_size)) return REC_E_BAD_ROOT;
  }
  for (int k = 0; k < c.ix->key_count; ++k) c.ix->keys[k]->header = read[k];
  return 0;
}

int rec_write_key_headers(int file_number, int index_number, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, 0, 0, session, &c);
  if (rc < 0) return rc;
  uint8_t table[REC_IX_HEADER_TABLE_BYTES];
  std::memset(table, 0, sizeof table);
  for (int k = 0; k < c.ix->key_count; ++k) {
    rec_encode_key_header(c.ix->keys[k]->header, table + k * REC_KEY_HEADER_BYTES);
  }
  if (rec_ix_seek(c.ix->handle, REC_IX_HEADER_TABLE_OFFSET) != REC_IX_HEADER_TABLE_OFFSET) {
    return REC_E_HEADERS_WRITE_SEEK;
  }
  if (rec_ix_write(c.ix->handle, table, REC_IX_HEADER_TABLE_BYTES, 0) < REC_IX_HEADER_TABLE_BYTES) {
    return REC_E_HEADERS_WRITE;
  }
  return 0;
}

int rec_node_init(int file_number, int index_number, int key_number, uint8_t kind,
                  uint8_t* buffer, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  rec_node_format(c.ks->header, buffer, kind);
  return 0;
}

int rec_set_node_count(int file_number, int index_number, int key_number, uint8_t* buffer,
                       int count, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  rec_node_put_count(buffer, c.ks->header.node_size, int16_t(count));
  return 0;
}

int rec_node_count(int file_number, int index_number, int key_number, int* count,
                   uint8_t** first_key, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  *count = rec_node_get_count(c.ks->node_buffer, c.ks->header.node_size);
  if (first_key != nullptr) *first_key = c.ks->node_buffer + REC_ENTRY_POINTER;
  return 0;
}

int rec_entry_pointer(int file_number, int index_number, int key_number, int slot,
                      int32_t* pointer, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  if (slot < 0 || slot >= c.ks->header.capacity) return REC_E_BAD_NODE;
  *pointer = rec_slot_pointer(c.ks->node_buffer, rec_entry_size(c.ks->header), slot);
  return 0;
}
