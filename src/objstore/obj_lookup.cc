// Finding an object by name and an attribute by name. Both read through the capacity forms of
// the engine's keyed reads, so that a record longer than its work area is refused before it is
// read, and clear the work area before every read, so that a record shorter than its fields
// claim shows zeros where it ends and is recognised as damaged. A refused record leaves the key
// positioned on its entry, so a walk goes on past it.
#include "objstore/obj_lookup.h"

#include <time.h>

#include <cstring>
#include <initializer_list>

#include "engine/data/rec_codes.h"
#include "engine/data/rec_data_cache.h"
#include "engine/data/rec_record_change.h"
#include "engine/data/rec_session.h"
#include "engine/index/rec_index_codes.h"
#include "objdb/rec_data.h"
#include "objdb/rec_dbf.h"
#include "objdb/rec_index.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_lookup_memo.h"
#include "objstore/obj_record_format.h"

namespace {

constexpr int OBJ_KEY_NUMBER = 0;  // the one key of ".d03" and of ".d04"

// One read of a key into its work area, cleared first: the lookup of key (first) or the next
// entry. The engine result goes to engine_result.
int read_keyed(obj_request* request, int file, int index, const void* key, uint8_t* area,
               int32_t capacity, bool first, int* deleted) {
  std::memset(area, 0, static_cast<size_t>(capacity));
  int rc = first ? rec_read_key_n(file, index, OBJ_KEY_NUMBER, key, area, capacity, deleted,
                                  request->session)
                 : rec_read_next_key_n(file, index, OBJ_KEY_NUMBER, area, capacity, deleted,
                                       request->session);
  request->engine_result = rc;
  return rc;
}

int read_object(obj_request* request, const char* name_key, bool first, int* deleted) {
  const objfile_desc* f = request->objfile;
  return read_keyed(request, f->obj_file_no, f->obj_index_no, name_key, request->object_rec,
                    OBJ_OBJECT_REC_BYTES, first, deleted);
}

obj_walk_step walk_attribute(obj_request* request, bool first, int* deleted) {
  objfile_desc* f = request->objfile;
  f->attr_position_pending = 0;  // the key moves now
  const int32_t owner = obj_record_id(request->object_rec);
  uint8_t owner_key[4];
  rec_put_i32(owner_key, owner);
  int rc = read_keyed(request, f->attr_file_no, f->attr_index_no, owner_key,
                      request->attribute_rec, OBJ_ATTRIBUTE_REC_BYTES, first, deleted);
  if (rc == REC_E_RECORD_TOO_LONG) return OBJ_WALK_DAMAGED;
  if (rc == (first ? REC_E_KEY_NOT_FOUND : REC_E_NO_NEXT_KEY)) return OBJ_WALK_END;
  if (rc != 0) return OBJ_WALK_FAILED;
  if (attr_record_object_id(request->attribute_rec) != owner) return OBJ_WALK_END;
  return attr_record_is_sound(request->attribute_rec) ? OBJ_WALK_RECORD : OBJ_WALK_DAMAGED;
}

}  // namespace

obj_walk_step obj_walk_first_attribute(obj_request* request, int* deleted) {
  return walk_attribute(request, true, deleted);
}

obj_walk_step obj_walk_next_attribute(obj_request* request, int* deleted) {
  return walk_attribute(request, false, deleted);
}

bool obj_equal_folded(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (obj_fold_char(a[i]) != obj_fold_char(b[i])) return false;
  return true;
}

bool obj_is_type_name(const char* name) {
  return std::strlen(name) == 4 && obj_equal_folded(name, "type", 4);
}

bool obj_field_ends(const char* field, size_t size) {
  return std::memchr(field, 0, size) != nullptr;
}

namespace {

// With region locking on, a keyed read that meets another process's change (the record count
// moved under it, a region it needs is locked, or a node it reached was being rewritten: a child
// address past the end it knew, a node not yet whole) is read again from the start: a few times
// at once, then with a pause that grows, up to about a fifth of a second in all. Only what is
// still not found after a clean search is missing; a file that stays busy gives 48.
constexpr int FIND_RETRIES = 24;
constexpr long FIND_PAUSE_NS = 1000000;  // 1 ms, times the retry beyond the first few

bool another_process_in_the_way(const obj_request* request) {
  const int code = request->engine_result;
  if (code == REC_E_RECORD_COUNT_CHANGED || code == REC_E_LOCK_DENIED) return true;
  const rec_session_state* s = rec_session_at(request->session);
  if (s == nullptr || s->locking != 'y') return false;
  return code == REC_E_BAD_ROOT || code == REC_E_BAD_NODE || code == REC_E_BAD_ADDRESS ||
         code == REC_E_MISSING_CHILD;
}

// A reader with locking on (the one writer never meets another's change): what the headers of
// both data files count, read from disk, so that a search that found nothing can tell whether
// the writer changed the files meanwhile. 0 for a writer or with locking off.
uint64_t change_stamp(obj_request* request) {
  const objfile_desc* f = request->objfile;
  const rec_session_state* s = rec_session_at(request->session);
  if (f == nullptr || f->write_mode != 0 || s == nullptr || s->locking != 'y') return 0;
  uint64_t stamp = 0;
  for (int file : {f->obj_file_no, f->attr_file_no}) {
    int32_t records = 0, deleted = 0, record_length = 0, current = 0, fields = 0;
    rec_read_header(file, request->session);
    rec_file_info(file, &records, &deleted, &record_length, &current, &fields, request->session);
    stamp = stamp * 1000003u + static_cast<uint32_t>(records) * 31u + static_cast<uint32_t>(deleted);
  }
  return stamp;
}

template <typename Search>
int find_again_while_busy(obj_request* request, Search search) {
  for (int attempt = 0;; ++attempt) {
    const uint64_t before = change_stamp(request);
    const int found = search();
    if (found == OBJ_OK) return found;
    const bool changed = before != 0 && change_stamp(request) != before;
    if (!changed && !another_process_in_the_way(request)) return found;
    if (attempt == FIND_RETRIES) return OBJ_R_BUSY;
    if (attempt >= 3) {
      const timespec pause = {0, FIND_PAUSE_NS * (attempt - 2)};
      ::nanosleep(&pause, nullptr);
    }
  }
}

int find_object_once(obj_request* request, const char* name);
int find_attribute_once(obj_request* request, const char* name);

// The record at address of data file into its work area: true when it came and is live; the
// caller's check of it follows. A reader must see the work area past the record's end as zeros
// (that is how a record shorter than its fields claim is recognised as damaged). Where record
// reads come from the data cache, the record's length is read first (from memory) and only what a
// reader could look at past the end is cleared - the rest of the fixed head (head_bytes) and one
// byte after the record, or after the head when the record is shorter - instead of the whole
// area: the head's fields past a short record read as zeros, and a text running past the record
// meets the zero at its end, as in a cleared area. Otherwise, where that length would cost a
// transfer of its own, the whole area is cleared.
bool read_noted(obj_request* request, int file, int32_t address, uint8_t* area, int32_t capacity,
                int32_t head_bytes) {
  int32_t at = address;
  int deleted = 0;
  int rc = 0;
  if (rec_data_cache_serving()) {
    int32_t length = 0;
    rc = rec_read_record_header(file, &at, &length, &deleted, request->session);
    request->engine_result = rc;
    if (rc != 0 || deleted != 0 || length < 0 || length > capacity) return false;
    int32_t clear_to = (length > head_bytes ? length : head_bytes) + 1;
    if (clear_to > capacity) clear_to = capacity;
    if (clear_to > length) std::memset(area + length, 0, static_cast<size_t>(clear_to - length));
    at = address;
  } else {
    std::memset(area, 0, static_cast<size_t>(capacity));
  }
  rc = rec_read_record_at_n(file, area, capacity, &at, &deleted, request->session);
  request->engine_result = rc;
  return rc == 0 && deleted == 0;
}

// The zero-padded name field an object of this name has in its record and key; false for a
// name too long for any object.
bool form_name_key(const char* name, char (&key)[OBJ_RECORD_NAME_BYTES]) {
  const size_t name_len = strnlen(name, OBJ_NAME_MAX + 1);
  if (name_len > static_cast<size_t>(OBJ_NAME_MAX)) return false;
  std::memcpy(key, name, name_len);
  return true;
}

// The key's current entry names the record just found: the memo notes it.
void note_found(obj_request* request, obj_memo_kind kind, int file, int index, uint64_t key) {
  int32_t address = -1;
  if (rec_entry_address(file, index, OBJ_KEY_NUMBER, &address, request->session) == 0)
    obj_memo_note(request, kind, key, address);
}

}  // namespace

int obj_find_object_record(obj_request* request, const char* name) {
  char name_key[OBJ_RECORD_NAME_BYTES] = {};
  if (!form_name_key(name, name_key)) return OBJ_R_NO_OBJECT;
  const int32_t address =
      obj_memo_find(request, OBJ_MEMO_OBJECTS, obj_memo_object_key(name_key, sizeof name_key));
  const objfile_desc* f = request->objfile;
  if (address >= 0 &&
      read_noted(request, f->obj_file_no, address, request->object_rec, OBJ_OBJECT_REC_BYTES,
                 OBJ_RECORD_HEAD_BYTES) &&
      obj_record_is_sound(request->object_rec) &&
      std::strcmp(obj_record_name(request->object_rec), name_key) == 0)
    return OBJ_OK;
  return obj_find_object(request, name);
}

int obj_find_attribute_record(obj_request* request, const char* name) {
  const size_t name_len = std::strlen(name);
  const int32_t owner = obj_record_id(request->object_rec);
  const int32_t address = obj_memo_find(request, OBJ_MEMO_ATTRIBUTES,
                                        obj_memo_attribute_key(owner, name, name_len));
  objfile_desc* f = request->objfile;
  const uint8_t* rec = request->attribute_rec;
  if (address >= 0 &&
      read_noted(request, f->attr_file_no, address, request->attribute_rec,
                 OBJ_ATTRIBUTE_REC_BYTES, ATTR_RECORD_HEAD_BYTES) &&
      attr_record_is_sound(rec) && attr_record_object_id(rec) == owner &&
      attr_record_name_len(rec) == name_len && obj_equal_folded(attr_record_name(rec), name, name_len)) {
    f->attr_position_pending = 1;
    f->attr_position_owner = owner;
    f->attr_position_address = address;
    return OBJ_OK;
  }
  return obj_find_attribute(request, name);
}

void obj_settle_attribute_position(obj_request* request) {
  objfile_desc* f = request->objfile;
  if (f == nullptr || f->attr_position_pending == 0) return;
  f->attr_position_pending = 0;
  const int saved_result = request->engine_result;
  uint8_t owner_key[4];
  rec_put_i32(owner_key, f->attr_position_owner);
  // The owner's entries newest first, as the lookup walked them, up to the one it would have
  // stopped on. A key that no longer leads there is simply left where the walk ends.
  uint8_t area[OBJ_ATTRIBUTE_REC_BYTES] = {};
  int deleted = 0;
  int rc = rec_read_key_n(f->attr_file_no, f->attr_index_no, OBJ_KEY_NUMBER, owner_key, area,
                          OBJ_ATTRIBUTE_REC_BYTES, &deleted, request->session);
  while (rc == 0 || rc == REC_E_RECORD_TOO_LONG) {
    int32_t address = -1;
    if (rec_entry_address(f->attr_file_no, f->attr_index_no, OBJ_KEY_NUMBER, &address,
                          request->session) != 0 ||
        address == f->attr_position_address)
      break;
    if (rc == 0 && attr_record_object_id(area) != f->attr_position_owner) break;
    rc = rec_read_next_key_n(f->attr_file_no, f->attr_index_no, OBJ_KEY_NUMBER, area,
                             OBJ_ATTRIBUTE_REC_BYTES, &deleted, request->session);
  }
  request->engine_result = saved_result;
}

int obj_find_object(obj_request* request, const char* name) {
  return find_again_while_busy(request, [&] { return find_object_once(request, name); });
}

int obj_find_attribute(obj_request* request, const char* name) {
  return find_again_while_busy(request, [&] { return find_attribute_once(request, name); });
}

namespace {

int find_object_once(obj_request* request, const char* name) {
  char name_key[OBJ_RECORD_NAME_BYTES] = {};
  if (!form_name_key(name, name_key)) return OBJ_R_NO_OBJECT;

  int deleted = 0;
  int rc = read_object(request, name_key, true, &deleted);
  if (rc != 0 && rc != REC_E_RECORD_TOO_LONG) return OBJ_R_NO_OBJECT;
  bool only_deleted = false;
  // Equal names lie side by side in the key, newest first; the first live one is the object.
  for (;;) {
    const uint8_t* rec = request->object_rec;
    if (rc == 0 && obj_record_is_sound(rec)) {
      if (std::strcmp(obj_record_name(rec), name_key) != 0) break;
      if (!deleted) {
        const objfile_desc* f = request->objfile;
        note_found(request, OBJ_MEMO_OBJECTS, f->obj_file_no, f->obj_index_no,
                   obj_memo_object_key(name_key, sizeof name_key));
        return OBJ_OK;
      }
      only_deleted = true;
    }
    rc = read_object(request, name_key, false, &deleted);
    if (rc != 0 && rc != REC_E_RECORD_TOO_LONG) break;
  }
  return only_deleted ? OBJ_FIND_ONLY_DELETED : OBJ_R_NO_OBJECT;
}

int find_attribute_once(obj_request* request, const char* name) {
  const size_t name_len = std::strlen(name);
  int deleted = 0;
  for (obj_walk_step step = obj_walk_first_attribute(request, &deleted);
       step == OBJ_WALK_RECORD || step == OBJ_WALK_DAMAGED;
       step = obj_walk_next_attribute(request, &deleted)) {
    const uint8_t* rec = request->attribute_rec;
    if (step == OBJ_WALK_RECORD && !deleted && attr_record_name_len(rec) == name_len &&
        obj_equal_folded(attr_record_name(rec), name, name_len)) {
      const objfile_desc* f = request->objfile;
      note_found(request, OBJ_MEMO_ATTRIBUTES, f->attr_file_no, f->attr_index_no,
                 obj_memo_attribute_key(attr_record_object_id(rec), name, name_len));
      return OBJ_OK;
    }
  }
  return OBJ_R_NO_ATTRIBUTE;
}

}  // namespace
