// Compaction of a data file: the live records move forward over the deleted ones, keeping their
// order, every key of the file's open index files is emptied and rebuilt from the moved records,
// and the file is cut to its new length.
//
// Moving records is not undoable, so the whole record area is checked first: every record header
// readable, every record inside the file and inside end_offset, the records ending exactly at
// end_offset, the deleted ones matching deleted_count, every live body fitting the buffer, every
// record that moves writable and every key part inside its record. A file that fails the check
// is refused with the code of the read (or write) that would fail and nothing is changed; so is a
// file opened read-only. With
// locking on, the data file and every open index file are held whole for the run.
#include <cstdint>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_record_io.h"
#include "engine/data/rec_session.h"
#include "engine/index/index_file_format.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_index_state.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"
#include "objdb/rec_maintenance.h"

namespace {

// The whole-file regions this run recorded and must release.
struct compact_locks {
  bool data;
  bool index[REC_INDEX_LINK_COUNT];
};

int32_t record_area_start(const rec_file_slot* slot) {
  return REC_FIELD_TABLE_OFFSET + slot->header.field_table_size;
}

int lock_whole(int handle, int mode, int file_number, int lock_class, int session) {
  return rec_lock_region(handle, mode, file_number, lock_class, REC_WHOLE_FILE_OFFSET,
                         REC_WHOLE_FILE_LENGTH, session);
}

// Releases every region recorded in locks; gives result, or the first release failure when
// result is 0.
int release_locks(rec_file_slot* slot, compact_locks* locks, int file_number, int result,
                  int session) {
  for (int i = 0; i < REC_INDEX_LINK_COUNT; ++i) {
    if (!locks->index[i]) continue;
    locks->index[i] = false;
    const index_control* ix = slot->index_links[i];
    int rc = ix != nullptr ? lock_whole(ix->handle, 0, file_number, i, session) : 0;
    if (rc < 0 && result == 0) result = rc;
  }
  if (locks->data) {
    locks->data = false;
    int rc = lock_whole(slot->handle, 0, file_number, REC_LOCK_CLASS_DATA, session);
    if (rc < 0 && result == 0) result = rc;
  }
  return result;
}

// How far into a record the keys of the open index files read: the largest part offset plus
// width over every key of every open index file (0 without index files).
int32_t key_reach(const rec_file_slot* slot) {
  int32_t reach = 0;
  for (const index_control* ix : slot->index_links) {
    if (ix == nullptr) continue;
    for (int k = 0; k < ix->key_count; ++k) {
      const rec_key_header& h = ix->keys[k]->header;
      for (int j = 0; j < h.part_count; ++j) {
        int32_t end = int32_t{h.parts[j].offset} + h.parts[j].width;
        if (end > reach) reach = end;
      }
    }
  }
  return reach;
}

// The code a body read gives when the file ends before the body does.
int cut_body_code(int64_t body_start, int32_t length, int64_t file_size) {
  if (length > REC_SCRAMBLE_PIECE && body_start + REC_SCRAMBLE_PIECE > file_size)
    return REC_E_READ_FIRST_PIECE;
  return REC_E_READ_REST;
}

// Walks the record headers of the whole record area and refuses, with the code of the step that
// would fail, anything that would stop the compaction after it has started moving records.
int check_record_area(int file_number, int32_t capacity, int session) {
  rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  const int64_t file_size = rec_io_size(slot->handle);
  if (file_size < 0) return REC_E_FILE_SIZE;
  const int64_t end = slot->header.end_offset;
  const int32_t reach = key_reach(slot);
  int64_t position = record_area_start(slot);
  int32_t deleted_seen = 0;
  for (int32_t n = 1; n <= slot->header.record_count; ++n) {
    if (position > end) return REC_E_BAD_HEADER;
    int32_t address = static_cast<int32_t>(position);
    int32_t length = 0;
    int deleted = 0;
    int rc = rec_read_record_header(file_number, &address, &length, &deleted, session);
    if (rc < 0) return rc;
    const int64_t body_start = position + REC_RECORD_HEADER_BYTES;
    const int64_t next = body_start + length;
    if (next > file_size) return cut_body_code(body_start, length, file_size);
    if (next > end) return REC_E_BAD_HEADER;
    if (deleted) {
      ++deleted_seen;
    } else {
      if (length > capacity) return REC_E_RECORD_TOO_LONG;
      // Once a deleted record lies behind it, a live record is written again at its new place.
      if (deleted_seen > 0 && (length < 1 || length > REC_MAX_BODY_WRITE))
        return REC_E_WRITE_LENGTH;
      if (length < reach) return REC_E_RECORD_TOO_SHORT;
    }
    position = next;
  }
  if (position != end) return REC_E_BAD_HEADER;
  if (deleted_seen != slot->header.deleted_count) return REC_E_BAD_HEADER;
  return 0;
}

// A file opened read-only cannot take the moves, the new nodes or the cut; it is refused with the
// code its first write would give, before the header image changes (a changed image could never
// be written at close).
int check_writable(const rec_file_slot* slot) {
  if (!rec_io_writable(slot->handle)) return REC_E_WRITE_REST;
  for (const index_control* ix : slot->index_links) {
    if (ix != nullptr && !rec_io_writable(ix->handle)) return REC_E_NODE_WRITE;
  }
  return 0;
}

// Gives every key of every open index file a new, empty root leaf, placed from the first node
// address on in index and key order, and writes it, so that the file never names a root that
// still holds entries of records that have moved. The old nodes stay in the file, unreachable,
// and are overwritten by the nodes of the rebuilt keys. With locking on, each index file is
// locked whole first.
int empty_keys(int file_number, compact_locks* locks, int session) {
  rec_session_state* s = &rec_sessions[session];
  rec_file_slot* slot = &s->slots[file_number];
  for (int i = 0; i < REC_INDEX_LINK_COUNT; ++i) {
    index_control* ix = slot->index_links[i];
    if (ix == nullptr) continue;
    if (s->locking == 'y') {
      int rc = lock_whole(ix->handle, 1, file_number, i, session);
      if (rc < 0) return rc;
      locks->index[i] = rc == 1;
    }
    ix->end_address = REC_IX_FIRST_NODE;
    for (int k = 0; k < ix->key_count; ++k) {
      key_state* ks = ix->keys[k];
      ix->changed = 'y';
      ks->header.root = ix->end_address;
      ix->end_address += ks->header.node_size;
      ks->current_entry = -1;
      int rc = rec_node_init(file_number, i, k, REC_NODE_LEAF, ks->root_copy, session);
      if (rc < 0) return rc;
      rc = rec_write_node(file_number, i, k, ks->root_copy, ks->header.root, session);
      if (rc < 0) return rc;
    }
  }
  return 0;
}

// Inserts the keys of the record in buffer, now at address, into every key of every open index
// file, index by index and key by key.
int insert_keys(int file_number, const void* record, int32_t length, int32_t address,
                int session) {
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  for (int i = 0; i < REC_INDEX_LINK_COUNT; ++i) {
    const index_control* ix = slot->index_links[i];
    if (ix == nullptr) continue;
    for (int k = 0; k < ix->key_count; ++k) {
      int rc = rec_insert_key_n(file_number, i, k, record, length, address, session);
      if (rc < 0) return rc;
    }
  }
  return 0;
}

// Moves each live record to the write position (only when it is not there already) and inserts
// its keys; gives the position after the last live record.
int move_records(int file_number, void* buffer, int32_t capacity, int32_t* write_end,
                 int session) {
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  rec_forget_current_length(file_number, session);  // the records move from here on
  int32_t read_position = record_area_start(slot);
  int32_t write_position = read_position;
  for (int32_t n = 1; n <= slot->header.record_count; ++n) {
    int32_t address = read_position;
    int32_t length = 0;
    int deleted = 0;
    int rc = rec_read_record_header(file_number, &address, &length, &deleted, session);
    if (rc < 0) return rc;
    if (!deleted) {
      rc = rec_read_record_at_n(file_number, buffer, capacity, &address, &deleted, session);
      if (rc < 0) return rc;
      if (write_position != read_position) {
        rc = rec_write_record_at(file_number, buffer, length, write_position, session);
        if (rc < 0) return rc;
      }
      rc = insert_keys(file_number, buffer, length, write_position, session);
      if (rc < 0) return rc;
      write_position += length + REC_RECORD_HEADER_BYTES;
    }
    read_position += length + REC_RECORD_HEADER_BYTES;
  }
  *write_end = write_position;
  return 0;
}

// Stores the new state in the header image: the live records only, none deleted, record 1
// current, no reuse position known.
void take_new_header(rec_file_slot* slot, int32_t end, int32_t* removed) {
  *removed = slot->header.deleted_count;
  slot->header.end_offset = end;
  slot->header.record_count -= slot->header.deleted_count;
  slot->header.deleted_count = 0;
  slot->state = REC_SLOT_DIRTY;
  slot->current_number = 1;
  slot->current_address = record_area_start(slot);
  slot->reuse_position = -1;
}

// With locking on: writes the header and the key headers of every open index file while the
// files are still held. With the flush option on: writes the header.
int write_results(int file_number, int session) {
  rec_session_state* s = &rec_sessions[session];
  rec_file_slot* slot = &s->slots[file_number];
  if (s->locking == 'y') {
    int rc = rec_write_header(file_number, session);
    if (rc < 0) return rc;
    for (int i = 0; i < REC_INDEX_LINK_COUNT; ++i) {
      if (slot->index_links[i] == nullptr) continue;
      rc = rec_write_key_headers(file_number, i, session);
      if (rc < 0) return rc;
    }
    return 0;
  }
  if (s->flush == 'y') return rec_write_header(file_number, session);
  return 0;
}

}  // namespace

int rec_compact_data_file_n(int file_number, void* buffer, int32_t capacity, int32_t* removed,
                            int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (removed == nullptr) return REC_E_NULL_ARGUMENT;
  if (buffer == nullptr || capacity < 0) capacity = 0;
  rec_session_state* s = &rec_sessions[session];
  rec_file_slot* slot = &s->slots[file_number];
  compact_locks locks{};
  if (s->locking == 'y') {
    rc = lock_whole(slot->handle, 1, file_number, REC_LOCK_CLASS_DATA, session);
    if (rc < 0) return rc;
    locks.data = rc == 1;
    rc = rec_read_header(file_number, session);
    if (rc < 0) return release_locks(slot, &locks, file_number, rc, session);
  }
  if (slot->header.deleted_count == 0)
    return release_locks(slot, &locks, file_number, REC_E_NOTHING_TO_COMPACT, session);
  rc = check_writable(slot);
  if (rc == 0) rc = check_record_area(file_number, capacity, session);
  if (rc == 0) rc = empty_keys(file_number, &locks, session);
  int32_t end = 0;
  if (rc == 0) rc = move_records(file_number, buffer, capacity, &end, session);
  if (rc < 0) return release_locks(slot, &locks, file_number, rc, session);
  take_new_header(slot, end, removed);
  if (rec_io_chsize(slot->handle, end) != 0)
    return release_locks(slot, &locks, file_number, REC_E_TRUNCATE_FAILED, session);
  rc = write_results(file_number, session);
  return release_locks(slot, &locks, file_number, rc, session);
}

int rec_compact_data_file(int file_number, void* buffer, int32_t* removed, int session) {
  return rec_compact_data_file_n(file_number, buffer, INT32_MAX, removed, session);
}
