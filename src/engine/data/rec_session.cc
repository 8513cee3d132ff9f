// Engine state tables (sessions, file slots, scrambling flags) and the session operations:
// open and close, the options, the scrambling flags, and the slot checks that every data-file
// operation makes first.
#include "engine/data/rec_session.h"

#include <cstdlib>
#include <cstring>

#include "engine/data/rec_call_hold.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_scramble_key.h"
#include "engine/index/rec_index_state.h"
#include "objdb/rec_data.h"

int32_t rec_session_table[REC_SESSION_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
rec_session_state rec_sessions[REC_SESSION_COUNT];
int32_t rec_scrambling_flags[REC_SCRAMBLE_FLAG_COUNT];

rec_session_state* rec_session_at(int session) {
  if (session < 0 || session >= REC_SESSION_COUNT) return nullptr;
  if (rec_session_table[session] != session) return nullptr;
  return &rec_sessions[session];
}

rec_file_slot* rec_open_slot_at(int file_number, int session) {
  rec_session_state* s = rec_session_at(session);
  if (s == nullptr || file_number < 0 || file_number >= REC_FILE_SLOT_COUNT) return nullptr;
  rec_file_slot* slot = &s->slots[file_number];
  if (slot->state != REC_SLOT_CLEAN && slot->state != REC_SLOT_DIRTY) return nullptr;
  return slot;
}

static bool option_on(int mode) { return mode == 'y' || mode == 'Y'; }
static bool option_off(int mode) { return mode == 'n' || mode == 'N'; }

int rec_open_session(void) {
  // The key setting is checked first, so that a malformed setting leaves everything untouched.
  int rc = rec_load_scrambling_key_setting();
  if (rc < 0) return rc;
  for (int f = 0; f < REC_FILE_SLOT_COUNT; ++f) rec_scrambling_flags[f] = 0;
  int session = -1;
  for (int i = 0; i < REC_SESSION_COUNT; ++i) {
    if (rec_session_table[i] == -1) {
      session = i;
      break;
    }
  }
  if (session < 0) return REC_E_NO_FREE_SESSION;
  // The buffers come first: the session is taken only when all of them are there, so that a
  // failed open leaves every session as it was.
  auto* path_buffer = static_cast<int32_t*>(std::calloc(1, REC_PATH_BUFFER_BYTES));
  if (path_buffer == nullptr) return REC_E_NO_MEMORY_PATH;
  auto* key_work = static_cast<uint8_t*>(std::calloc(1, REC_KEY_WORK_BYTES));
  if (key_work == nullptr) {
    std::free(path_buffer);
    return REC_E_NO_MEMORY_KEY_WORK;
  }
  rec_session_table[session] = session;
  rec_session_state* s = &rec_sessions[session];
  for (rec_file_slot& slot : s->slots) {
    if (slot.state == REC_SLOT_NEVER_OPENED) {
      std::memset(&slot, 0, sizeof slot);
      slot.handle = -1;
    }
    slot.state = REC_SLOT_FREE;
    slot.held = 0;
    slot.held_header_known = 0;
  }
  s->hold_count = 0;
  s->split_buffer = nullptr;
  s->split_buffer_size = 0;
  s->path_buffer = path_buffer;
  s->key_work = key_work;
  s->reuse = 'n';
  s->flush = 'n';
  s->lock_table = nullptr;
  s->precision = REC_DEFAULT_PRECISION;
  s->locking = 'n';
  return session;
}

int rec_close_session(int session) {
  rec_session_state* s = rec_session_at(session);
  if (s == nullptr) return REC_E_BAD_SESSION;
  std::free(s->path_buffer);
  s->path_buffer = nullptr;
  std::free(s->key_work);
  s->key_work = nullptr;
  // The lock table goes with the session, so a later session starts with locking off.
  std::free(s->lock_table);
  s->lock_table = nullptr;
  s->locking = 'n';
  rec_session_table[session] = -1;
  return 0;
}

int rec_set_locking(int mode, int session) {
  rec_session_state* s = rec_session_at(session);
  if (s == nullptr) return REC_E_BAD_SESSION;
  if (option_on(mode)) {
    if (s->lock_table != nullptr) return REC_E_LOCKING_ALREADY_ON;
    auto* table = static_cast<rec_lock_table*>(std::malloc(sizeof(rec_lock_table)));
    if (table == nullptr) return REC_E_NO_MEMORY_LOCK_TABLE;
    for (auto& file : table->entries)
      for (auto& lock_class : file)
        for (rec_lock_entry& e : lock_class) {
          e.offset = -1;
          e.length = 0;
        }
    s->lock_table = table;
    s->locking = 'y';
    return 0;
  }
  if (option_off(mode)) {
    // A call hold in force loses its meaning with the table: it ends here, on the data files
    // and the index files alike (what was read under it is forgotten, its whole-file locks are
    // given back), so that nothing read under it is taken for current once locking is on again.
    rec_release_hold(session);
    s->locking = 'n';
    std::free(s->lock_table);
    s->lock_table = nullptr;
    return 0;
  }
  return REC_E_BAD_LOCKING_OPTION;
}

int rec_set_reuse(int mode, int session) {
  rec_session_state* s = rec_session_at(session);
  if (s == nullptr) return REC_E_BAD_SESSION;
  s->reuse = option_on(mode) ? 'y' : 'n';
  return 0;
}

int rec_set_flush(int mode, int session) {
  rec_session_state* s = rec_session_at(session);
  if (s == nullptr) return REC_E_BAD_SESSION;
  if (option_on(mode)) {
    s->flush = 'y';
  } else if (option_off(mode)) {
    s->flush = 'n';
  } else {
    return REC_E_BAD_FLUSH_OPTION;
  }
  return 0;
}

int rec_set_precision(int digits, int session) {
  rec_session_state* s = rec_session_at(session);
  if (s == nullptr) return REC_E_BAD_SESSION;
  if (digits < 0) return REC_E_BAD_PRECISION;
  s->precision = digits;
  return 0;
}

int rec_set_scrambling(int file_number, int flag) {
  if (file_number >= 0 && file_number < REC_SCRAMBLE_FLAG_COUNT)
    rec_scrambling_flags[file_number] = flag;
  return 0;
}

int rec_get_scrambling(int file_number) {
  if (file_number < 0 || file_number >= REC_SCRAMBLE_FLAG_COUNT) return 0;
  return rec_scrambling_flags[file_number];
}

int rec_find_free_slot(int session) {
  if (session < 0 || session >= REC_SESSION_COUNT) return REC_E_BAD_SESSION;
  rec_session_state* s = &rec_sessions[session];
  for (int f = 0; f < REC_FILE_SLOT_COUNT; ++f) {
    if (s->slots[f].state == REC_SLOT_NEVER_OPENED) return REC_E_SESSION_NEVER_OPENED;
    if (s->slots[f].state == REC_SLOT_FREE) {
      // A slot of a session that was closed is not handed out.
      if (rec_session_at(session) == nullptr) return REC_E_BAD_SESSION;
      return f;
    }
  }
  return REC_E_NO_FREE_SLOT;
}

int rec_check_file(int file_number, int session) {
  if (file_number < 0 || file_number >= REC_FILE_SLOT_COUNT) return REC_E_BAD_FILE_NUMBER;
  if (rec_session_at(session) == nullptr) return REC_E_BAD_SESSION;
  if (rec_open_slot_at(file_number, session) == nullptr) return REC_E_FILE_NOT_OPEN;
  return 0;
}

int rec_check_current_record(int file_number, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (rec_sessions[session].slots[file_number].current_number <= 0)
    return REC_E_NO_CURRENT_RECORD;
  return 0;
}

int rec_release_file(int file_number, int session) {
  rec_file_slot* slot = rec_open_slot_at(file_number, session);
  if (slot == nullptr) return 0;
  slot->state = REC_SLOT_CLEAN;
  int rc = rec_close_file(file_number, session);
  if (rc < 0 && rec_open_slot_at(file_number, session) != nullptr) rc = rec_close_file(file_number, session);
  return rc;
}

int rec_file_write_failed(int file_number, int session) {
  const rec_file_slot* slot = rec_open_slot_at(file_number, session);
  if (slot == nullptr) return 0;
  if (rec_io_write_failed(slot->handle)) return 1;
  for (const index_control* ix : slot->index_links) {
    if (ix != nullptr && rec_io_write_failed(ix->handle)) return 1;
  }
  return 0;
}
