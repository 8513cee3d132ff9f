// The check subcommand: walks both index files of an object file against their data files, with
// the record engine alone (the library is not started), and reports every disagreement:
//   - every live record of ".d01" / ".d02" is reachable through its key in ".d03" / ".d04";
//   - every key entry points at a record whose key value (object name, owner id) is the entry's;
//   - the counts agree: records walked and the data file's header, live records and key entries
//     of live records, all records and all key entries;
// and besides: object ids are unique among live objects and within the header's last id, live
// object names are unique, every live attribute belongs to a live object, and the free-id stack
// of ".d05" holds no id of a live object. The files are opened read-only and nothing is written.
// On a sound object file the check is linear: each record is looked up once by its own key value
// and address, and the entries are counted; only when a key holds more entries than records
// found their own does a slower walk name the entries that point astray.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../src/engine/data/rec_codes.h"
#include "../src/engine/index/rec_index_codes.h"
#include "cli_codes.h"
#include "cli_commands.h"
#include "cli_progress.h"
#include "cli_session.h"
#include "objdb/rec_data.h"
#include "objdb/rec_dbf.h"
#include "objdb/rec_index.h"
#include "objdb/rec_record_ops.h"

namespace {

// Record layouts of an object file, as far as the check reads them (little-endian).
constexpr int OBJ_ID_AT = 0;    // int32 object id
constexpr int OBJ_NAME_AT = 6;  // 128-byte zero-terminated name: the ".d03" key
constexpr int OBJ_NAME_BYTES = 128;
constexpr int OBJ_TYPE_AT = 134;       // zero-terminated type text
constexpr int ATTR_OWNER_AT = 8;       // int32 owner id: the ".d04" key
constexpr int ATTR_NAME_LEN_AT = 14;   // uint16
constexpr int ATTR_VALUE_LEN_AT = 16;  // uint16, kinds c and x
constexpr int ATTR_KIND_AT = 18;
constexpr int ATTR_TEXT_AT = 22;  // name, then the value text, then a zero byte
constexpr int ATTR_TEXT_MAX = 6143;

// ".d05": 24 reserved bytes, version, last id, free-id count, then the free-id stack.
constexpr int HEADER_BYTES = 36;
constexpr int HEADER_VERSION_AT = 24;
constexpr int HEADER_LAST_ID_AT = 28;
constexpr int HEADER_FREE_COUNT_AT = 32;
constexpr int32_t HEADER_VERSION = 7839;

constexpr int RECORD_CAPACITY = 65536;  // more than the longest record body the engine writes
constexpr int KEY_VALUE_BYTES = 256;    // a key value with its record address
constexpr int SHOWN_PROBLEMS = 50;      // disagreements printed; the rest are counted

int32_t get32(const unsigned char* at) {
  return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                              static_cast<uint32_t>(at[2]) << 16 |
                              static_cast<uint32_t>(at[3]) << 24);
}
// An engine code with its meaning, for one message.
struct code_text {
  char text[128];
};
code_text engine_text(int code) {
  code_text t;
  cli_engine_code_text(code, t.text, sizeof t.text);
  return t;
}

int get16(const unsigned char* at) { return at[0] | at[1] << 8; }

struct data_side {
  const char* data_name;   // "d01"
  const char* index_name;  // "d03"
  int file;
  int index;
  int is_objects;          // 1: object records, 0: attribute records
  int32_t header_records;  // record_count and deleted_count of the data file's header
  int32_t header_deleted;
  int64_t records;  // walked in physical order
  int64_t deleted;
  int64_t matched;  // records found again through their key (their own entry)
  int64_t entries;  // walked in key order
  int64_t entries_deleted;
};

struct check_state {
  const char* objfile;
  int session;
  int64_t problems;
  cli_progress bar;
  int64_t steps;
  int32_t last_id;
  std::vector<int32_t> live_ids;  // ids of the live objects, sorted after the object walk
  unsigned char record[RECORD_CAPACITY];
  unsigned char again[RECORD_CAPACITY];
  unsigned char key_value[KEY_VALUE_BYTES];
};

void problem(check_state* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void problem(check_state* s, const char* format, ...) {
  s->problems += 1;
  if (s->problems > SHOWN_PROBLEMS) return;
  if (s->bar.active) std::fprintf(stderr, "\r\033[K");
  std::printf("%s: ", s->objfile);
  va_list list;
  va_start(list, format);
  std::vprintf(format, list);
  va_end(list);
  std::printf("\n");
  std::fflush(stdout);
}

void step(check_state* s, int64_t total) {
  s->steps += 1;
  if ((s->steps & 255) == 0) cli_progress_show(&s->bar, s->steps, total);
}

bool live_id(const check_state* s, int32_t id) {
  return std::binary_search(s->live_ids.begin(), s->live_ids.end(), id);
}

// The record in s->record is sound for its kind (its texts end within their fields); length
// is its body length.
bool record_sound(const data_side* d, const unsigned char* r, int32_t length) {
  if (d->is_objects) {
    if (length < OBJ_TYPE_AT + 1) return false;
    if (std::memchr(r + OBJ_NAME_AT, 0, OBJ_NAME_BYTES) == nullptr) return false;
    return std::memchr(r + OBJ_TYPE_AT, 0, static_cast<size_t>(length - OBJ_TYPE_AT)) != nullptr;
  }
  if (length < ATTR_TEXT_AT + 1) return false;
  char kind = static_cast<char>(r[ATTR_KIND_AT]);
  int text =
      get16(r + ATTR_NAME_LEN_AT) + (kind == 'c' || kind == 'x' ? get16(r + ATTR_VALUE_LEN_AT) : 0);
  return text <= ATTR_TEXT_MAX && ATTR_TEXT_AT + text + 1 <= length;
}

// Names a record in messages: the object's name, or the attribute's name and owner.
void describe(const data_side* d, const unsigned char* r, char* out, size_t size) {
  if (d->is_objects) {
    std::snprintf(out, size, "object '%.*s'", OBJ_NAME_BYTES,
                  reinterpret_cast<const char*>(r + OBJ_NAME_AT));
  } else {
    int name_len = std::min(get16(r + ATTR_NAME_LEN_AT), 200);
    std::snprintf(out, size, "attribute '%.*s' of object id %d", name_len,
                  reinterpret_cast<const char*>(r + ATTR_TEXT_AT), get32(r + ATTR_OWNER_AT));
  }
}

// Walks the data file in physical order: every live record is sound, and every record (deleted
// ones keep their entries too) is looked up through its key by its own key value and address.
void walk_records(check_state* s, data_side* d, int64_t total) {
  std::memset(s->record, 0, sizeof s->record);
  int deleted = 0;
  int rc = rec_read_first_n(d->file, s->record, RECORD_CAPACITY, &deleted, s->session);
  while (rc >= 0) {
    int32_t number = 0;
    int32_t length = 0;
    int info_deleted = 0;
    rec_current_record_info(d->file, &number, &info_deleted, &length, s->session);
    d->records += 1;
    step(s, total);
    char name[300];
    name[0] = '\0';
    bool sound = true;
    if (deleted) {
      d->deleted += 1;
    } else if (!record_sound(d, s->record, length)) {
      problem(s, ".%s record %d: damaged record (its texts overrun the record)", d->data_name,
              number);
      sound = false;
    } else {
      describe(d, s->record, name, sizeof name);
      if (d->is_objects) {
        int32_t id = get32(s->record + OBJ_ID_AT);
        if (id < 1 || id > s->last_id)
          problem(s, ".d01 record %d (%s): id %d outside 1-%d, the last id handed out", number,
                  name, id, s->last_id);
        s->live_ids.push_back(id);
      } else {
        int32_t owner = get32(s->record + ATTR_OWNER_AT);
        if (!live_id(s, owner))
          problem(s, ".d02 record %d (%s): no live object has id %d", number, name, owner);
      }
    }
    if (sound) {
      int32_t at_number = 0;
      int found = rec_position_key_on_current_n(d->file, d->index, 0, s->again, RECORD_CAPACITY,
                                                s->key_value, &at_number, s->session);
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
    std::memset(s->record, 0, sizeof s->record);
    rc = rec_read_next_n(d->file, s->record, RECORD_CAPACITY, &deleted, s->session);
  }
  if (rc != REC_E_NO_NEXT_RECORD && rc != REC_E_NO_RECORDS)
    problem(s, ".%s: the walk in physical order stopped after %lld records (%s)", d->data_name,
            static_cast<long long>(d->records), engine_text(rc).text);
}

// Walks the key in key order, counting its entries; live object names come once each.
void walk_entries(check_state* s, data_side* d, int64_t total) {
  char previous_name[OBJ_NAME_BYTES + 1] = "";
  bool have_previous = false;
  int deleted = 0;
  std::memset(s->record, 0, sizeof s->record);
  int rc =
      rec_read_first_key_n(d->file, d->index, 0, s->record, RECORD_CAPACITY, &deleted, s->session);
  while (rc >= 0) {
    d->entries += 1;
    step(s, total);
    if (deleted) d->entries_deleted += 1;
    if (d->is_objects && !deleted) {
      const char* current = reinterpret_cast<const char*>(s->record + OBJ_NAME_AT);
      if (have_previous && std::strncmp(previous_name, current, OBJ_NAME_BYTES) == 0)
        problem(s, ".d03: two live objects named '%.*s'", OBJ_NAME_BYTES, current);
      std::snprintf(previous_name, sizeof previous_name, "%.*s", OBJ_NAME_BYTES, current);
      have_previous = true;
    }
    std::memset(s->record, 0, sizeof s->record);
    rc =
        rec_read_next_key_n(d->file, d->index, 0, s->record, RECORD_CAPACITY, &deleted, s->session);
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
void name_stray_entries(check_state* s, data_side* d, int64_t total) {
  std::vector<int> met(static_cast<size_t>(d->records) + 2, 0);
  int deleted = 0;
  int64_t k = 0;
  std::memset(s->record, 0, sizeof s->record);
  int rc =
      rec_read_first_key_n(d->file, d->index, 0, s->record, RECORD_CAPACITY, &deleted, s->session);
  while (rc >= 0) {
    k += 1;
    step(s, total);
    int32_t number = 0;
    int found = rec_position_on_key(d->file, d->index, 0, &number, s->session);
    if (found < 0 || number < 1 || number > d->records) {
      problem(s, ".%s entry %lld: points at no record of .%s (%s)", d->index_name,
              static_cast<long long>(k), d->data_name, engine_text(found).text);
    } else if (++met[static_cast<size_t>(number)] == 2) {
      char name[300];
      describe(d, s->record, name, sizeof name);
      problem(s,
              ".%s: 2 entries point at .%s record %d (%s); one of them carries another key value",
              d->index_name, d->data_name, number, name);
    }
    std::memset(s->record, 0, sizeof s->record);
    rc =
        rec_read_next_key_n(d->file, d->index, 0, s->record, RECORD_CAPACITY, &deleted, s->session);
  }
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

// Reads ".d05": its version, last id and free-id stack. 0, or -1 when it cannot be read at all.
int check_header(check_state* s, const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return -1;
  unsigned char head[HEADER_BYTES];
  if (std::fread(head, 1, sizeof head, file) != sizeof head) {
    std::fclose(file);
    problem(s, ".d05: shorter than its %d-byte header", HEADER_BYTES);
    s->last_id = INT32_MAX;
    return 0;
  }
  int32_t version = get32(head + HEADER_VERSION_AT);
  s->last_id = get32(head + HEADER_LAST_ID_AT);
  int32_t free_count = get32(head + HEADER_FREE_COUNT_AT);
  if (version != HEADER_VERSION) problem(s, ".d05: version %d, not %d", version, HEADER_VERSION);
  if (s->last_id < 0) problem(s, ".d05: negative last id %d", s->last_id);
  if (free_count < 0 || free_count > s->last_id) {
    problem(s, ".d05: %d free ids for %d ids handed out", free_count, s->last_id);
    free_count = 0;
  }
  std::vector<int32_t> free_ids;
  for (int32_t k = 0; k < free_count; ++k) {
    unsigned char entry[4];
    if (std::fread(entry, 1, 4, file) != 4) {
      problem(s, ".d05: the free-id stack ends after %d of its %d entries", k, free_count);
      break;
    }
    free_ids.push_back(get32(entry));
  }
  std::fclose(file);
  // Checked against the live ids after the object walk.
  s->live_ids.swap(free_ids);
  return 0;
}

int run_check(const cli_args* a) {
  static check_state s;
  s.objfile = a->arguments[0];
  s.problems = 0;
  s.steps = 0;
  s.live_ids.clear();
  const char* command = a->command->name;
  int rc = cli_require_objfile(command, s.objfile);
  if (rc != 0) return rc;
  char paths[6][CLI_PATH_BYTES];
  for (int part = 1; part <= 5; ++part)
    std::snprintf(paths[part], CLI_PATH_BYTES, "%s.d0%d", s.objfile, part);

  if (check_header(&s, paths[5]) != 0) return cli_report(command, "cannot read '%.500s'", paths[5]);
  std::vector<int32_t> free_ids;
  free_ids.swap(s.live_ids);

  s.session = rec_open_session();
  if (s.session < 0)
    return cli_report(command, "cannot open a record engine session (%s)",
                      engine_text(s.session).text);
  data_side objects = {"d01", "d03", -1, -1, 1, 0, 0, 0, 0, 0, 0, 0};
  data_side attributes = {"d02", "d04", -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
  data_side* sides[2] = {&objects, &attributes};
  for (int i = 0; i < 2 && rc == 0; ++i) {
    data_side* d = sides[i];
    d->file = rec_open_data_file(paths[i + 1], s.session);
    if (d->file < 0) {
      rc =
          cli_report(command, "cannot open '%.500s' (%s)", paths[i + 1], engine_text(d->file).text);
      break;
    }
    rec_set_scrambling(d->file, 1);
    char positioned[2] = "y";
    d->index = rec_open_index_file(d->file, paths[i + 3], positioned, s.session);
    if (d->index < 0) {
      rc = cli_report(command, "cannot open '%.500s' (%s)", paths[i + 3],
                      engine_text(d->index).text);
      break;
    }
    int32_t record_length = 0, current = 0, fields = 0;
    rec_file_info(d->file, &d->header_records, &d->header_deleted, &record_length, &current,
                  &fields, s.session);
  }
  if (rc == 0) {
    int64_t total = 2 * (static_cast<int64_t>(objects.header_records) + attributes.header_records);
    cli_progress_begin(&s.bar, "check", 0);
    cli_progress_show(&s.bar, 0, total > 0 ? total : 1);
    walk_records(&s, &objects, total);
    std::sort(s.live_ids.begin(), s.live_ids.end());
    for (size_t i = 1; i < s.live_ids.size(); ++i) {
      if (s.live_ids[i] == s.live_ids[i - 1])
        problem(&s, ".d01: two live objects have id %d", s.live_ids[i]);
    }
    for (int32_t id : free_ids) {
      if (id < 1 || id > s.last_id) {
        problem(&s, ".d05: free id %d outside 1-%d", id, s.last_id);
      } else if (live_id(&s, id)) {
        problem(&s, ".d05: free id %d belongs to a live object", id);
      }
    }
    walk_records(&s, &attributes, total);
    walk_entries(&s, &objects, total);
    walk_entries(&s, &attributes, total);
    for (data_side* d : sides) {
      if (d->entries > d->matched) name_stray_entries(&s, d, total);
    }
    compare_counts(&s, &objects);
    compare_counts(&s, &attributes);
    cli_progress_show(&s.bar, total, total > 0 ? total : 1);
    cli_progress_end(&s.bar, 1);
  }
  for (data_side* d : sides) {
    if (d->file >= 0) rec_close_file(d->file, s.session);
  }
  rec_close_session(s.session);
  if (rc != 0) return rc;
  if (s.problems > SHOWN_PROBLEMS)
    std::printf("%s: ... and %lld more\n", s.objfile,
                static_cast<long long>(s.problems - SHOWN_PROBLEMS));
  if (s.problems > 0) {
    std::fprintf(stderr, "objdb check: %s: %lld disagreement%s found\n", s.objfile,
                 static_cast<long long>(s.problems), s.problems == 1 ? "" : "s");
    return CLI_EXIT_DAMAGED;
  }
  std::printf(
      "%s: ok: %lld objects, %lld attributes (%lld deleted records); "
      ".d03 and .d04 agree with .d01 and .d02\n",
      s.objfile, static_cast<long long>(objects.records - objects.deleted),
      static_cast<long long>(attributes.records - attributes.deleted),
      static_cast<long long>(objects.deleted + attributes.deleted));
  return CLI_EXIT_OK;
}

const cli_option no_options[] = {{"", 0, 0, 0, nullptr, ""}};

}  // namespace

const cli_command cli_command_check = {
    .name = "check",
    .usage = "OBJFILE",
    .summary = "Check both indexes against their data files; report disagreements.",
    .details =
        "Checks that every live record is reachable through its key, that every key\n"
        "entry points at a record with the entry's key value, and that the counts\n"
        "agree (data file headers, records, key entries); also that object ids and\n"
        "names are unique, that every attribute belongs to a live object and that no\n"
        "free id is in use. Reads only; exits 3 when it finds a disagreement. The\n"
        "object file must not be open for writing by another process.",
    .options = no_options,
    .option_count = 0,
    .min_arguments = 1,
    .max_arguments = 1,
    .run = run_check,
    .writes = 0,
};
