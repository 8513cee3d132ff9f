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
//
// The record area is read in large windows and the moved records are gathered into large
// writes (two bulk buffers, rec_bulk_buffer.h), each transfer checked whole. A record moves as
// the bytes it is stored as: header and body are scrambled unit by unit, independently of where
// they lie, so the stored body is already what a write of the unscrambled body would store; the
// header is formed anew as every record write forms it. The moved records therefore hold the
// bytes a record by record move would write.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_bulk_buffer.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_compact.h"
#include "engine/data/rec_engine_files.h"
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

// Bytes of the data file held for the run: [start, start + length) of the file.
struct area_window {
  int handle;
  uint8_t* bytes;
  int32_t capacity;
  int64_t start;
  int32_t length;
};

// Makes the window hold [at, at + count), filling it from at with as much of the file as it
// takes, up to limit. 0; the seek's code; short_code when the file holds fewer than count bytes
// from at or the transfer comes back short of what was asked.
int window_hold(area_window* w, int64_t at, int32_t count, int64_t limit, int short_code) {
  if (at >= w->start && at + count <= w->start + w->length) return 0;
  w->length = 0;
  int64_t want = limit - at;
  if (want > w->capacity) want = w->capacity;
  if (want < count) return short_code;
  if (rec_io_seek(w->handle, at, REC_IO_SEEK_SET) != at) return REC_E_RECORD_HEADER_SEEK;
  const int32_t got = rec_io_read(w->handle, w->bytes, static_cast<int32_t>(want));
  if (got != want) return short_code;
  w->start = at;
  w->length = got;
  return 0;
}

// The header of the record at at, held in the window: its body length and deletion mark.
struct record_header {
  int32_t length;
  bool deleted;
};

int read_header(area_window* w, const rec_file_slot* slot, int scramble, int64_t at,
                int64_t limit, record_header* out) {
  int rc = window_hold(w, at, REC_RECORD_HEADER_BYTES, limit, REC_E_RECORD_HEADER_READ);
  if (rc < 0) return rc;
  uint8_t header[REC_RECORD_HEADER_BYTES];
  std::memcpy(header, w->bytes + (at - w->start), REC_RECORD_HEADER_BYTES);
  if (scramble != 0) rec_unscramble(header, REC_RECORD_HEADER_BYTES);
  out->length = rec_get_u16(header + REC_RECORD_LENGTH);
  out->deleted = header[REC_RECORD_MARK] == REC_MARK_DELETED;
  // In a fixed-length file every record has the file's length; another one means damage.
  if (slot->header.record_length > 0 && out->length != slot->header.record_length)
    return REC_E_RECORD_LENGTH_MISMATCH;
  return 0;
}

// Walks the record headers of the whole record area and refuses, with the code of the step that
// would fail, anything that would stop the compaction after it has started moving records.
int check_record_area(int file_number, int32_t capacity, area_window* w, int session,
                      int64_t* first_deleted = nullptr) {
  rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  const int64_t file_size = rec_io_size(slot->handle);
  if (file_size < 0) return REC_E_FILE_SIZE;
  const int scramble = rec_get_scrambling(file_number);
  const int64_t end = slot->header.end_offset;
  const int32_t reach = key_reach(slot);
  int64_t position = record_area_start(slot);
  int32_t deleted_seen = 0;
  for (int32_t n = 1; n <= slot->header.record_count; ++n) {
    if (position > end) return REC_E_BAD_HEADER;
    record_header h;
    int rc = read_header(w, slot, scramble, position, file_size, &h);
    if (rc < 0) return rc;
    const int64_t body_start = position + REC_RECORD_HEADER_BYTES;
    const int64_t next = body_start + h.length;
    if (next > file_size) return cut_body_code(body_start, h.length, file_size);
    if (next > end) return REC_E_BAD_HEADER;
    if (h.deleted) {
      if (deleted_seen == 0 && first_deleted != nullptr) *first_deleted = position;
      ++deleted_seen;
    } else {
      if (h.length > capacity) return REC_E_RECORD_TOO_LONG;
      // Once a deleted record lies behind it, a live record is written again at its new place.
      if (deleted_seen > 0 && (h.length < 1 || h.length > REC_MAX_BODY_WRITE))
        return REC_E_WRITE_LENGTH;
      if (h.length < reach) return REC_E_RECORD_TOO_SHORT;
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

// The moved records gathered for one write: [start, start + length) of the file to be.
struct moved_run {
  int handle;
  uint8_t* bytes;
  int32_t capacity;
  int64_t start;
  int32_t length;
};

int write_run(moved_run* out) {
  if (out->length == 0) return 0;
  rec_forget_kept_bytes(out->handle);
  if (rec_io_seek(out->handle, out->start, REC_IO_SEEK_SET) != out->start)
    return REC_E_RECORD_SEEK;
  if (rec_io_write(out->handle, out->bytes, out->length) != out->length) return REC_E_WRITE_REST;
  out->start += out->length;
  out->length = 0;
  return 0;
}

// Adds the record whose stored body is body to the run, to lie at address: a live header of its
// length, scrambled as a record write scrambles it, and the body's bytes as stored.
int add_to_run(moved_run* out, int scramble, const uint8_t* body, int32_t length,
               int64_t address) {
  if (out->length + REC_RECORD_HEADER_BYTES + length > out->capacity) {
    int rc = write_run(out);
    if (rc < 0) return rc;
  }
  if (out->length == 0) out->start = address;
  uint8_t* to = out->bytes + out->length;
  to[REC_RECORD_MARK] = REC_MARK_LIVE;
  rec_put_u16(to + REC_RECORD_LENGTH, static_cast<uint16_t>(length));
  if (scramble != 0) rec_scramble(to, REC_RECORD_HEADER_BYTES);
  std::memcpy(to + REC_RECORD_HEADER_BYTES, body, static_cast<size_t>(length));
  out->length += REC_RECORD_HEADER_BYTES + length;
  return 0;
}

// The body of a stored record in buffer as its keys read it: unscrambled unit by unit, the
// first 32500 bytes and the rest, as they were written.
void take_body(void* buffer, const uint8_t* stored, int32_t length, int scramble) {
  auto* body = static_cast<uint8_t*>(buffer);
  std::memcpy(body, stored, static_cast<size_t>(length));
  if (scramble != 0) rec_unscramble_body(body, length);
}

bool has_index_files(const rec_file_slot* slot) {
  for (const index_control* ix : slot->index_links) {
    if (ix != nullptr) return true;
  }
  return false;
}

// Moves each live record to the write position (only when it is not there already) and inserts
// its keys; gives the position after the last live record. The window reads the record area
// of the file or of the file it is being compacted from (rec_compact_data_file_into): the two
// hold the same header, and the same bytes up to the first deleted record.
int move_records(int file_number, void* buffer, area_window* w, moved_run* out,
                 int32_t* write_end, int session) {
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  rec_forget_current_length(file_number, session);  // the records move from here on
  const int scramble = rec_get_scrambling(file_number);
  const bool keys = has_index_files(slot);
  const int64_t end = slot->header.end_offset;
  int64_t read_position = record_area_start(slot);
  int64_t write_position = read_position;
  for (int32_t n = 1; n <= slot->header.record_count; ++n) {
    record_header h;
    int rc = read_header(w, slot, scramble, read_position, end, &h);
    if (rc < 0) return rc;
    const int32_t total = REC_RECORD_HEADER_BYTES + h.length;
    if (!h.deleted) {
      rc = window_hold(w, read_position, total, end, REC_E_READ_REST);
      if (rc < 0) return rc;
      const uint8_t* stored = w->bytes + (read_position - w->start) + REC_RECORD_HEADER_BYTES;
      if (keys) {
        take_body(buffer, stored, h.length, scramble);
        rc = insert_keys(file_number, buffer, h.length, static_cast<int32_t>(write_position),
                         session);
        if (rc < 0) return rc;
      }
      if (write_position != read_position) {
        rc = add_to_run(out, scramble, stored, h.length, write_position);
        if (rc < 0) return rc;
      }
      write_position += total;
    }
    read_position += total;
  }
  int rc = write_run(out);
  if (rc < 0) return rc;
  *write_end = static_cast<int32_t>(write_position);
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
  const int32_t bulk = rec_bulk_buffer_bytes();
  auto* bytes = rc == 0 ? static_cast<uint8_t*>(std::malloc(size_t(bulk) * 2)) : nullptr;
  if (rc == 0 && bytes == nullptr) rc = REC_E_NO_MEMORY_COMPACT;
  area_window window = {slot->handle, bytes, bulk, 0, 0};
  moved_run out = {slot->handle, bytes + (bytes != nullptr ? bulk : 0), bulk, 0, 0};
  if (rc == 0) rc = check_record_area(file_number, capacity, &window, session);
  if (rc == 0) rc = empty_keys(file_number, &locks, session);
  int32_t end = 0;
  if (rc == 0) rc = move_records(file_number, buffer, &window, &out, &end, session);
  std::free(bytes);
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

namespace {

// Makes the file at path hold the first `count` bytes of the file of handle `from` (read through
// the window's bytes) and be as long as that file (the rest a hole, written or cut later): its
// handle, or a code (the file is removed again then).
int start_copy(const char* path, int from, int64_t count, int64_t length, area_window* w,
               int session) {
  const int to = rec_create_engine_file(path, session);
  if (to < 0) return REC_E_CREATE_FAILED;
  int rc = 0;
  for (int64_t at = 0; rc == 0 && at < count;) {
    const int32_t chunk = int32_t(count - at < w->capacity ? count - at : w->capacity);
    if (rec_io_seek(from, at, REC_IO_SEEK_SET) != at ||
        rec_io_read(from, w->bytes, chunk) != chunk) {
      rc = REC_E_READ_REST;
    } else if (rec_io_seek(to, at, REC_IO_SEEK_SET) != at ||
               rec_io_write(to, w->bytes, chunk) != chunk) {
      rc = REC_E_WRITE_REST;
    }
    at += chunk;
  }
  w->length = 0;  // the window no longer holds what it says
  if (rc == 0 && rec_io_chsize(to, length) != 0) rc = REC_E_TRUNCATE_FAILED;
  if (rec_io_close(to) != 0 && rc == 0) rc = REC_E_WRITE_REST;
  if (rc < 0) rec_io_unlink(path);
  return rc < 0 ? rc : 0;
}

}  // namespace

int rec_compact_data_file_into(int file_number, const char* path, void* buffer, int32_t capacity,
                               int32_t* removed, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (removed == nullptr || path == nullptr) return REC_E_NULL_ARGUMENT;
  if (buffer == nullptr || capacity < 0) capacity = 0;
  rec_file_slot* source = &rec_sessions[session].slots[file_number];
  if (source->header.deleted_count == 0) return REC_E_NOTHING_TO_COMPACT;
  const int32_t bulk = rec_bulk_buffer_bytes();
  auto* bytes = static_cast<uint8_t*>(std::malloc(size_t(bulk) * 2));
  if (bytes == nullptr) return REC_E_NO_MEMORY_COMPACT;
  area_window window = {source->handle, bytes, bulk, 0, 0};
  moved_run out = {-1, bytes + bulk, bulk, 0, 0};
  int64_t first_deleted = 0;
  const int64_t size = rec_io_size(source->handle);
  rc = size < 0 ? REC_E_FILE_SIZE
                : check_record_area(file_number, capacity, &window, session, &first_deleted);
  if (rc == 0) rc = start_copy(path, source->handle, first_deleted, size, &window, session);
  int target = -1;
  if (rc == 0) {
    target = rec_open_data_file(path, session);
    if (target < 0) {
      rc = target;
      rec_io_unlink(path);
    }
  }
  int32_t end = 0;
  if (rc == 0) {
    rec_file_slot* slot = &rec_sessions[session].slots[target];
    rc = rec_set_scrambling(target, rec_get_scrambling(file_number));
    out.handle = slot->handle;
    if (rc == 0) rc = move_records(target, buffer, &window, &out, &end, session);
    if (rc == 0) {
      take_new_header(slot, end, removed);
      if (rec_io_chsize(slot->handle, end) != 0) rc = REC_E_TRUNCATE_FAILED;
    }
    if (rc == 0) rc = write_results(target, session);
    if (rc < 0) {
      rec_close_file(target, session);
      rec_io_unlink(path);
    }
  }
  std::free(bytes);
  return rc < 0 ? rc : target;
}
