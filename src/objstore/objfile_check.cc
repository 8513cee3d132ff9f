// The integrity walk of an object file (objfile_check.h). On a sound object file it is two
// sequential passes per data file: the records in physical order and the key's entries in key
// order (no record read), compared through order-independent digests of their key values, with
// the key's tree shown to lead every lookup to its entries. Only when a pass disagrees does the
// detailed walk run, which looks each record up through its key and names every problem.
#include "objstore/objfile_check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/data/rec_call_hold.h"
#include "engine/data/rec_codes.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_key_entries.h"
#include "objdb/rec_data.h"
#include "objdb/rec_dbf.h"
#include "objdb/rec_index.h"
#include "objdb/rec_record_ops.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_record_format.h"
#include "objstore/objfile_header_format.h"
#include "objstore/objfile_set.h"

namespace {

constexpr int RECORD_CAPACITY = 65536;  // more than the longest record body the engine writes
constexpr int KEY_VALUE_BYTES = 256;    // a key value with its record address
constexpr int PROBLEM_BYTES = 512;      // one reported line
constexpr int DESCRIBE_BYTES = 300;     // the record named in a line
constexpr int NAME_SHOWN_MAX = 200;     // attribute name bytes shown

struct data_side {
  const char* data_name;   // "d01"
  const char* index_name;  // "d03"
  int file;
  int index;
  bool objects;            // object records, else attribute records
  int32_t header_records;  // record_count and deleted_count of the data file's header
  int32_t header_deleted;
  int64_t records;  // walked in physical order
  int64_t deleted;
  int64_t matched;  // records found again through their key (their own entry)
  int64_t entries;  // walked in key order
  int64_t entries_deleted;
};

struct check_state {
  const objfile_check_report* report;
  int session;
  int64_t problems;
  int64_t steps;
  int64_t total;
  int32_t last_id;
  std::vector<int32_t> live_ids;  // ids of the live objects, sorted after the object walk
  std::vector<int32_t> free_ids;
  std::vector<unsigned char> record;
  std::vector<unsigned char> again;
  unsigned char key_value[KEY_VALUE_BYTES];
};

void problem(check_state* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void problem(check_state* s, const char* format, ...) {
  s->problems += 1;
  if (s->report->problem == nullptr) return;
  char line[PROBLEM_BYTES];
  va_list list;
  va_start(list, format);
  std::vsnprintf(line, sizeof line, format, list);
  va_end(list);
  s->report->problem(s->report->context, line);
}

void show_progress(check_state* s) {
  if (s->report->progress != nullptr)
    s->report->progress(s->report->context, std::min(s->steps, s->total), s->total);
}

void step(check_state* s) {
  s->steps += 1;
  if ((s->steps & 255) == 0) show_progress(s);
}

// An engine code in a line: its number, and what it means where the walk expects it.
struct code_text {
  char text[64];
};
code_text engine_text(int code) {
  code_text t;
  std::snprintf(t.text, sizeof t.text, "engine code %d", code);
  return t;
}

bool live_id(const check_state* s, int32_t id) {
  return std::binary_search(s->live_ids.begin(), s->live_ids.end(), id);
}

// The record r of body length length is sound for its kind: its texts end within the record.
bool record_sound(const data_side* d, const unsigned char* r, int32_t length) {
  if (d->objects) {
    if (length < OBJ_RECORD_TYPE + 1) return false;
    if (std::memchr(r + OBJ_RECORD_NAME, 0, OBJ_RECORD_NAME_BYTES) == nullptr) return false;
    return std::memchr(r + OBJ_RECORD_TYPE, 0, static_cast<size_t>(length - OBJ_RECORD_TYPE)) !=
           nullptr;
  }
  if (length < ATTR_RECORD_TEXT + 1) return false;
  int text = attr_record_name_len(r) +
             (attr_kind_has_text(attr_record_kind(r)) ? attr_record_value_len(r) : 0);
  return text <= ATTR_TEXT_MAX && ATTR_RECORD_TEXT + text + 1 <= length;
}

// Names a record in lines: the object's name, or the attribute's name and owner.
void describe(const data_side* d, const unsigned char* r, char* out, size_t size) {
  if (d->objects) {
    std::snprintf(out, size, "object '%.*s'", OBJ_RECORD_NAME_BYTES, obj_record_name(r));
  } else {
    int name_len = std::min<int>(attr_record_name_len(r), NAME_SHOWN_MAX);
    std::snprintf(out, size, "attribute '%.*s' of object id %d", name_len, attr_record_name(r),
                  attr_record_object_id(r));
  }
}

// The walks in key order read records whose length they are not told and look at their first
// bytes only (an object's name, an attribute's header and the name shown): those are cleared
// before each read, so that a short record shows no bytes of the one read before it. The walk
// in physical order knows each length and looks at nothing past it.
constexpr size_t LOOKED_AT_BYTES =
    std::max<size_t>(OBJ_RECORD_TYPE, ATTR_RECORD_TEXT + NAME_SHOWN_MAX);
void clear_record(check_state* s) {
  std::fill(s->record.begin(), s->record.begin() + LOOKED_AT_BYTES, 0);
}

// Walks the data file in physical order: every live record is sound, and every record (deleted
// ones keep their entries too) is looked up through its key by its own key value and address.
void walk_records(check_state* s, data_side* d) {
  int deleted = 0;
  unsigned char* r = s->record.data();
  int rc = rec_read_first_n(d->file, r, RECORD_CAPACITY, &deleted, s->session);
  while (rc >= 0) {
    int32_t number = 0;
    int32_t length = 0;
    int info_deleted = 0;
    rec_current_record_info(d->file, &number, &info_deleted, &length, s->session);
    d->records += 1;
    step(s);
    char name[DESCRIBE_BYTES];
    name[0] = '\0';
    bool sound = true;
    if (deleted) {
      d->deleted += 1;
    } else if (!record_sound(d, r, length)) {
      problem(s, ".%s record %d: damaged record (its texts overrun the record)", d->data_name,
              number);
      sound = false;
    } else {
      describe(d, r, name, sizeof name);
      if (d->objects) {
        int32_t id = obj_record_id(r);
        if (id < 1 || id > s->last_id)
          problem(s, ".d01 record %d (%s): id %d outside 1-%d, the last id handed out", number,
                  name, id, s->last_id);
        s->live_ids.push_back(id);
      } else {
        int32_t owner = attr_record_object_id(r);
        if (!live_id(s, owner))
          problem(s, ".d02 record %d (%s): no live object has id %d", number, name, owner);
      }
    }
    if (sound) {
      int32_t at_number = 0;
      int found = rec_position_key_on_current_n(d->file, d->index, 0, s->again.data(),
                                                RECORD_CAPACITY, s->key_value, &at_number,
                                                s->session);
      if (found == 0) {
        d->matched += 1;
      } else if (deleted) {
        // A deleted record whose entry is gone: shown by the counts of entries and records.
      } else if (found == 1) {
        problem(s, ".%s record %d (%s): not reachable through its key in .%s", d->data_name, number,
                name, d->index_name);
      } else {
        problem(s, ".%s record %d (%s): looking up its key in .%s failed (%s)", d->data_name,
                number, name, d->index_name, engine_text(found).text);
      }
    }
    rc = rec_read_next_n(d->file, r, RECORD_CAPACITY, &deleted, s->session);
  }
  if (rc != REC_E_NO_NEXT_RECORD && rc != REC_E_NO_RECORDS)
    problem(s, ".%s: the walk in physical order stopped after %lld records (%s)", d->data_name,
            static_cast<long long>(d->records), engine_text(rc).text);
}

// Walks the key in key order, counting its entries; live object names come once each.
void walk_entries(check_state* s, data_side* d) {
  char previous_name[OBJ_RECORD_NAME_BYTES + 1] = "";
  bool have_previous = false;
  int deleted = 0;
  unsigned char* r = s->record.data();
  const int64_t bound = rec_key_entry_bound(d->file, d->index, 0, s->session);
  clear_record(s);
  int rc = rec_read_first_key_n(d->file, d->index, 0, r, RECORD_CAPACITY, &deleted, s->session);
  while (rc >= 0) {
    d->entries += 1;
    step(s);
    if (d->entries > bound) {
      problem(s,
              ".%s: the walk in key order met more entries than its nodes can hold (%lld): "
              "pointers lead back into the tree",
              d->index_name, static_cast<long long>(bound));
      return;
    }
    if (deleted) d->entries_deleted += 1;
    if (d->objects && !deleted) {
      const char* current = obj_record_name(r);
      if (have_previous && std::strncmp(previous_name, current, OBJ_RECORD_NAME_BYTES) == 0)
        problem(s, ".d03: two live objects named '%.*s'", OBJ_RECORD_NAME_BYTES, current);
      std::snprintf(previous_name, sizeof previous_name, "%.*s", OBJ_RECORD_NAME_BYTES, current);
      have_previous = true;
    }
    clear_record(s);
    rc = rec_read_next_key_n(d->file, d->index, 0, r, RECORD_CAPACITY, &deleted, s->session);
  }
  if (rc != REC_E_NO_NEXT_KEY && rc != REC_E_KEY_NO_RECORDS)
    problem(s, ".%s: the walk in key order stopped after %lld entries (%s)", d->index_name,
            static_cast<long long>(d->entries), engine_text(rc).text);
}

// Every record found its own entry (walk_records) and distinct records have distinct entries, so
// when the key holds more entries than that, the others point astray. This walk names the
// records they point at: it takes the record number of every entry, which costs a walk over the
// data file per entry, and so runs only then. A record met by more than one entry has an entry
// with another key value; an entry whose record cannot be found points at no record.
void name_stray_entries(check_state* s, data_side* d) {
  std::vector<int> met(static_cast<size_t>(d->records) + 2, 0);
  int deleted = 0;
  int64_t k = 0;
  unsigned char* r = s->record.data();
  // walk_entries named a walk that does not end.
  const int64_t bound = rec_key_entry_bound(d->file, d->index, 0, s->session);
  clear_record(s);
  int rc = rec_read_first_key_n(d->file, d->index, 0, r, RECORD_CAPACITY, &deleted, s->session);
  while (rc >= 0 && k < bound) {
    k += 1;
    step(s);
    int32_t number = 0;
    int found = rec_position_on_key(d->file, d->index, 0, &number, s->session);
    if (found < 0 || number < 1 || number > d->records) {
      problem(s, ".%s entry %lld: points at no record of .%s (%s)", d->index_name,
              static_cast<long long>(k), d->data_name, engine_text(found).text);
    } else if (++met[static_cast<size_t>(number)] == 2) {
      char name[DESCRIBE_BYTES];
      describe(d, r, name, sizeof name);
      problem(s,
              ".%s: 2 entries point at .%s record %d (%s); one of them carries another key value",
              d->index_name, d->data_name, number, name);
    }
    clear_record(s);
    rc = rec_read_next_key_n(d->file, d->index, 0, r, RECORD_CAPACITY, &deleted, s->session);
  }
}

// Names the entries that the record-reading walks cannot see: an entry whose record pointer is
// not the address its key value was built with (its record is read as if it were the entry's),
// and the entries lower than the one before them in key order (lookups may pass them by).
struct misplaced_pass {
  check_state* s;
  const data_side* d;
  int key_length;
  int64_t k;
};

void on_misplaced(void* context, const uint8_t* key_value, int32_t pointer) {
  misplaced_pass* p = static_cast<misplaced_pass*>(context);
  p->k += 1;
  int32_t built = rec_get_i32(key_value + p->key_length - 4);
  if (built != pointer)
    problem(p->s, ".%s entry %lld: points at address %d, its key value was built for address %d",
            p->d->index_name, static_cast<long long>(p->k), pointer, built);
}

void name_misplaced_entries(check_state* s, const data_side* d) {
  misplaced_pass p;
  p.s = s;
  p.d = d;
  p.key_length = rec_key_value_length(d->file, d->index, 0, s->session);
  p.k = 0;
  if (p.key_length < 4) return;
  rec_entry_walk_result found;
  if (rec_walk_key_entries(d->file, d->index, 0, on_misplaced, &p, &found, s->session) < 0) return;
  if (found.descending > 0)
    problem(s, ".%s: entries out of key order: %lld lower than the entry before them",
            d->index_name, static_cast<long long>(found.descending));
}

void compare_counts(check_state* s, const data_side* d) {
  if (d->records != d->header_records)
    problem(s, ".%s: the header counts %d records, the file holds %lld", d->data_name,
            d->header_records, static_cast<long long>(d->records));
  if (d->deleted != d->header_deleted)
    problem(s, ".%s: the header counts %d deleted records, the file holds %lld", d->data_name,
            d->header_deleted, static_cast<long long>(d->deleted));
  int64_t live = d->records - d->deleted;
  int64_t live_entries = d->entries - d->entries_deleted;
  if (live_entries != live)
    problem(s, ".%s holds %lld entries of live records, .%s %lld live records", d->index_name,
            static_cast<long long>(live_entries), d->data_name, static_cast<long long>(live));
  if (d->entries != d->records)
    problem(s, ".%s holds %lld entries, .%s %lld records (deleted ones included)", d->index_name,
            static_cast<long long>(d->entries), d->data_name, static_cast<long long>(d->records));
}

// Reads ".d05": its version, last id and free-id stack. false when it cannot be opened.
bool check_header(check_state* s, const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  uint8_t head[OBJFILE_HEADER_BYTES];
  if (std::fread(head, 1, sizeof head, file) != sizeof head) {
    std::fclose(file);
    problem(s, ".d05: shorter than its %d-byte header", OBJFILE_HEADER_BYTES);
    s->last_id = INT32_MAX;
    return true;
  }
  objfile_header h = objfile_header_get(head);
  s->last_id = h.last_id;
  int32_t free_count = h.free_id_count;
  if (h.version != OBJFILE_VERSION)
    problem(s, ".d05: version %d, not %d", h.version, OBJFILE_VERSION);
  if (s->last_id < 0) problem(s, ".d05: negative last id %d", s->last_id);
  if (free_count < 0 || free_count > s->last_id) {
    problem(s, ".d05: %d free ids for %d ids handed out", free_count, s->last_id);
    free_count = 0;
  }
  for (int32_t k = 0; k < free_count; ++k) {
    uint8_t entry[OBJFILE_FREE_ID_BYTES];
    if (std::fread(entry, 1, sizeof entry, file) != sizeof entry) {
      problem(s, ".d05: the free-id stack ends after %d of its %d entries", k, free_count);
      break;
    }
    s->free_ids.push_back(rec_get_i32(entry));
  }
  std::fclose(file);
  return true;
}

// Opens data file part (1 or 2) and its index file read-only: 0, or OBJ_R_FILE_D01 to
// OBJ_R_FILE_D04.
int open_side(const char* name, int session, data_side* d, int part, int* engine_code) {
  char data_path[OBJFILE_PATH_BYTES];
  char index_path[OBJFILE_PATH_BYTES];
  if (objfile_part_path(name, part, data_path) != 0 ||
      objfile_part_path(name, part + 2, index_path) != 0)
    return OBJ_R_TOO_LONG;
  d->file = rec_open_data_file(data_path, session);
  if (d->file < 0) {
    *engine_code = d->file;
    return OBJ_R_FILE_D01 + part - 1;
  }
  rec_set_scrambling(d->file, 1);
  char positioned[2] = "y";
  d->index = rec_open_index_file(d->file, index_path, positioned, session);
  if (d->index < 0) {
    *engine_code = d->index;
    return OBJ_R_FILE_D03 + part - 1;
  }
  int32_t record_length = 0, current = 0, fields = 0;
  rec_file_info(d->file, &d->header_records, &d->header_deleted, &record_length, &current,
                &fields, session);
  return OBJ_OK;
}

// ---- The sequential passes -------------------------------------------------------------------
// Each record's key value (the part values and its address) and each entry's key value go into
// a digest of two independent 64-bit sums of a hash, with their counts. Equal digests, entries
// whose pointers are the addresses in their key values and a tree that leads each lookup to its
// entries mean that every record has exactly one entry and that it is found by its key: what
// the detailed walk would confirm one lookup at a time.

struct digest {
  uint64_t sum_a = 0;
  uint64_t sum_b = 0;
  int64_t count = 0;
  bool operator==(const digest&) const = default;
};

uint64_t hash_bytes(const uint8_t* bytes, int length, uint64_t seed) {
  uint64_t h = seed ^ (static_cast<uint64_t>(length) * 0x9E3779B97F4A7C15ull);
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, bytes + i, static_cast<size_t>(length - i));
  h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 29;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 32);
}

void add_to(digest* d, const uint8_t* key_value, int length) {
  d->sum_a += hash_bytes(key_value, length, 0x243F6A8885A308D3ull);
  d->sum_b += hash_bytes(key_value, length, 0x13198A2E03707344ull);
  d->count += 1;
}

// The ids of the live objects as one bit each over 0 to last_id.
struct id_bits {
  std::vector<uint64_t> words;
  bool test(int32_t id) const {
    return (words[static_cast<size_t>(id) >> 6] >> (static_cast<unsigned>(id) & 63)) & 1;
  }
  void set(int32_t id) { words[static_cast<size_t>(id) >> 6] |= uint64_t{1} << (id & 63); }
};

// Above this last id the bits would take more than 16 MiB: the detailed walk runs instead.
constexpr int32_t ID_BITS_MAX = 1 << 27;

struct quick_side {
  digest records;
  digest entries;
  int key_length = 0;
};

// One record of the physical walk: its body's buffer, mark and address.
struct walked_record {
  unsigned char* body;
  int deleted;
  int32_t address;
};

// The checks of the physical walk on one record of body length length.
bool quick_record(check_state* s, data_side* d, quick_side* q, id_bits* ids,
                  const walked_record& w, int32_t length, uint8_t* key_value) {
  d->records += 1;
  step(s);
  if (w.deleted) {
    d->deleted += 1;
  } else {
    if (!record_sound(d, w.body, length)) return false;
    if (d->objects) {
      int32_t id = obj_record_id(w.body);
      if (id < 1 || id > s->last_id || ids->test(id)) return false;
      ids->set(id);
    } else {
      int32_t owner = attr_record_object_id(w.body);
      if (owner < 1 || owner > s->last_id || !ids->test(owner)) return false;
    }
  }
  if (rec_key_value_of_record(d->file, d->index, 0, w.body, length, w.address, key_value,
                              s->session) != 0)
    return false;
  add_to(&q->records, key_value, q->key_length);
  return true;
}

// The records in physical order: true when every live record is sound with an id or owner the
// detailed walk accepts, and every record's key value went into the digest. A record is looked
// at once the next one is read (the distance of their addresses is its length), the last one
// with its header read; nothing past a record's own length is read, so no buffer is cleared.
bool quick_records(check_state* s, data_side* d, quick_side* q, id_bits* ids) {
  std::vector<uint8_t> key_value(static_cast<size_t>(q->key_length));
  const int32_t header_bytes = rec_record_header_bytes();
  walked_record current = {s->record.data(), 0, 0};
  walked_record before = {s->again.data(), 0, -1};
  int rc = rec_read_first_n(d->file, current.body, RECORD_CAPACITY, &current.deleted, s->session);
  while (rc >= 0) {
    if (rec_current_record_address(d->file, &current.address, s->session) < 0) return false;
    if (before.address >= 0) {
      int64_t length = int64_t{current.address} - before.address - header_bytes;
      if (length < 0 || length > RECORD_CAPACITY) return false;
      if (!quick_record(s, d, q, ids, before, static_cast<int32_t>(length), key_value.data()))
        return false;
    }
    std::swap(current, before);
    rc = rec_read_next_n(d->file, current.body, RECORD_CAPACITY, &current.deleted, s->session);
  }
  if (rc != REC_E_NO_NEXT_RECORD && rc != REC_E_NO_RECORDS) return false;
  if (before.address < 0) return true;
  int32_t number = 0, length = 0;
  int deleted = 0;
  if (rec_current_record_info(d->file, &number, &deleted, &length, s->session) < 0) return false;
  return quick_record(s, d, q, ids, before, length, key_value.data());
}

// What the entry pass of the object key keeps: the name of the entry before, and how many of
// the entries of the current run of one name are live records (read only for runs of two or
// more, a deleted object's entry beside its successor's).
struct entry_pass {
  check_state* s;
  data_side* d;
  quick_side* q;
  bool names_apart;
  bool have_previous;
  char previous_name[OBJ_RECORD_NAME_BYTES];
  int32_t first_of_run;  // pointer of the run's first entry while its record was not read
  int64_t live_in_run;
};

// 1 when the record at address is live, 0 when deleted, -1 when it cannot be read.
int live_at(const entry_pass* p, int32_t address) {
  int32_t at = address, length = 0;
  int deleted = 0;
  if (rec_read_record_header(p->d->file, &at, &length, &deleted, p->s->session) < 0) return -1;
  return deleted ? 0 : 1;
}

void count_live(entry_pass* p, int32_t address) {
  int live = live_at(p, address);
  if (live < 0) p->names_apart = false;
  p->live_in_run += live > 0 ? 1 : 0;
  if (p->live_in_run > 1) p->names_apart = false;
}

void on_entry(void* context, const uint8_t* key_value, int32_t pointer) {
  entry_pass* p = static_cast<entry_pass*>(context);
  add_to(&p->q->entries, key_value, p->q->key_length);
  step(p->s);
  if (!p->d->objects) return;
  // The object key's value begins with the name (OBJ_RECORD_NAME_BYTES): equal names lie side
  // by side in key order.
  const char* name = reinterpret_cast<const char*>(key_value);
  if (p->have_previous && std::strncmp(p->previous_name, name, OBJ_RECORD_NAME_BYTES) == 0) {
    if (p->first_of_run != -1) {
      count_live(p, p->first_of_run);
      p->first_of_run = -1;
    }
    count_live(p, pointer);
    return;
  }
  std::memcpy(p->previous_name, name, OBJ_RECORD_NAME_BYTES);
  p->have_previous = true;
  p->first_of_run = pointer;
  p->live_in_run = 0;
}

// The entries in key order: true when their digest is the records' and the tree leads every
// lookup to them; for the object key also no two live objects share a name.
bool quick_entries(check_state* s, data_side* d, quick_side* q) {
  entry_pass p;
  p.s = s;
  p.d = d;
  p.q = q;
  p.names_apart = true;
  p.have_previous = false;
  p.first_of_run = -1;
  p.live_in_run = 0;
  rec_entry_walk_result found;
  int rc = rec_walk_key_entries(d->file, d->index, 0, on_entry, &p, &found, s->session);
  if (rc < 0 || !found.searchable || found.astray != 0 || !p.names_apart) return false;
  return q->entries == q->records;
}

// Both sequential passes over both data files. true when they found the object file sound
// (apart from the header counts, which compare_counts reports from the counts taken here).
bool quick_walk(check_state* s, data_side* objects, data_side* attributes) {
  if (s->last_id > ID_BITS_MAX || s->last_id < 0) return false;
  id_bits ids;
  ids.words.assign(static_cast<size_t>(s->last_id) / 64 + 1, 0);
  quick_side q[2];
  data_side* sides[2] = {objects, attributes};
  for (int k = 0; k < 2; ++k) {
    q[k].key_length = rec_key_value_length(sides[k]->file, sides[k]->index, 0, s->session);
    if (q[k].key_length < 1 || q[k].key_length > KEY_VALUE_BYTES) return false;
  }
  if (!quick_records(s, objects, &q[0], &ids)) return false;
  for (int32_t id : s->free_ids) {
    if (id < 1 || id > s->last_id || ids.test(id)) return false;
  }
  if (!quick_records(s, attributes, &q[1], &ids)) return false;
  for (int k = 0; k < 2; ++k) {
    if (!quick_entries(s, sides[k], &q[k])) return false;
  }
  // One entry per record, each found through its key.
  for (data_side* d : sides) {
    d->entries = d->records;
    d->entries_deleted = d->deleted;
    d->matched = d->records;
  }
  return true;
}

// Puts a side back as it was before the sequential passes, for the detailed walk.
void restart(data_side* d) {
  d->records = 0;
  d->deleted = 0;
  d->matched = 0;
  d->entries = 0;
  d->entries_deleted = 0;
}

void walk(check_state* s, data_side* objects, data_side* attributes) {
  s->total = std::max<int64_t>(
      1, 2 * (static_cast<int64_t>(objects->header_records) + attributes->header_records));
  show_progress(s);
  if (quick_walk(s, objects, attributes)) {
    compare_counts(s, objects);
    compare_counts(s, attributes);
    s->steps = s->total;
    show_progress(s);
    return;
  }
  // The detailed walk starts over: the progress shows how far the first passes came, then
  // begins again.
  show_progress(s);
  restart(objects);
  restart(attributes);
  s->steps = 0;
  show_progress(s);
  walk_records(s, objects);
  std::sort(s->live_ids.begin(), s->live_ids.end());
  for (size_t i = 1; i < s->live_ids.size(); ++i) {
    if (s->live_ids[i] == s->live_ids[i - 1])
      problem(s, ".d01: two live objects have id %d", s->live_ids[i]);
  }
  for (int32_t id : s->free_ids) {
    if (id < 1 || id > s->last_id) {
      problem(s, ".d05: free id %d outside 1-%d", id, s->last_id);
    } else if (live_id(s, id)) {
      problem(s, ".d05: free id %d belongs to a live object", id);
    }
  }
  walk_records(s, attributes);
  walk_entries(s, objects);
  walk_entries(s, attributes);
  for (data_side* d : {objects, attributes}) {
    if (d->entries > d->matched) name_stray_entries(s, d);
    name_misplaced_entries(s, d);
  }
  compare_counts(s, objects);
  compare_counts(s, attributes);
  s->steps = s->total;
  show_progress(s);
}

}  // namespace

int objfile_check_walk(const char* name, int session, const objfile_check_report* report,
                       objdb_check_summary* summary, int* engine_code) {
  int ignored = 0;
  if (engine_code == nullptr) engine_code = &ignored;
  *engine_code = 0;
  char header_path[OBJFILE_PATH_BYTES];
  if (objfile_part_path(name, 5, header_path) != 0) return OBJ_R_TOO_LONG;
  check_state s;
  s.report = report;
  s.session = session;
  s.problems = 0;
  s.steps = 0;
  s.total = 1;
  s.last_id = 0;
  s.record.assign(RECORD_CAPACITY, 0);
  s.again.assign(RECORD_CAPACITY, 0);
  if (!check_header(&s, header_path)) return OBJ_R_FILE_D05;

  data_side objects = {"d01", "d03", -1, -1, true, 0, 0, 0, 0, 0, 0, 0};
  data_side attributes = {"d02", "d04", -1, -1, false, 0, 0, 0, 0, 0, 0, 0};
  int rc = open_side(name, session, &objects, 1, engine_code);
  if (rc == OBJ_OK) rc = open_side(name, session, &attributes, 2, engine_code);
  if (rc == OBJ_OK) {
    // With locking on, one hold over both data files and their index files for the whole walk:
    // no other process changes them meanwhile, so the walk reads without a lock per step and
    // sees one state of the object file (the object records' file first, as every hold).
    const int files[] = {objects.file, attributes.file};
    const bool held = rec_hold_files(files, 2, session) == 1;
    walk(&s, &objects, &attributes);
    if (held) rec_release_hold(session);
  }
  for (data_side* d : {&objects, &attributes}) {
    if (d->file >= 0) rec_close_file(d->file, session);
  }
  if (rc != OBJ_OK) return rc;
  summary->objects = objects.records - objects.deleted;
  summary->attributes = attributes.records - attributes.deleted;
  summary->deleted_records = objects.deleted + attributes.deleted;
  summary->problems = s.problems;
  return OBJ_OK;
}
