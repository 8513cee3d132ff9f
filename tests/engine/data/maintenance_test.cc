// Data file maintenance: compaction (records moved back to back, counts, the file cut to
// end_offset, every key of every open index file rebuilt, refusal of damaged or cut-short files
// before anything moves) and recovery (counts and record length recomputed from the records
// present, scrambling switched on, refusal of cut-short files leaving them closed and unchanged).
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "engine_fixture.h"
#include "engine/data/rec_compact.h"
#include "engine/index/index_file_format.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_index_state.h"
#include "objdb/rec_index.h"
#include "objdb/rec_maintenance.h"
#include "support/c_header_check.h"

namespace {

// Test records: an 8-byte text name at offset 0 (the name key), a signed 32-bit number at 8 (the
// number key), then a tail of any length so that records differ in length.
constexpr int kNameWidth = 8;
constexpr int kNumberOffset = 8;
constexpr int kRecordHead = 12;

struct test_record {
  std::string name;
  int32_t number;
  size_t tail;
  bool deleted;
};

std::vector<uint8_t> record_body(const test_record& r) {
  std::vector<uint8_t> body = pattern_body(kRecordHead + r.tail, static_cast<uint8_t>(r.number));
  std::fill(body.begin(), body.begin() + kNameWidth, 0);
  std::copy(r.name.begin(), r.name.end(), body.begin());
  rec_put_i32(body.data() + kNumberOffset, r.number);
  return body;
}

void cut_file(const std::string& path, int64_t size) {
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

std::vector<uint8_t> name_key(const std::string& name) {
  std::vector<uint8_t> key(kNameWidth, 0);
  std::copy(name.begin(), name.end(), key.begin());
  return key;
}

std::vector<uint8_t> number_key(int32_t number) {
  std::vector<uint8_t> key(4);
  rec_put_i32(key.data(), number);
  return key;
}

// One key descriptor of one part (positioned, so that it can be walked).
void add_key(std::vector<uint8_t>* descriptors, char type, uint16_t width, uint16_t offset,
             uint32_t capacity_request) {
  size_t at = descriptors->size();
  descriptors->resize(at + REC_KEY_DESCRIPTOR_BYTES, 0);
  uint8_t* d = descriptors->data() + at;
  rec_put_u32(d + REC_KD_CAPACITY, capacity_request);
  d[REC_KD_TYPES] = static_cast<uint8_t>(type);
  rec_put_u16(d + REC_KD_WIDTHS, width);
  rec_put_u16(d + REC_KD_OFFSETS, offset);
  rec_put_i16(d + REC_KD_PART_COUNT, 1);
  d[REC_KD_POSITIONED] = 'y';
}

// A live record as the keys must find it: its body and its record address.
struct placed_record {
  std::vector<uint8_t> body;
  int32_t address;
};

struct MaintenanceTest : EngineTest {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(70000);

  // Index file 0 holds a name key (capacity 4, so that a few records split nodes) and a number
  // key; index file 1 a number key of default capacity.
  void open_indexes(int f) {
    std::vector<uint8_t> first;
    add_key(&first, 's', kNameWidth, 0, 2);
    add_key(&first, 'l', 4, kNumberOffset, 0);
    ASSERT_EQ(rec_create_index_file(f, path("data.x0").c_str(), 2, first.data(), session), 0);
    std::vector<uint8_t> second;
    add_key(&second, 'l', 4, kNumberOffset, 0);
    ASSERT_EQ(rec_create_index_file(f, path("data.x1").c_str(), 1, second.data(), session), 1);
  }

  void reopen_indexes(int f) {
    char flags0[] = "yy";
    char flags1[] = "y";
    ASSERT_EQ(rec_open_index_file(f, path("data.x0").c_str(), flags0, session), 0);
    ASSERT_EQ(rec_open_index_file(f, path("data.x1").c_str(), flags1, session), 1);
  }

  // Writes each record with its keys (rec_write_record) and deletes the deleted ones through
  // the number key of index file 1 when it is open, else by their mark. Gives the addresses.
  std::vector<int32_t> fill(int f, const std::vector<test_record>& records) {
    std::vector<int32_t> addresses;
    for (const test_record& r : records) {
      std::vector<uint8_t> body = record_body(r);
      int32_t address = slot(f).header.end_offset;
      EXPECT_EQ(rec_write_record(f, body.data(), int32_t(body.size()), 'y', session), 0) << r.name;
      addresses.push_back(address);
      if (!r.deleted) continue;
      if (slot(f).index_links[1] == nullptr) {
        mark_deleted(f, address);
        continue;
      }
      std::vector<uint8_t> key = number_key(r.number);
      int deleted = -1;
      EXPECT_EQ(rec_read_key_n(f, 1, 0, key.data(), buffer.data(), int32_t(buffer.size()),
                               &deleted, session), 0);
      EXPECT_EQ(rec_delete_record(f, 1, 0, session), 0) << r.name;
    }
    return addresses;
  }

  void mark_deleted(int f, int32_t address) {
    uint8_t mark = REC_MARK_DELETED;
    ASSERT_EQ(rec_io_seek(slot(f).handle, address, REC_IO_SEEK_SET), address);
    ASSERT_EQ(rec_write_data(f, &mark, 1, session), 0);
    slot(f).header.deleted_count += 1;
    slot(f).state = REC_SLOT_DIRTY;
  }

  // The live records of records, placed back to back from the start of the record area.
  std::vector<placed_record> compacted(int f, const std::vector<test_record>& records) {
    std::vector<placed_record> live;
    int32_t address = REC_FIELD_TABLE_OFFSET + slot(f).header.field_table_size;
    for (const test_record& r : records) {
      if (r.deleted) continue;
      std::vector<uint8_t> body = record_body(r);
      live.push_back({body, address});
      address += static_cast<int32_t>(body.size()) + REC_RECORD_HEADER_BYTES;
    }
    return live;
  }

  // The records in physical order with their addresses; every one must be live.
  std::vector<placed_record> physical_order(int f) {
    std::vector<placed_record> found;
    int deleted = -1;
    int rc = rec_read_first_n(f, buffer.data(), int32_t(buffer.size()), &deleted, session);
    while (rc == 0) {
      EXPECT_EQ(deleted, 0);
      int32_t address = slot(f).current_address;
      int32_t length = 0;
      EXPECT_EQ(rec_read_record_header(f, &address, &length, &deleted, session), 0);
      found.push_back({std::vector<uint8_t>(buffer.begin(), buffer.begin() + length), address});
      rc = rec_read_next_n(f, buffer.data(), int32_t(buffer.size()), &deleted, session);
    }
    EXPECT_TRUE(rc == REC_E_NO_NEXT_RECORD || rc == REC_E_NO_RECORDS) << rc;
    return found;
  }

  // Every key of every open index file finds each live record at its address, finds no entry
  // for the removed ones, and walks the live records in key order, each once.
  void expect_keys(int f, const std::vector<placed_record>& live,
                   const std::vector<test_record>& removed) {
    for (int i = 0; i < REC_INDEX_LINK_COUNT; ++i) {
      index_control* ix = slot(f).index_links[i];
      if (ix == nullptr) continue;
      for (int k = 0; k < ix->key_count; ++k) {
        const bool by_name = ix->keys[k]->header.parts[0].type == 's';
        auto key_of = [&](const std::vector<uint8_t>& body) {
          return by_name ? name_key(std::string(reinterpret_cast<const char*>(body.data())))
                         : number_key(rec_get_i32(body.data() + kNumberOffset));
        };
        std::map<std::vector<uint8_t>, int32_t> expected;  // key bytes (sorted) -> address
        for (const placed_record& r : live) {
          std::vector<uint8_t> key = key_of(r.body);
          int32_t address = -1;
          EXPECT_EQ(rec_find_key(f, i, k, key.data(), &address, session), 0);
          EXPECT_EQ(address, r.address) << "index " << i << " key " << k;
          expected[key] = r.address;
        }
        for (const test_record& r : removed) {
          std::vector<uint8_t> key = by_name ? name_key(r.name) : number_key(r.number);
          int32_t address = -1;
          EXPECT_EQ(rec_find_key(f, i, k, key.data(), &address, session), REC_E_KEY_NOT_FOUND)
              << r.name << " index " << i << " key " << k;
        }
        // Names compare as text and the numbers here are positive, so the byte order of the
        // map is the key order for names only; numbers are sorted by value.
        std::vector<std::pair<int64_t, int32_t>> order;
        for (const auto& [key, address] : expected) {
          int64_t rank = by_name ? int64_t(order.size()) : rec_get_i32(key.data());
          order.push_back({rank, address});
        }
        std::sort(order.begin(), order.end());
        std::vector<int32_t> walked;
        int deleted = -1;
        int rc = rec_read_first_key_n(f, i, k, buffer.data(), int32_t(buffer.size()), &deleted,
                                      session);
        while (rc == 0 && walked.size() <= live.size()) {
          int32_t pointer = -1;
          EXPECT_EQ(rec_entry_pointer(f, i, k, ix->keys[k]->current_entry, &pointer, session), 0);
          walked.push_back(pointer);
          EXPECT_EQ(deleted, 0);
          rc = rec_read_next_key_n(f, i, k, buffer.data(), int32_t(buffer.size()), &deleted,
                                   session);
        }
        std::vector<int32_t> want;
        for (const auto& entry : order) want.push_back(entry.second);
        EXPECT_EQ(walked, want) << "index " << i << " key " << k;
        if (!live.empty()) {
          EXPECT_EQ(rc, REC_E_NO_NEXT_KEY);
        }
      }
    }
  }
};

const std::vector<test_record> kAbcde = {
    {"alpha", 50, 3, false},   {"bravo", 40, 100, true}, {"charlie", 30, 0, false},
    {"delta", 20, 7, true},    {"echo", 10, 41, false},
};

std::vector<test_record> removed_of(const std::vector<test_record>& records) {
  std::vector<test_record> removed;
  for (const test_record& r : records)
    if (r.deleted) removed.push_back(r);
  return removed;
}

// ---- Compaction ------------------------------------------------------------------------------

TEST_F(MaintenanceTest, CompactionWithoutDeletedRecordsGives19AndChangesNothing) {
  int f = create_variable("data");
  ASSERT_EQ(f, 0);
  open_indexes(f);
  std::vector<test_record> records = {{"one", 1, 2, false}, {"two", 2, 0, false}};
  fill(f, records);
  const std::vector<uint8_t> data_before = file_bytes(path("data"));
  const std::vector<uint8_t> index_before = file_bytes(path("data.x0"));
  const rec_header_image header = slot(f).header;
  int32_t removed = -1;
  EXPECT_EQ(rec_compact_data_file(f, buffer.data(), &removed, session), REC_E_NOTHING_TO_COMPACT);
  EXPECT_EQ(removed, -1);
  EXPECT_EQ(file_bytes(path("data")), data_before);
  EXPECT_EQ(file_bytes(path("data.x0")), index_before);
  EXPECT_EQ(std::memcmp(&slot(f).header, &header, sizeof header), 0);
  expect_keys(f, compacted(f, records), {});
}

struct compact_case {
  const char* name;
  int32_t record_length;  // -1 variable; else every tail is record_length - 12
  int scramble;
};
void PrintTo(const compact_case& c, std::ostream* os) { *os << c.name; }

struct CompactionCases : MaintenanceTest, ::testing::WithParamInterface<compact_case> {};

// A, B (deleted), C, D (deleted), E: A, C and E end up back to back, the counts and the file
// length follow, and every key of both index files finds them at their new places, also after
// the files are closed and opened again.
TEST_P(CompactionCases, LiveRecordsMoveBackToBackAndEveryKeyFindsThem) {
  const compact_case& c = GetParam();
  std::vector<test_record> records = kAbcde;
  if (c.record_length > 0)
    for (test_record& r : records) r.tail = size_t(c.record_length - kRecordHead);
  int f = rec_create_data_file(path("data").c_str(), c.record_length, 0, nullptr, session);
  ASSERT_EQ(f, 0);
  rec_set_scrambling(f, c.scramble);
  open_indexes(f);
  fill(f, records);
  int32_t removed = 0;
  ASSERT_EQ(rec_compact_data_file(f, buffer.data(), &removed, session), 0);
  const std::vector<placed_record> live = compacted(f, records);
  const int32_t end = live.back().address + int32_t(live.back().body.size()) + 3;
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(slot(f).header.record_count, 3);
  EXPECT_EQ(slot(f).header.deleted_count, 0);
  EXPECT_EQ(slot(f).header.end_offset, end);
  EXPECT_EQ(slot(f).state, REC_SLOT_DIRTY);
  EXPECT_EQ(slot(f).current_number, 1);
  EXPECT_EQ(slot(f).current_address, REC_FIELD_TABLE_OFFSET);
  EXPECT_EQ(file_size(path("data")), end);
  std::vector<placed_record> found = physical_order(f);
  ASSERT_EQ(found.size(), live.size());
  for (size_t i = 0; i < live.size(); ++i) {
    EXPECT_EQ(found[i].body, live[i].body) << i;
    EXPECT_EQ(found[i].address, live[i].address) << i;
  }
  expect_keys(f, live, removed_of(records));

  ASSERT_EQ(rec_close_file(f, session), 0);
  f = rec_open_data_file(path("data").c_str(), session);
  ASSERT_EQ(f, 0);
  rec_set_scrambling(f, c.scramble);
  EXPECT_EQ(slot(f).header.record_count, 3);
  EXPECT_EQ(slot(f).header.end_offset, end);
  reopen_indexes(f);
  expect_keys(f, live, removed_of(records));
}

INSTANTIATE_TEST_SUITE_P(Files, CompactionCases,
                         ::testing::Values(compact_case{"variable", -1, 0},
                                           compact_case{"variable_scrambled", -1, 1},
                                           compact_case{"fixed_scrambled", 60, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Compaction into a new file (the close with rebuild): the new file holds the bytes a copy of
// the data file compacted in place holds, whichever records are deleted, scrambled or not, of
// variable or fixed length; the data file itself stays as it was.
TEST_F(MaintenanceTest, CompactionIntoANewFileGivesTheBytesOfACopyCompactedInPlace) {
  struct into_case {
    const char* what;
    std::vector<bool> deleted;  // per record of kAbcde
    int32_t record_length;
    int scramble;
  };
  const into_case cases[] = {
      {"B and D deleted", {false, true, false, true, false}, -1, 0},
      {"B and D deleted, scrambled", {false, true, false, true, false}, -1, 1},
      {"the first deleted, fixed length, scrambled", {true, false, false, false, false}, 60, 1},
      {"the last deleted", {false, false, false, false, true}, -1, 1},
      {"every record deleted", {true, true, true, true, true}, -1, 1},
  };
  int n = 0;
  for (const into_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "src" + std::to_string(n), copy = "copy" + std::to_string(n),
                      into = "into" + std::to_string(n);
    ++n;
    std::vector<test_record> records = kAbcde;
    for (size_t i = 0; i < records.size(); ++i) {
      records[i].deleted = c.deleted[i];
      if (c.record_length > 0) records[i].tail = size_t(c.record_length - kRecordHead);
    }
    int f = rec_create_data_file(path(name.c_str()).c_str(), c.record_length, 0, nullptr, session);
    ASSERT_GE(f, 0);
    rec_set_scrambling(f, c.scramble);
    fill(f, records);
    ASSERT_EQ(rec_close_file(f, session), 0);
    const std::vector<uint8_t> source = file_bytes(path(name.c_str()));
    // The reference: a copy compacted in place.
    write_file_bytes(path(copy.c_str()), source);
    int g = rec_open_data_file(path(copy.c_str()).c_str(), session);
    ASSERT_GE(g, 0);
    rec_set_scrambling(g, c.scramble);
    int32_t removed = 0;
    ASSERT_EQ(rec_compact_data_file(g, buffer.data(), &removed, session), 0);
    ASSERT_EQ(rec_close_file(g, session), 0);
    f = rec_open_data_file(path(name.c_str()).c_str(), session);
    ASSERT_GE(f, 0);
    rec_set_scrambling(f, c.scramble);
    int32_t removed_into = 0;
    g = rec_compact_data_file_into(f, path(into.c_str()).c_str(), buffer.data(),
                                   int32_t(buffer.size()), &removed_into, session);
    ASSERT_GE(g, 0);
    EXPECT_EQ(removed_into, removed);
    ASSERT_EQ(rec_close_file(g, session), 0);
    ASSERT_EQ(rec_close_file(f, session), 0);
    EXPECT_EQ(file_bytes(path(into.c_str())), file_bytes(path(copy.c_str())));
    EXPECT_EQ(file_bytes(path(name.c_str())), source);
  }
}

// What compaction into a new file refuses leaves nothing at the new path (or what was there) and
// the data file as it was.
TEST_F(MaintenanceTest, CompactionIntoANewFileRefusals) {
  struct refusal {
    const char* what;
    bool deleted;              // B and D deleted, else none
    int32_t end_offset_change;  // of the header image
    bool path_taken;            // a file is at the new path already
    int expected;
  };
  const refusal cases[] = {
      {"nothing to compact", false, 0, false, REC_E_NOTHING_TO_COMPACT},
      {"records that end before end_offset", true, 5, false, REC_E_BAD_HEADER},
      {"a file at the new path", true, 0, true, REC_E_CREATE_FAILED},
  };
  int n = 0;
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "src" + std::to_string(n), into = "into" + std::to_string(n);
    ++n;
    std::vector<test_record> records = kAbcde;
    for (test_record& r : records) r.deleted = r.deleted && c.deleted;
    int f = create_variable(name.c_str());
    ASSERT_GE(f, 0);
    rec_set_scrambling(f, 1);
    fill(f, records);
    ASSERT_EQ(rec_write_header(f, session), 0);
    slot(f).header.end_offset += c.end_offset_change;
    const std::vector<uint8_t> source = file_bytes(path(name.c_str()));
    if (c.path_taken) write_file(path(into.c_str()), "taken");
    int32_t removed = -1;
    EXPECT_EQ(rec_compact_data_file_into(f, path(into.c_str()).c_str(), buffer.data(),
                                         int32_t(buffer.size()), &removed, session),
              c.expected);
    EXPECT_EQ(removed, -1);
    if (c.path_taken) {
      EXPECT_EQ(file_bytes(path(into.c_str())), std::vector<uint8_t>({'t', 'a', 'k', 'e', 'n'}));
    } else {
      EXPECT_NE(::access(path(into.c_str()).c_str(), F_OK), 0);
    }
    EXPECT_EQ(file_bytes(path(name.c_str())), source);
    slot(f).header.end_offset -= c.end_offset_change;
    ASSERT_EQ(rec_close_file(f, session), 0);
  }
}

// Enough records for the capacity-4 name key to grow branches, every third one deleted, with a
// field table before the record area: the rebuilt trees walk every live record in order.
TEST_F(MaintenanceTest, CompactionRebuildsKeysWithSplits) {
  std::vector<uint8_t> fields(2 * REC_FIELD_BYTES, 0);
  fields[REC_FIELD_TYPE] = 's';
  fields[REC_FIELD_BYTES + REC_FIELD_TYPE] = 'l';
  int f = rec_create_data_file(path("data").c_str(), -1, 2, fields.data(), session);
  ASSERT_EQ(f, 0);
  rec_set_scrambling(f, 1);
  open_indexes(f);
  std::vector<test_record> records;
  for (int n = 0; n < 60; ++n) {
    char name[9];
    std::snprintf(name, sizeof name, "r%03d", (n * 37) % 60);
    records.push_back({name, 1000 - n, size_t(n % 5), n % 3 == 1});
  }
  fill(f, records);
  int32_t removed = 0;
  ASSERT_EQ(rec_compact_data_file(f, buffer.data(), &removed, session), 0);
  EXPECT_EQ(removed, 20);
  EXPECT_EQ(slot(f).header.record_count, 40);
  const std::vector<placed_record> live = compacted(f, records);
  EXPECT_EQ(live.front().address, REC_FIELD_TABLE_OFFSET + 2 * REC_FIELD_BYTES);
  EXPECT_EQ(physical_order(f).size(), 40u);
  expect_keys(f, live, removed_of(records));
}

// Every record deleted: the record area is empty, the keys hold no entries, and after close and
// open both the data file and its index files work as before.
TEST_F(MaintenanceTest, CompactionOfOnlyDeletedRecordsEmptiesFileAndKeys) {
  int f = create_variable("data");
  ASSERT_EQ(f, 0);
  open_indexes(f);
  std::vector<test_record> records = kAbcde;
  for (test_record& r : records) r.deleted = true;
  fill(f, records);
  int32_t removed = 0;
  ASSERT_EQ(rec_compact_data_file(f, buffer.data(), &removed, session), 0);
  EXPECT_EQ(removed, 5);
  EXPECT_EQ(slot(f).header.record_count, 0);
  EXPECT_EQ(slot(f).header.deleted_count, 0);
  EXPECT_EQ(slot(f).header.end_offset, REC_FIELD_TABLE_OFFSET);
  EXPECT_EQ(file_size(path("data")), REC_FIELD_TABLE_OFFSET);
  expect_keys(f, {}, records);

  // The empty roots reached the index files: reopened, no key finds a removed record.
  ASSERT_EQ(rec_close_file(f, session), 0);
  f = rec_open_data_file(path("data").c_str(), session);
  ASSERT_EQ(f, 0);
  EXPECT_EQ(slot(f).header.record_count, 0);
  reopen_indexes(f);
  expect_keys(f, {}, records);
  std::vector<test_record> fresh = {{"foxtrot", 5, 2, false}};
  fill(f, fresh);
  expect_keys(f, compacted(f, fresh), records);
}

// With locking on the header and the key headers are written before the call returns and no
// region stays recorded; with the flush option on the header is written.
TEST_F(MaintenanceTest, CompactionWritesHeadersAtOnceWithLockingOrFlush) {
  for (char option : {'l', 'f'}) {
    SCOPED_TRACE(option);
    std::string name = std::string("data") + option;
    int f = create_variable(name.c_str());
    ASSERT_GE(f, 0);
    fill(f, kAbcde);
    ASSERT_EQ(rec_close_file(f, session), 0);
    if (option == 'l') {
      ASSERT_EQ(rec_set_locking('y', session), 0);
    }
    if (option == 'f') {
      ASSERT_EQ(rec_set_flush('y', session), 0);
    }
    f = rec_open_data_file(path(name.c_str()).c_str(), session);
    ASSERT_GE(f, 0);
    int32_t removed = 0;
    ASSERT_EQ(rec_compact_data_file(f, buffer.data(), &removed, session), 0);
    EXPECT_EQ(slot(f).state, REC_SLOT_CLEAN);
    std::vector<uint8_t> bytes = file_bytes(path(name.c_str()));
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(rec_get_i32(&bytes[REC_HEADER_OFFSET + REC_HEADER_RECORD_COUNT]), 3);
    EXPECT_EQ(rec_get_i32(&bytes[REC_HEADER_OFFSET + REC_HEADER_DELETED_COUNT]), 0);
    EXPECT_EQ(rec_get_i32(&bytes[REC_HEADER_OFFSET + REC_HEADER_END_OFFSET]),
              int32_t(bytes.size()));
    if (option == 'l') {
      const auto& entries = rec_sessions[session].lock_table->entries[f][REC_LOCK_CLASS_DATA];
      for (const rec_lock_entry& e : entries) EXPECT_EQ(e.offset, -1);
    }
    ASSERT_EQ(rec_close_file(f, session), 0);
    ASSERT_EQ(rec_set_locking('n', session), 0);
    ASSERT_EQ(rec_set_flush('n', session), 0);
  }
}

TEST_F(MaintenanceTest, CompactionUnderLockingRebuildsKeysAndReleasesIndexLocks) {
  ASSERT_EQ(rec_set_locking('y', session), 0);
  int f = create_variable("data");
  ASSERT_EQ(f, 0);
  open_indexes(f);
  fill(f, kAbcde);
  int32_t removed = 0;
  ASSERT_EQ(rec_compact_data_file(f, buffer.data(), &removed, session), 0);
  EXPECT_EQ(removed, 2);
  for (int c = 0; c < REC_LOCK_CLASS_COUNT; ++c)
    EXPECT_EQ(rec_sessions[session].lock_table->entries[f][c][0].offset, -1) << c;
  // The key headers went to the file at once: root addresses in the file are the ones in use.
  std::vector<uint8_t> bytes = file_bytes(path("data.x0"));
  rec_key_header stored;
  rec_decode_key_header(&bytes[REC_IX_HEADER_TABLE_OFFSET], &stored);
  EXPECT_EQ(stored.root, slot(f).index_links[0]->keys[0]->header.root);
  expect_keys(f, compacted(f, kAbcde), removed_of(kAbcde));
}

// Damaged and cut-short files are refused before anything moves: the data file and the index
// file keep their bytes, the header image its counts, and every record readable before still is.
struct refusal_case {
  const char* name;
  int big_last;   // the last record (E) has a 40000-byte body
  int64_t cut;    // the file is cut this many bytes after E's address (-1: no cut)
  int32_t capacity;
  int32_t end_offset_change;
  int expected;
};
void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

struct CompactionRefusals : MaintenanceTest, ::testing::WithParamInterface<refusal_case> {};

TEST_P(CompactionRefusals, NothingChanges) {
  const refusal_case& c = GetParam();
  std::vector<test_record> records = kAbcde;
  if (c.big_last) records.back().tail = 40000 - kRecordHead;
  int f = create_variable("data");
  ASSERT_EQ(f, 0);
  rec_set_scrambling(f, 1);
  open_indexes(f);
  std::vector<int32_t> addresses = fill(f, records);
  if (c.cut >= 0) cut_file(path("data"), addresses.back() + c.cut);
  slot(f).header.end_offset += c.end_offset_change;
  const std::vector<uint8_t> data_before = file_bytes(path("data"));
  const std::vector<uint8_t> index_before = file_bytes(path("data.x0"));
  const rec_header_image header = slot(f).header;
  int32_t removed = -1;
  EXPECT_EQ(rec_compact_data_file_n(f, buffer.data(), c.capacity, &removed, session), c.expected);
  EXPECT_EQ(removed, -1);
  EXPECT_EQ(file_bytes(path("data")), data_before);
  EXPECT_EQ(file_bytes(path("data.x0")), index_before);
  EXPECT_EQ(std::memcmp(&slot(f).header, &header, sizeof header), 0);
  // The records before the cut are all there and the keys still find them where they were.
  std::vector<placed_record> before;
  for (size_t i = 0; i + 1 < records.size(); ++i)
    if (!records[i].deleted) before.push_back({record_body(records[i]), addresses[i]});
  int deleted = -1;
  for (const placed_record& r : before) {
    int32_t address = r.address;
    ASSERT_EQ(rec_read_record_at_n(f, buffer.data(), int32_t(buffer.size()), &address, &deleted,
                                   session), 0);
    EXPECT_TRUE(std::equal(r.body.begin(), r.body.end(), buffer.begin()));
    int32_t found = -1;
    std::vector<uint8_t> key = number_key(rec_get_i32(r.body.data() + kNumberOffset));
    EXPECT_EQ(rec_find_key(f, 1, 0, key.data(), &found, session), 0);
    EXPECT_EQ(found, r.address);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CompactionRefusals,
    ::testing::Values(
        // E's body ends early: the body read's code.
        refusal_case{"cut_in_body", 0, 10, 70000, 0, REC_E_READ_REST},
        // Only two bytes of E's record header are left.
        refusal_case{"cut_in_record_header", 0, 2, 70000, 0, REC_E_RECORD_HEADER_READ},
        // Nothing of E is left.
        refusal_case{"cut_before_last", 0, 0, 70000, 0, REC_E_RECORD_HEADER_READ},
        // A 40000-byte body cut inside its first 32500-byte piece.
        refusal_case{"cut_in_first_piece", 1, 3 + 1000, 70000, 0, REC_E_READ_FIRST_PIECE},
        // end_offset short of the last record / beyond it.
        refusal_case{"end_offset_short", 0, -1, 70000, -1, REC_E_BAD_HEADER},
        refusal_case{"end_offset_beyond", 0, -1, 70000, 5, REC_E_BAD_HEADER},
        // E (53 bytes) does not fit a 40-byte buffer.
        refusal_case{"buffer_too_small", 0, -1, 40, 0, REC_E_RECORD_TOO_LONG}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MaintenanceTest, CompactionRefusesCountsThatDisagreeWithTheMarks) {
  int f = create_variable("data");
  ASSERT_EQ(f, 0);
  fill(f, kAbcde);
  slot(f).header.deleted_count = 3;  // two records are marked deleted
  const std::vector<uint8_t> before = file_bytes(path("data"));
  int32_t removed = -1;
  EXPECT_EQ(rec_compact_data_file(f, buffer.data(), &removed, session), REC_E_BAD_HEADER);
  EXPECT_EQ(file_bytes(path("data")), before);
}

TEST_F(MaintenanceTest, CompactionRefusesKeyPartsBeyondALiveRecord) {
  int f = create_variable("data");
  ASSERT_EQ(f, 0);
  fill(f, {{"long", 1, 20, false}, {"gone", 2, 0, true}, {"short", 3, 0, false}});
  std::vector<uint8_t> d;
  add_key(&d, 'l', 4, 20, 0);  // reaches byte 24; "short" has 12 bytes
  ASSERT_EQ(rec_create_index_file(f, path("data.x0").c_str(), 1, d.data(), session), 0);
  const std::vector<uint8_t> before = file_bytes(path("data"));
  int32_t removed = -1;
  EXPECT_EQ(rec_compact_data_file(f, buffer.data(), &removed, session), REC_E_RECORD_TOO_SHORT);
  EXPECT_EQ(file_bytes(path("data")), before);
}

TEST_F(MaintenanceTest, CompactionArgumentChecks) {
  int32_t removed = 0;
  EXPECT_EQ(rec_compact_data_file(0, buffer.data(), &removed, session), REC_E_FILE_NOT_OPEN);
  EXPECT_EQ(rec_compact_data_file(15, buffer.data(), &removed, session), REC_E_BAD_FILE_NUMBER);
  int f = create_variable("data");
  ASSERT_EQ(f, 0);
  fill(f, kAbcde);
  EXPECT_EQ(rec_compact_data_file(f, buffer.data(), nullptr, session), REC_E_NULL_ARGUMENT);
  EXPECT_EQ(rec_compact_data_file(f, nullptr, &removed, session), REC_E_RECORD_TOO_LONG);
  EXPECT_EQ(slot(f).header.deleted_count, 2);
}

TEST_F(MaintenanceTest, FailedTruncationGives96) {
  int f = create_variable("data");
  ASSERT_EQ(f, 0);
  fill(f, kAbcde);
  rec_io_fail_nth(REC_IO_OP_TRUNCATE, 1, REC_IO_FAULT_FAIL);
  int32_t removed = 0;
  EXPECT_EQ(rec_compact_data_file(f, buffer.data(), &removed, session), REC_E_TRUNCATE_FAILED);
}

// A file opened read-only is refused before anything changes, also when its deleted records lie
// at the end (nothing to move, only the cut), and it still closes.
TEST_F(MaintenanceTest, ReadOnlyFileIsRefused) {
  int f = create_variable("data");
  ASSERT_EQ(f, 0);
  fill(f, {{"a", 1, 0, false}, {"b", 2, 5, false}, {"c", 3, 9, true}});
  ASSERT_EQ(rec_close_file(f, session), 0);
  const std::vector<uint8_t> before = file_bytes(path("data"));
  rec_set_write_opens(0);
  f = rec_open_data_file(path("data").c_str(), session);
  ASSERT_EQ(f, 0);
  const rec_header_image header = slot(f).header;
  int32_t removed = -1;
  EXPECT_EQ(rec_compact_data_file(f, buffer.data(), &removed, session), REC_E_WRITE_REST);
  EXPECT_EQ(std::memcmp(&slot(f).header, &header, sizeof header), 0);
  EXPECT_EQ(rec_close_file(f, session), 0);
  EXPECT_EQ(file_bytes(path("data")), before);
}

// A write that fails midway (an index node, then a moved record) is returned, and with locking
// on every region the run took is released again.
TEST_F(MaintenanceTest, FailedWritesReleaseEveryLock) {
  struct {
    int nth_write;  // counted from the start of the compaction
    int expected;
  } cases[] = {{1, REC_E_NODE_WRITE}, {13, REC_E_WRITE_REST}};
  ASSERT_EQ(rec_set_locking('y', session), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nth_write);
    std::string name = "data" + std::to_string(c.nth_write);
    int f = create_variable(name.c_str());
    ASSERT_EQ(f, 0);
    open_indexes(f);
    fill(f, kAbcde);
    // Writes of the run: the three empty roots, the three keys of each of A, C and E, then the
    // one write of the records that move (C and E).
    rec_io_fail_nth(REC_IO_OP_WRITE, c.nth_write, REC_IO_FAULT_FAIL);
    int32_t removed = -1;
    EXPECT_EQ(rec_compact_data_file(f, buffer.data(), &removed, session), c.expected);
    rec_io_clear_faults();
    EXPECT_EQ(removed, -1);
    for (int k = 0; k < REC_LOCK_CLASS_COUNT; ++k)
      EXPECT_EQ(rec_sessions[session].lock_table->entries[f][k][0].offset, -1) << k;
    ASSERT_EQ(rec_close_file(f, session), 0);
    std::string x0 = path("data.x0"), x1 = path("data.x1");
    ASSERT_EQ(std::remove(x0.c_str()), 0);
    ASSERT_EQ(std::remove(x1.c_str()), 0);
  }
}

// The public header compiles as C, with a C caller of its four calls.
TEST_F(MaintenanceTest, HeaderCompilesAsC) {
  expect_compiles_as_c(dir,
                       "#include \"objdb/rec_maintenance.h\"\n"
                       "int caller(char* buffer, int session) {\n"
                       "  int32_t removed = 0;\n"
                       "  int rc = rec_compact_data_file(0, buffer, &removed, session);\n"
                       "  rc += rec_compact_data_file_n(0, buffer, 100, &removed, session);\n"
                       "  rc += rec_recover_data_file(\"x\", buffer, session);\n"
                       "  return rc + rec_recover_data_file_n(\"x\", buffer, 100, session);\n"
                       "}\n");
}

// ---- Recovery --------------------------------------------------------------------------------

struct RecoveryTest : MaintenanceTest {
  // Writes records (scrambled, as recovery reads them) to a closed file and then overwrites its
  // header with the given counts and end_offset; gives the true end of the records.
  int32_t make_file(const char* name, const std::vector<test_record>& records,
                    int32_t stored_length, int32_t header_count, int32_t header_deleted,
                    int32_t header_end) {
    int f = create_variable(name);
    EXPECT_GE(f, 0);
    rec_set_scrambling(f, 1);
    fill(f, records);
    int32_t end = slot(f).header.end_offset;
    EXPECT_EQ(rec_close_file(f, session), 0);
    std::vector<uint8_t> bytes = file_bytes(path(name));
    uint8_t* h = &bytes[REC_HEADER_OFFSET];
    rec_put_i32(h + REC_HEADER_RECORD_COUNT, header_count);
    rec_put_i32(h + REC_HEADER_DELETED_COUNT, header_deleted);
    rec_put_i32(h + REC_HEADER_RECORD_LENGTH, stored_length);
    rec_put_i32(h + REC_HEADER_END_OFFSET, header_end < 0 ? end : header_end);
    write_file_bytes(path(name), bytes);
    return end;
  }
};

std::vector<test_record> twelve_with_two_deleted() {
  std::vector<test_record> records;
  for (int n = 0; n < 12; ++n)
    records.push_back({"n" + std::to_string(n), n, size_t(n * 3), n == 4 || n == 11});
  return records;
}

// The header says 10 records (1 deleted) and ends after the tenth; the file holds 12 (2 deleted).
TEST_F(RecoveryTest, RecountsRecordsThatTheHeaderMisses) {
  std::vector<test_record> records = twelve_with_two_deleted();
  int32_t tenth_end = REC_FIELD_TABLE_OFFSET;
  for (int n = 0; n < 10; ++n) tenth_end += int32_t(record_body(records[n]).size()) + 3;
  int32_t end = make_file("data", records, -1, 10, 1, tenth_end);
  rec_set_scrambling(0, 0);
  int f = rec_recover_data_file(path("data").c_str(), buffer.data(), session);
  ASSERT_EQ(f, 0);
  EXPECT_EQ(rec_get_scrambling(f), 1);
  EXPECT_EQ(slot(f).header.record_count, 12);
  EXPECT_EQ(slot(f).header.deleted_count, 2);
  EXPECT_EQ(slot(f).header.record_length, -1);
  EXPECT_EQ(slot(f).header.end_offset, end);
  EXPECT_EQ(slot(f).state, REC_SLOT_DIRTY);
  EXPECT_EQ(slot(f).current_number, 1);
  EXPECT_EQ(slot(f).current_address, REC_FIELD_TABLE_OFFSET);
  // Record 2 follows the current record 1.
  int deleted = -1;
  ASSERT_EQ(rec_read_next_n(f, buffer.data(), int32_t(buffer.size()), &deleted, session), 0);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 12, record_body(records[1]).begin()));
  // An append after recovery lands behind the twelfth record.
  ASSERT_EQ(append(f, record_body({"late", 99, 1, false})), 0);
  ASSERT_EQ(rec_close_file(f, session), 0);
  f = rec_open_data_file(path("data").c_str(), session);
  ASSERT_EQ(f, 0);
  rec_set_scrambling(f, 1);
  EXPECT_EQ(slot(f).header.record_count, 13);
  EXPECT_EQ(slot(f).header.deleted_count, 2);
  int count = 0;
  int rc = rec_read_first_n(f, buffer.data(), int32_t(buffer.size()), &deleted, session);
  for (; rc == 0; ++count) {
    const test_record want =
        count < 12 ? records[size_t(count)] : test_record{"late", 99, 1, false};
    EXPECT_EQ(deleted, want.deleted ? 1 : 0) << count;
    EXPECT_EQ(rec_get_i32(buffer.data() + kNumberOffset), want.number) << count;
    rc = rec_read_next_n(f, buffer.data(), int32_t(buffer.size()), &deleted, session);
  }
  EXPECT_EQ(rc, REC_E_NO_NEXT_RECORD);
  EXPECT_EQ(count, 13);
}

struct length_case {
  const char* name;
  int32_t stored_length;
  int odd_record;  // index of the record with another length, -1 none
  int count;
  int32_t expected_length;
};
void PrintTo(const length_case& c, std::ostream* os) { *os << c.name; }

struct RecoveryLengths : RecoveryTest, ::testing::WithParamInterface<length_case> {};

TEST_P(RecoveryLengths, RecordLengthFollowsTheRecords) {
  const length_case& c = GetParam();
  std::vector<test_record> records;
  for (int n = 0; n < c.count; ++n)
    records.push_back({"f" + std::to_string(n), n, size_t(80 - kRecordHead - (n == c.odd_record)),
                       n == 1});
  make_file("data", records, c.stored_length, 0, 0, -1);
  int f = rec_recover_data_file(path("data").c_str(), buffer.data(), session);
  ASSERT_EQ(f, 0);
  EXPECT_EQ(slot(f).header.record_length, c.expected_length);
  EXPECT_EQ(slot(f).header.record_count, c.count);
  EXPECT_EQ(slot(f).header.deleted_count, c.count > 1 ? 1 : 0);
  ASSERT_EQ(rec_close_file(f, session), 0);
  std::vector<uint8_t> bytes = file_bytes(path("data"));
  EXPECT_EQ(rec_get_i32(&bytes[REC_HEADER_OFFSET + REC_HEADER_RECORD_LENGTH]),
            c.expected_length);
  // The recovered header is one the open accepts.
  f = rec_open_data_file(path("data").c_str(), session);
  EXPECT_EQ(f, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RecoveryLengths,
    ::testing::Values(length_case{"all_80", 80, -1, 6, 80},
                      length_case{"one_79", 80, 3, 6, -1},
                      length_case{"first_79", 80, 0, 6, -1},
                      length_case{"variable_stays_variable", -1, -1, 6, -1},
                      length_case{"fixed_without_records", 80, -1, 0, 80}),
    [](const auto& info) { return std::string(info.param.name); });

// Recovery repairs counts that do not even agree with each other, which an open refuses.
TEST_F(RecoveryTest, RecoversAHeaderWhoseCountsAreImpossible) {
  int32_t end = make_file("data", kAbcde, -1, 1, 7, 30);
  ASSERT_EQ(rec_open_data_file(path("data").c_str(), session), REC_E_BAD_HEADER);
  int f = rec_recover_data_file(path("data").c_str(), buffer.data(), session);
  ASSERT_EQ(f, 0);
  EXPECT_EQ(slot(f).header.record_count, 5);
  EXPECT_EQ(slot(f).header.deleted_count, 2);
  EXPECT_EQ(slot(f).header.end_offset, end);
}

// With the reuse option on, a recovered fixed-length file knows its lowest deleted record, as an
// open does, and the next write takes that place.
TEST_F(RecoveryTest, FixedLengthRecoveryFindsTheReusePosition) {
  std::vector<test_record> records;
  for (int n = 0; n < 4; ++n)
    records.push_back({"r" + std::to_string(n), n, 80 - kRecordHead, n >= 2});
  make_file("data", records, 80, 0, 0, -1);
  ASSERT_EQ(rec_set_reuse('y', session), 0);
  int f = rec_recover_data_file(path("data").c_str(), buffer.data(), session);
  ASSERT_EQ(f, 0);
  const int32_t third = REC_FIELD_TABLE_OFFSET + 2 * (80 + REC_RECORD_HEADER_BYTES);
  EXPECT_EQ(slot(f).reuse_position, third);
  std::vector<uint8_t> body = record_body({"new", 9, 80 - kRecordHead, false});
  ASSERT_EQ(rec_write_record(f, body.data(), 80, 'y', session), 0);
  EXPECT_EQ(slot(f).header.record_count, 4);
  EXPECT_EQ(slot(f).header.deleted_count, 1);
  int32_t address = third;
  int deleted = -1;
  ASSERT_EQ(rec_read_record_at_n(f, buffer.data(), 80, &address, &deleted, session), 0);
  EXPECT_EQ(deleted, 0);
  EXPECT_TRUE(std::equal(body.begin(), body.end(), buffer.begin()));
}

// With locking or flush on the header is written before the call returns.
TEST_F(RecoveryTest, WritesTheHeaderAtOnceWithLockingOrFlush) {
  for (char option : {'l', 'f'}) {
    SCOPED_TRACE(option);
    std::string name = std::string("data") + option;
    make_file(name.c_str(), twelve_with_two_deleted(), -1, 10, 0, -1);
    if (option == 'l') {
      ASSERT_EQ(rec_set_locking('y', session), 0);
    }
    if (option == 'f') {
      ASSERT_EQ(rec_set_flush('y', session), 0);
    }
    int f = rec_recover_data_file(path(name.c_str()).c_str(), buffer.data(), session);
    ASSERT_EQ(f, 0);
    EXPECT_EQ(slot(f).state, REC_SLOT_CLEAN);
    std::vector<uint8_t> bytes = file_bytes(path(name.c_str()));
    EXPECT_EQ(rec_get_i32(&bytes[REC_HEADER_OFFSET + REC_HEADER_RECORD_COUNT]), 12);
    EXPECT_EQ(rec_get_i32(&bytes[REC_HEADER_OFFSET + REC_HEADER_DELETED_COUNT]), 2);
    if (option == 'l') {
      const auto& entries = rec_sessions[session].lock_table->entries[f][REC_LOCK_CLASS_DATA];
      for (const rec_lock_entry& e : entries) EXPECT_EQ(e.offset, -1);
    }
    ASSERT_EQ(rec_close_file(f, session), 0);
    ASSERT_EQ(rec_set_locking('n', session), 0);
    ASSERT_EQ(rec_set_flush('n', session), 0);
  }
}

struct cut_case {
  const char* name;
  int64_t cut_from_end;  // bytes removed from the end of the file
  int32_t capacity;
  int expected;
};
void PrintTo(const cut_case& c, std::ostream* os) { *os << c.name; }

struct RecoveryRefusals : RecoveryTest, ::testing::WithParamInterface<cut_case> {};

// A cut-short (or too large) last record stops the scan with the read's code; the file is closed,
// its bytes unchanged, its file number free again and its scrambling flag cleared.
TEST_P(RecoveryRefusals, FileStaysClosedAndUnchanged) {
  const cut_case& c = GetParam();
  std::vector<test_record> records = twelve_with_two_deleted();
  int32_t end = make_file("data", records, -1, 10, 1, 100);
  cut_file(path("data"), end - c.cut_from_end);
  const std::vector<uint8_t> before = file_bytes(path("data"));
  EXPECT_EQ(rec_recover_data_file_n(path("data").c_str(), buffer.data(), c.capacity, session),
            c.expected);
  EXPECT_EQ(file_bytes(path("data")), before);
  EXPECT_EQ(rec_check_file(0, session), REC_E_FILE_NOT_OPEN);
  EXPECT_EQ(rec_get_scrambling(0), 0);
  EXPECT_EQ(rec_find_free_slot(session), 0);
  // Nothing keeps the file: it opens for writing again.
  int f = rec_open_data_file(path("data").c_str(), session);
  EXPECT_EQ(f, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RecoveryRefusals,
    ::testing::Values(
        // The last record (n11, 45 bytes) loses its final byte / all but 2 header bytes.
        cut_case{"cut_in_body", 1, 70000, REC_E_READ_REST},
        cut_case{"cut_in_record_header", 45 + 1, 70000, REC_E_RECORD_HEADER_READ},
        // The last body (45 bytes) does not fit a 44-byte buffer.
        cut_case{"buffer_too_small", 0, 44, REC_E_RECORD_TOO_LONG}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecoveryTest, MissingFileAndBadPrefix) {
  EXPECT_EQ(rec_recover_data_file(path("none").c_str(), buffer.data(), session),
            REC_E_RECOVER_FILE_MISSING);
  EXPECT_EQ(rec_recover_data_file(nullptr, buffer.data(), session), REC_E_RECOVER_FILE_MISSING);
  make_file("data", kAbcde, -1, 5, 2, -1);
  std::vector<uint8_t> bytes = file_bytes(path("data"));
  bytes[1] = 'X';
  write_file_bytes(path("data"), bytes);
  EXPECT_EQ(rec_recover_data_file(path("data").c_str(), buffer.data(), session), REC_E_BAD_MAGIC);
  EXPECT_EQ(file_bytes(path("data")), bytes);
  EXPECT_EQ(rec_find_free_slot(session), 0);
}

TEST_F(RecoveryTest, FailedOpenAndSeekGiveTheirCodes) {
  make_file("data", kAbcde, -1, 5, 2, -1);
  rec_io_fail_nth(REC_IO_OP_OPEN, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_recover_data_file(path("data").c_str(), buffer.data(), session),
            REC_E_RECOVER_OPEN);
  rec_io_fail_nth(REC_IO_OP_SEEK, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_recover_data_file(path("data").c_str(), buffer.data(), session),
            REC_E_RECOVER_SEEK_END);
  EXPECT_EQ(rec_find_free_slot(session), 0);
  EXPECT_EQ(rec_recover_data_file(path("data").c_str(), buffer.data(), session), 0);
}

// Read-only (write opens off): the recounted header serves the open, the close writes
// nothing and succeeds.
TEST_F(RecoveryTest, ReadOnlyRecoveryLeavesTheFileAsItWas) {
  make_file("data", twelve_with_two_deleted(), -1, 10, 0, -1);
  const std::vector<uint8_t> before = file_bytes(path("data"));
  rec_set_write_opens(0);
  int f = rec_recover_data_file(path("data").c_str(), buffer.data(), session);
  ASSERT_EQ(f, 0);
  EXPECT_EQ(slot(f).header.record_count, 12);
  EXPECT_EQ(rec_close_file(f, session), 0);
  EXPECT_EQ(file_bytes(path("data")), before);
}

}  // namespace
