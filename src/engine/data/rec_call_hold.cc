// The call hold: whole-file locks over the files of one call, taken all at once without waiting
// while holding, released at the call's end (see rec_call_hold.h).
#include "engine/data/rec_call_hold.h"


#include "engine/data/data_file_format.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_lock_retry.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_session.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_state.h"
#include "objdb/rec_data.h"

namespace {

// The handle a hold region was taken on, if its file is still open on that handle.
bool region_file_open(const rec_session_state* s, const rec_hold_region& r) {
  const rec_file_slot& slot = s->slots[r.file_number];
  if (slot.state != REC_SLOT_CLEAN && slot.state != REC_SLOT_DIRTY) return false;
  if (r.lock_class == REC_LOCK_CLASS_DATA) return slot.handle == r.handle;
  const index_control* ix = slot.index_links[r.lock_class];
  return ix != nullptr && ix->handle == r.handle;
}

// True when the table still records the whole-file region of r's file and class.
bool still_recorded(const rec_session_state* s, const rec_hold_region& r) {
  const rec_lock_entry* list = s->lock_table->entries[r.file_number][r.lock_class];
  for (int i = 0; i < REC_LOCK_ENTRY_COUNT && list[i].offset != -1; ++i) {
    if (list[i].offset == REC_WHOLE_FILE_OFFSET && list[i].length == REC_WHOLE_FILE_LENGTH)
      return true;
  }
  return false;
}

// Gives back the first count regions of the hold that it recorded, last first.
int give_back(rec_session_state* s, int count, int session) {
  int result = 0;
  for (int i = count - 1; i >= 0; --i) {
    const rec_hold_region& r = s->hold[i];
    if (!r.recorded || !region_file_open(s, r) || !still_recorded(s, r)) continue;
    int rc = rec_lock_region(r.handle, 0, r.file_number, r.lock_class, REC_WHOLE_FILE_OFFSET,
                             REC_WHOLE_FILE_LENGTH, session);
    if (rc < 0 && result == 0) result = rc;
  }
  return result;
}

// One attempt at every region of the hold in order. 1 when all are held, 0 when one was refused
// (all given back), negative on any other failure (all given back).
int take_all(rec_session_state* s, int session) {
  for (int i = 0; i < s->hold_count; ++i) {
    rec_hold_region& r = s->hold[i];
    int rc = rec_try_lock_region(r.handle, r.file_number, r.lock_class, REC_WHOLE_FILE_OFFSET,
                                 REC_WHOLE_FILE_LENGTH, session);
    if (rc < 0) {
      give_back(s, i, session);
      return rc == REC_E_LOCK_DENIED ? 0 : rc;
    }
    r.recorded = rc == 1;
  }
  return 1;
}

// Marks the files of the hold as held (on) or not, and starts or ends what is read under it.
void mark_held(rec_session_state* s, bool on) {
  for (int i = 0; i < s->hold_count; ++i) {
    const rec_hold_region& r = s->hold[i];
    if (!region_file_open(s, r)) continue;
    rec_file_slot& slot = s->slots[r.file_number];
    if (r.lock_class == REC_LOCK_CLASS_DATA) {
      slot.held = on ? 'y' : 0;
      slot.held_header_known = 0;
      // Under the hold no other process can change the data file: its reads (header, records)
      // are kept in a read memo of a few blocks, which the hold's end forgets.
      if (on) {
        rec_io_keep_reads(slot.handle);
      } else {
        rec_io_forget_reads(slot.handle);
      }
    } else {
      rec_hold_index(slot.index_links[r.lock_class], on);
    }
  }
}

}  // namespace

int rec_hold_files(const int* file_numbers, int count, int session) {
  rec_session_state* s = rec_session_at(session);
  if (s == nullptr || s->locking != 'y' || s->lock_table == nullptr) return 0;
  if (s->hold_count != 0 || file_numbers == nullptr || count < 0) return 0;
  if (count > REC_HOLD_FILE_COUNT) count = REC_HOLD_FILE_COUNT;
  int regions = 0;
  for (int f = 0; f < count; ++f) {
    const int file_number = file_numbers[f];
    if (file_number < 0 || file_number >= REC_FILE_SLOT_COUNT) continue;
    const rec_file_slot& slot = s->slots[file_number];
    if ((slot.state != REC_SLOT_CLEAN && slot.state != REC_SLOT_DIRTY) || slot.handle < 0)
      continue;
    bool seen = false;
    for (int r = 0; r < regions; ++r) seen = seen || s->hold[r].file_number == file_number;
    if (seen) continue;
    s->hold[regions++] = {int16_t(file_number), int16_t(REC_LOCK_CLASS_DATA), slot.handle, false};
    for (int index = 0; index < REC_INDEX_LINK_COUNT; ++index) {
      const index_control* ix = slot.index_links[index];
      if (ix == nullptr || ix->handle < 0) continue;
      s->hold[regions++] = {int16_t(file_number), int16_t(index), ix->handle, false};
    }
  }
  if (regions == 0) return 0;
  s->hold_count = regions;
  const int64_t deadline = rec_monotonic_ms() + REC_HOLD_WAIT_MS;
  for (;;) {
    int rc = take_all(s, session);
    if (rc == 1) break;
    if (rc < 0 || rec_monotonic_ms() >= deadline) {
      s->hold_count = 0;
      return 0;
    }
    rec_lock_retry_pause();
  }
  mark_held(s, true);
  return 1;
}

int rec_release_hold(int session) {
  rec_session_state* s = rec_session_at(session);
  if (s == nullptr || s->hold_count == 0) return 0;
  // What was read under the hold is forgotten before the locks go: from then on other
  // processes may change the files.
  mark_held(s, false);
  int result = s->lock_table != nullptr ? give_back(s, s->hold_count, session) : 0;
  s->hold_count = 0;
  return result;
}
