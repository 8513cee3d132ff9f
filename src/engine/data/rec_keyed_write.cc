// Keyed record write and delete: a record written together with its key entries in every key of
// every open index file, and the deletion of the record a positioned key stands on.
//
// A write puts the data first, then the header fields, then the keys index file by index file.
// In a fixed-length file with the reuse option on it may take over the place of a deleted record
// (rec_reuse.cc keeps the reuse position); the candidate is verified key by key first, so that
// its old entries can be removed without leaving a leaf empty. A delete only changes the
// record's mark: its key entries stay, and keyed readers see its deleted flag.
//
// Nothing a write refuses up front changes the file: a bad length and a key part beyond the end
// of the record are refused before any counter moves, and a record transfer that fails puts the
// counters back as they were.

#include "engine/data/data_file_format.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_header_lock.h"
#include "engine/data/rec_reuse.h"
#include "engine/data/rec_session.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_key_search.h"
#include "engine/rec_malloc_ptr.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"

namespace {

bool write_at_once(int mode) { return mode == 'y' || mode == 'Y'; }

// The whole region of index file `index`, lock class = index number.
int lock_index(const index_control* ix, int file_number, int index, int mode, int session) {
  return rec_lock_region(ix->handle, mode, file_number, index, REC_WHOLE_FILE_OFFSET,
                         REC_WHOLE_FILE_LENGTH, session);
}

// Releases a lock that was newly taken (flag 1); gives code, or the release's failure when code
// is 0.
int release_index(const index_control* ix, int file_number, int index, int* flag, int code,
                  int session) {
  if (*flag == 1) {
    *flag = 0;
    int rc = lock_index(ix, file_number, index, 0, session);
    if (rc < 0 && code == 0) return rc;
  }
  return code;
}

// Locks index file `index` when locking is on and reads every key's header and root copy again,
// so that its keys are searched as another process may have left them.
int enter_index(rec_session_state* s, int file_number, int index, int* flag, int session) {
  *flag = 0;
  if (s->locking != 'y') return 0;
  index_control* ix = s->slots[file_number].index_links[index];
  int rc = lock_index(ix, file_number, index, 1, session);
  if (rc < 0) return rc;
  *flag = rc;
  for (int k = 0; k < ix->key_count; ++k) {
    rc = rec_reload_key(file_number, index, k, session);
    if (rc < 0) return release_index(ix, file_number, index, flag, rc, session);
  }
  return 0;
}

// Every part of every key of every open index file lies inside a record of `length` bytes.
int check_key_reach(const rec_file_slot* slot, int32_t length) {
  for (const index_control* ix : slot->index_links) {
    if (ix == nullptr) continue;
    for (int k = 0; k < ix->key_count; ++k) {
      const rec_key_header& h = ix->keys[k]->header;
      for (int j = 0; j < h.part_count; ++j) {
        if (int32_t{h.parts[j].offset} + h.parts[j].width > length) return REC_E_RECORD_TOO_SHORT;
      }
    }
  }
  return 0;
}

// Checking mode: REC_E_KEY_EXISTS when some key of an open index file already holds an entry
// with the record's part values, 0 when none does, or a search failure.
int check_duplicates(rec_session_state* s, int file_number, const void* record, int session) {
  rec_file_slot* slot = &s->slots[file_number];
  for (int index = 0; index < REC_INDEX_LINK_COUNT; ++index) {
    index_control* ix = slot->index_links[index];
    if (ix == nullptr) continue;
    int flag = 0;
    int rc = enter_index(s, file_number, index, &flag, session);
    if (rc < 0) return rc;
    bool found = false;
    for (int k = 0; k < ix->key_count && !found; ++k) {
      int32_t leaf = 0;
      int position = 0, count = 0;
      rc = rec_search_key(file_number, index, k, record, 0, &leaf, &position, &count,
                          'c', session);
      if (rc < 0) return release_index(ix, file_number, index, &flag, rc, session);
      found = rc == 0;
    }
    rc = release_index(ix, file_number, index, &flag, 0, session);
    if (rc < 0) return rc;
    if (found) return REC_E_KEY_EXISTS;
  }
  return 0;
}

// Whether the deleted record `old` at `address` may give up its place: in every key of every
// open index file its exact entry lies in a leaf that holds more than one entry, so removing it
// leaves no leaf empty. 1 passes, 0 fails, negative on a failed search or lock.
int verify_candidate(rec_session_state* s, int file_number, const void* old, int32_t address,
                     int session) {
  rec_file_slot* slot = &s->slots[file_number];
  for (int index = 0; index < REC_INDEX_LINK_COUNT; ++index) {
    index_control* ix = slot->index_links[index];
    if (ix == nullptr) continue;
    int flag = 0;
    int rc = enter_index(s, file_number, index, &flag, session);
    if (rc < 0) return rc;
    bool pass = true;
    for (int k = 0; k < ix->key_count && pass; ++k) {
      int32_t leaf = 0;
      int position = 0, count = 0;
      rc = rec_search_key(file_number, index, k, old, address, &leaf, &position, &count, 'd',
                          session);
      if (rc < 0) return release_index(ix, file_number, index, &flag, rc, session);
      pass = rc == 0 && count > 1;
    }
    rc = release_index(ix, file_number, index, &flag, 0, session);
    if (rc < 0) return rc;
    if (!pass) return 0;
  }
  return 1;
}

// Reads the record at the reuse position into old. 1 when it is a deleted record (a candidate),
// 0 when it is live (its place is not free), negative on a failed read.
int read_candidate(int file_number, rec_file_slot* slot, void* old, int session) {
  int32_t address = slot->reuse_position;
  int deleted = 0;
  int rc = rec_read_record_at_n(file_number, old, slot->header.record_length, &address, &deleted,
                                session);
  if (rc < 0) return rc;
  return deleted;
}

// Looks for a place to reuse: from the reuse position on, the first deleted record that passes
// the verification. Gives 1 with the old record in old and the place at the reuse position, 0
// when the record is to be appended, negative on failure.
int find_reusable_place(rec_session_state* s, int file_number, void* old, int session) {
  rec_file_slot* slot = &s->slots[file_number];
  for (;;) {
    int rc = read_candidate(file_number, slot, old, session);
    if (rc < 0) return rc;
    // A live record at the reuse position was recalled or rewritten meanwhile: it is not free.
    if (rc == 1) {
      rc = verify_candidate(s, file_number, old, slot->reuse_position, session);
      if (rc < 0) return rc;
      if (rc == 1) return 1;
    }
    rc = rec_next_reusable(file_number, session);
    if (rc < 0) return rc;
    if (rc == 1) return 0;
  }
}

// The counters and positions a placement changes, kept so that a failed transfer puts them back.
struct placement_memo {
  rec_header_image header;
  char state;
  int32_t current_address;
  int32_t current_number;
  int32_t reuse_position;
};

placement_memo remember(const rec_file_slot* slot) {
  return {slot->header, slot->state, slot->current_address, slot->current_number,
          slot->reuse_position};
}

void restore(rec_file_slot* slot, const placement_memo& m) {
  slot->header = m.header;
  slot->state = m.state;
  slot->current_address = m.current_address;
  slot->current_number = m.current_number;
  slot->reuse_position = m.reuse_position;
}

// Inserts the record's entries into every key of index file `index`, first removing those of
// the old record when the write took over its place (old non-null).
int update_index(rec_session_state* s, int file_number, int index, const void* record,
                 int32_t address, const void* old, int32_t old_address, int session) {
  index_control* ix = s->slots[file_number].index_links[index];
  const bool locking = s->locking == 'y';
  int flag = 0;
  if (locking) {
    int rc = lock_index(ix, file_number, index, 1, session);
    if (rc < 0) return rc;
    flag = rc;
    // The key headers and every root copy as another process may have left them; reloading
    // also learns the file's end, so that new nodes go after the ones that process added.
    for (int k = 0; k < ix->key_count && rc >= 0; ++k) {
      rc = rec_reload_key(file_number, index, k, session);
    }
    if (rc < 0) return release_index(ix, file_number, index, &flag, rc, session);
  }
  for (int k = 0; k < ix->key_count; ++k) {
    if (old != nullptr) {
      int rc = rec_remove_key(file_number, index, k, old, old_address, session);
      if (rc < 0) return release_index(ix, file_number, index, &flag, rc, session);
    }
    int rc = rec_insert_key(file_number, index, k, record, address, session);
    if (rc < 0) return release_index(ix, file_number, index, &flag, rc, session);
  }
  int rc = 0;
  if (locking) rc = rec_write_key_headers(file_number, index, session);
  return release_index(ix, file_number, index, &flag, rc, session);
}

// Writes the changed header fields at once (locking or flush on) or leaves them to the close.
// The image is marked changed first, so that a header write that fails is tried again there.
int settle_header(rec_session_state* s, int file_number, int session) {
  s->slots[file_number].state = REC_SLOT_DIRTY;
  if (s->locking == 'y' || s->flush == 'y') return rec_write_header(file_number, session);
  return 0;
}

}  // namespace

int rec_write_record(int file_number, void* record, int32_t length, int mode, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  rec_session_state* s = &rec_sessions[session];
  rec_file_slot* slot = &s->slots[file_number];
  // With locking on, the header fields are locked and read again; the lock is given up once the
  // header is settled, before the keys, which their index files' locks cover.
  rec_header_lock header_lock(file_number, session);
  if (s->locking == 'y') {
    rc = header_lock.take();
    if (rc < 0) return rc;
    rc = rec_read_header(file_number, session);
    if (rc < 0) return rc;
  }

  const bool fixed = slot->header.record_length > 0;
  if (fixed) length = slot->header.record_length;
  if (record == nullptr || length < 1 || length > REC_MAX_BODY_WRITE) return REC_E_WRITE_LENGTH;
  rc = check_key_reach(slot, length);
  if (rc < 0) return rc;

  if (!write_at_once(mode)) {
    rc = check_duplicates(s, file_number, record, session);
    if (rc < 0) return rc;
  }

  // Placement: a deleted record's place, or the end of the record area. old holds the record
  // whose place is taken, for the removal of its key entries.
  const placement_memo memo = remember(slot);
  rec_malloc_ptr<void> old;
  if (fixed && s->reuse == 'y' && slot->reuse_position > 0) {
    old = rec_malloc_owned<void>(static_cast<size_t>(length));
    if (old == nullptr) {
      slot->reuse_position = -1;
    } else {
      rc = find_reusable_place(s, file_number, old.get(), session);
      if (rc < 0) return rc;
      if (rc == 0) old.reset();
    }
  }
  int32_t address;
  if (old != nullptr) {
    address = slot->reuse_position;
    slot->header.deleted_count -= 1;
    slot->current_number = rec_record_number_at(slot, address);
    slot->current_address = address;
  } else {
    address = slot->header.end_offset;
    if (int64_t{address} + length + REC_RECORD_HEADER_BYTES > INT32_MAX) {
      restore(slot, memo);
      return REC_E_DATA_FILE_FULL;
    }
    slot->header.record_count += 1;
    slot->current_number = slot->header.record_count;
    slot->current_address = address;
    slot->header.end_offset += length + REC_RECORD_HEADER_BYTES;
  }

  rc = rec_write_record_at(file_number, record, length, address, session);
  if (rc < 0) {
    // The record is not in the file: neither is it in the counters.
    restore(slot, memo);
    return rc;
  }

  rc = header_lock.release(settle_header(s, file_number, session));
  if (rc < 0) return rc;

  for (int index = 0; index < REC_INDEX_LINK_COUNT; ++index) {
    if (slot->index_links[index] == nullptr) continue;
    rc = update_index(s, file_number, index, record, address, old.get(), address, session);
    if (rc < 0) return rc;
  }

  if (old != nullptr) {
    old.reset();
    if (slot->header.deleted_count > 0) {
      rc = rec_next_reusable(file_number, session);
      if (rc < 0) return rc;
    } else {
      slot->reuse_position = -1;
    }
  }
  return 0;
}

int rec_delete_record(int file_number, int index_number, int key_number, int session) {
  int count = 0;
  int rc = rec_check_position(file_number, index_number, key_number, &count, nullptr, session);
  if (rc < 0) return rc;
  rec_session_state* s = &rec_sessions[session];
  rec_file_slot* slot = &s->slots[file_number];
  const bool locking = s->locking == 'y';
  int header_lock = 0, index_lock = 0;
  if (locking) {
    index_lock = rec_lock_key_walk(file_number, index_number, key_number, &header_lock, session);
    if (index_lock < 0) return index_lock;
  }
  auto finish = [&](int code) {
    if (locking) {
      int unlock_rc =
          rec_unlock_key_walk(file_number, index_number, header_lock, index_lock, session);
      header_lock = index_lock = 0;
      if (unlock_rc < 0 && code == 0) return unlock_rc;
    }
    return code;
  };

  const key_state* ks = slot->index_links[index_number]->keys[key_number];
  int32_t address = 0;
  rc = rec_entry_pointer(file_number, index_number, key_number, ks->current_entry, &address,
                         session);
  if (rc < 0) return finish(rc);
  int32_t length = 0;
  int deleted = 0;
  rc = rec_read_record_header(file_number, &address, &length, &deleted, session);
  if (rc < 0) return finish(rc);
  if (deleted) return finish(REC_E_ALREADY_DELETED);

  if (rec_io_seek(slot->handle, address, REC_IO_SEEK_SET) != address) {
    return finish(REC_E_DELETE_SEEK);
  }
  uint8_t mark = REC_MARK_DELETED;
  rc = rec_write_data(file_number, &mark, 1, session);
  // A mark that did not reach the file leaves the record live, so it is not counted deleted.
  if (rc < 0) return finish(rc);

  slot->header.deleted_count += 1;
  rc = settle_header(s, file_number, session);
  rc = finish(rc);
  if (rc < 0) return rc;
  return rec_note_deleted(file_number, address, session);
}
