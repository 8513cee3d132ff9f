// A sweep of file-layer faults over the record engine's operations: for every kind of file call
// and every n, the n-th call of that kind fails (or comes back short) while the operation runs on
// freshly made files. An operation whose n-th call of the kind failed must report a failure; only
// when the call never happened may it succeed; and once the file calls work again, every data
// file the operation left open must close. Each operation runs with the session options as they
// are after open, with the flush option on (every header and node write is committed), with
// locking on (region locks, position reads and seeks back around them), and with both.
#include <string>
#include <vector>

#include <sys/stat.h>

#include "engine_fixture.h"
#include "engine/data/rec_dbf_format.h"
#include "engine/index/index_file_format.h"
#include "engine/index/rec_index_codes.h"
#include "objdb/rec_dbf.h"
#include "objdb/rec_index.h"
#include "objdb/rec_maintenance.h"
#include "objdb/rec_record_ops.h"

namespace {

// The files and numbers of one run of an operation.
struct Files {
  std::string dir;
  int session = -1;
  int file = -1;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(256);
  std::vector<uint8_t> key = std::vector<uint8_t>(REC_KEY_DESCRIPTOR_BYTES);

  std::string at(const char* name) const { return dir + "/" + name; }
};

// A one-part key of type 'l' at offset, with nodes of capacity 4, so that a few records make
// the tree split.
std::vector<uint8_t> key_descriptor(uint16_t offset) {
  std::vector<uint8_t> d(REC_KEY_DESCRIPTOR_BYTES, 0);
  rec_put_u32(&d[REC_KD_CAPACITY], 2);
  d[REC_KD_TYPES] = 'l';
  rec_put_u16(&d[REC_KD_OFFSETS], offset);
  rec_put_i16(&d[REC_KD_PART_COUNT], 1);
  d[REC_KD_POSITIONED] = 'y';
  return d;
}

// A 12-byte record: value at offset 0 (first key), 1000 - value at offset 4 (second key, in the
// opposite order), then a pattern.
std::vector<uint8_t> keyed_record(int32_t value) {
  std::vector<uint8_t> r = pattern_body(12, uint8_t(value));
  rec_put_i32(r.data(), value);
  rec_put_i32(r.data() + 4, 1000 - value);
  return r;
}

int write_value(Files& r, int32_t value, int mode = 'y') {
  std::vector<uint8_t> rec = keyed_record(value);
  return rec_write_record(r.file, rec.data(), int32_t(rec.size()), mode, r.session);
}

// Data file "d" (variable length, or fixed at 12 bytes; records and nodes scrambled or not)
// with `indexes` index files over the two keys and records of the values 10, 20, ... written
// with their keys.
int keyed_file(Files& r, int indexes, int records, bool fixed = false, bool scrambled = false) {
  r.file = rec_create_data_file(r.at("d").c_str(), fixed ? 12 : REC_VARIABLE_LENGTH, 0, nullptr,
                                r.session);
  if (r.file < 0) return r.file;
  rec_set_scrambling(r.file, scrambled ? 1 : 0);
  const char* names[] = {"a.ix", "b.ix"};
  for (int i = 0; i < indexes; ++i) {
    std::vector<uint8_t> d = key_descriptor(uint16_t(4 * i));
    int rc = rec_create_index_file(r.file, r.at(names[i]).c_str(), 1, d.data(), r.session);
    if (rc < 0) return rc;
  }
  for (int n = 1; n <= records; ++n) {
    int rc = write_value(r, 10 * n);
    if (rc < 0) return rc;
  }
  return 0;
}

// ---- Setups: the files an operation starts from, made with no fault armed -------------------

// One index file whose root leaf is full: the write splits it and grows a new root.
int full_leaf_one_index(Files& r) { return keyed_file(r, 1, 4); }
// Two index files over trees of several levels: the write splits leaves and branches.
int deep_two_indexes(Files& r) { return keyed_file(r, 2, 13); }
int shallow_two_indexes(Files& r) { return keyed_file(r, 2, 4); }

// Fixed-length records with the reuse option on and record 3 deleted: the write takes its place.
int reusable_place(Files& r) {
  rec_set_reuse('y', r.session);
  int rc = keyed_file(r, 1, 8, true);
  if (rc < 0) return rc;
  return rec_delete_by_number(r.file, 3, r.session);
}

// The key of index file 0 positioned on the record of value 30.
int positioned_key(Files& r) {
  int rc = keyed_file(r, 2, 8);
  if (rc < 0) return rc;
  std::vector<uint8_t> value(4);
  rec_put_i32(value.data(), 30);
  int deleted = 0;
  return rec_read_key(r.file, 0, 0, value.data(), r.buffer.data(), &deleted, r.session);
}

// Records 2 and 5 of 9 deleted.
int with_deleted(Files& r, int indexes) {
  int rc = keyed_file(r, indexes, 9);
  if (rc == 0) rc = rec_delete_by_number(r.file, 2, r.session);
  if (rc == 0) rc = rec_delete_by_number(r.file, 5, r.session);
  return rc;
}
int deleted_no_index(Files& r) { return with_deleted(r, 0); }
int deleted_two_indexes(Files& r) { return with_deleted(r, 2); }

// A closed, scrambled variable-length file of 7 records, one of them deleted.
int closed_file(Files& r) {
  int rc = keyed_file(r, 0, 0, false, true);
  if (rc < 0) return rc;
  for (int n = 1; n <= 7; ++n) {
    rc = write_value(r, n);
    if (rc < 0) return rc;
  }
  rc = rec_delete_by_number(r.file, 4, r.session);
  if (rc < 0) return rc;
  return rec_close_file(r.file, r.session);
}

// A table "t.dbf" of two fields (C 3, N 4) and four rows, the third deleted.
int dbase_table(Files& r) {
  std::vector<uint8_t> t(DBF_HEADER_BYTES + 2 * DBF_DESCRIPTOR_BYTES + 1, 0);
  t[DBF_VERSION] = DBF_VERSION_III;
  rec_put_u32(&t[DBF_ROW_COUNT], 4);
  rec_put_u16(&t[DBF_HEADER_LENGTH], uint16_t(t.size()));
  rec_put_u16(&t[DBF_ROW_LENGTH], 8);
  uint8_t* a = &t[DBF_HEADER_BYTES];
  a[DBF_DESC_NAME] = 'A';
  a[DBF_DESC_TYPE] = 'C';
  a[DBF_DESC_LENGTH] = 3;
  uint8_t* b = a + DBF_DESCRIPTOR_BYTES;
  b[DBF_DESC_NAME] = 'B';
  b[DBF_DESC_TYPE] = 'N';
  b[DBF_DESC_LENGTH] = 4;
  t.back() = DBF_TERMINATOR;
  for (const char* row : {" abc  12", " de   -3", "*xyz   1", " f     0"})
    t.insert(t.end(), row, row + 8);
  t.push_back(DBF_END_OF_FILE);
  const std::string p = r.at("t.dbf");
  FILE* f = std::fopen(p.c_str(), "wb");
  if (f == nullptr) return -1;
  const bool ok = std::fwrite(t.data(), 1, t.size(), f) == t.size();
  return std::fclose(f) == 0 && ok ? 0 : -1;
}

// A fixed-length file of 10-byte records with a field table (text of 6, int32), three records,
// the second deleted.
int fields_file(Files& r) {
  std::vector<uint8_t> fields(2 * REC_FIELD_BYTES, 0);
  fields[REC_FIELD_TYPE] = 's';
  std::memcpy(&fields[REC_FIELD_TEXT], "name", 4);
  rec_put_i32(&fields[REC_FIELD_WIDTH], 6);
  fields[REC_FIELD_BYTES + REC_FIELD_TYPE] = 'i';
  std::memcpy(&fields[REC_FIELD_BYTES + REC_FIELD_TEXT], "num", 3);
  r.file = rec_create_data_file(r.at("f.d").c_str(), 10, 2, fields.data(), r.session);
  if (r.file < 0) return r.file;
  for (int n = 1; n <= 3; ++n) {
    std::vector<uint8_t> rec(10, 0);
    std::memcpy(rec.data(), "abc", 3);
    rec[3] = uint8_t('0' + n);
    rec_put_i32(&rec[6], n * 111);
    int rc = rec_write_record(r.file, rec.data(), 10, 'y', r.session);
    if (rc < 0) return rc;
  }
  return rec_delete_by_number(r.file, 2, r.session);
}

// "t.dbf" exported from fields_file with scrambling on, and the scrambling flag set for the
// number the import's new data file takes, so that the import reads the table unscrambling it.
int scrambled_table(Files& r) {
  rec_set_scrambling(0, 1);
  int rc = fields_file(r);
  if (rc < 0) return rc;
  if (rec_get_scrambling(r.file) != 1) return -1;
  rc = rec_export_dbf(r.file, r.at("t.dbf").c_str(), nullptr, 0, r.buffer.data(), r.session);
  if (rc < 0) return rc;
  rc = rec_close_file(r.file, r.session);
  if (rc < 0) return rc;
  rec_set_scrambling(r.file, 1);
  return 0;
}

// A data file of 11 records and no index file.
int records_no_index(Files& r) { return keyed_file(r, 0, 11); }

// A body of 40000 bytes goes out and comes back in two pieces.
std::vector<uint8_t> big_record(int32_t value) {
  std::vector<uint8_t> r = pattern_body(40000, uint8_t(value));
  rec_put_i32(r.data(), value);
  rec_put_i32(r.data() + 4, 1000 - value);
  return r;
}

// One index file over records of which the second is 40000 bytes long and deleted.
int big_records(Files& r) {
  int rc = keyed_file(r, 1, 0, false, true);
  if (rc < 0) return rc;
  std::vector<uint8_t> big = big_record(15);
  rc = write_value(r, 10);
  if (rc == 0) rc = rec_write_record(r.file, big.data(), int32_t(big.size()), 'y', r.session);
  if (rc == 0) rc = write_value(r, 20);
  if (rc == 0) rc = write_value(r, 40);
  if (rc == 0) rc = rec_delete_by_number(r.file, 2, r.session);
  r.buffer.resize(40000);
  return rc;
}

// A closed, scrambled file holding a 40000-byte record between two short ones.
int closed_big_file(Files& r) {
  int rc = keyed_file(r, 0, 0, false, true);
  if (rc < 0) return rc;
  std::vector<uint8_t> big = big_record(2);
  rc = write_value(r, 1);
  if (rc == 0) rc = rec_write_record(r.file, big.data(), int32_t(big.size()), 'y', r.session);
  if (rc == 0) rc = write_value(r, 3);
  if (rc == 0) rc = rec_close_file(r.file, r.session);
  r.buffer.resize(40000);
  return rc;
}

// The only record, deleted: its entry is alone in the root leaf, so its place cannot be taken
// over and the search for another place walks on.
int lone_deleted(Files& r) {
  rec_set_reuse('y', r.session);
  int rc = keyed_file(r, 1, 1, true);
  if (rc < 0) return rc;
  return rec_delete_by_number(r.file, 1, r.session);
}

// Closed fixed-length data file with records 3 and 6 of 8 deleted and its two index files.
int closed_with_indexes(Files& r) {
  int rc = keyed_file(r, 2, 8, true);
  if (rc == 0) rc = rec_delete_by_number(r.file, 3, r.session);
  if (rc == 0) rc = rec_delete_by_number(r.file, 6, r.session);
  if (rc == 0) rc = rec_close_file(r.file, r.session);
  return rc;
}

// The data file of closed_with_indexes open again, without its index files.
int reopened(Files& r) {
  int rc = closed_with_indexes(r);
  if (rc < 0) return rc;
  r.file = rec_open_data_file(r.at("d").c_str(), r.session);
  return r.file < 0 ? r.file : 0;
}

// ---- Operations ------------------------------------------------------------------------------

int write_y(Files& r) { return write_value(r, 25, 'y'); }
int write_checking(Files& r) { return write_value(r, 25, 'n'); }
int write_reuse(Files& r) { return write_value(r, 35, 'y'); }
int delete_positioned(Files& r) { return rec_delete_record(r.file, 0, 0, r.session); }
int compact(Files& r) {
  int32_t removed = 0;
  return rec_compact_data_file(r.file, r.buffer.data(), &removed, r.session);
}
int recover(Files& r) {
  return rec_recover_data_file(r.at("d").c_str(), r.buffer.data(), r.session);
}
int import_table(Files& r) {
  int32_t count = 0, length = 0;
  return rec_import_dbf(r.at("n.d").c_str(), r.at("t.dbf").c_str(), &count, &length, r.session);
}
int export_table(Files& r) {
  return rec_export_dbf(r.file, r.at("e.dbf").c_str(), nullptr, 0, r.buffer.data(), r.session);
}
int build_index(Files& r) {
  r.key = key_descriptor(0);
  return rec_build_index_file(r.file, r.at("x.ix").c_str(), 1, r.key.data(), r.buffer.data(),
                              r.session);
}
int close_file(Files& r) { return rec_close_file(r.file, r.session); }
int write_big(Files& r) {
  std::vector<uint8_t> big = big_record(33);
  return rec_write_record(r.file, big.data(), int32_t(big.size()), 'y', r.session);
}
int recover_reusing(Files& r) {
  rec_set_reuse('y', r.session);
  return recover(r);
}
int open_reusing(Files& r) {
  rec_set_reuse('y', r.session);
  return rec_open_data_file(r.at("d").c_str(), r.session);
}
int open_index(Files& r) {
  char flags[] = "y";
  return rec_open_index_file(r.file, r.at("b.ix").c_str(), flags, r.session);
}
int create_index(Files& r) {
  r.key = key_descriptor(4);
  return rec_create_index_file(r.file, r.at("c.ix").c_str(), 1, r.key.data(), r.session);
}
int close_index(Files& r) { return rec_close_index_file(r.file, 1, r.session); }

// Walks key 0 of index file 0 from its first entry to its last (or back), crossing every leaf.
int walk_key(Files& r, bool forwards) {
  int deleted = 0;
  int rc = forwards ? rec_read_first_key(r.file, 0, 0, r.buffer.data(), &deleted, r.session)
                    : rec_read_last_key(r.file, 0, 0, r.buffer.data(), &deleted, r.session);
  while (rc == 0) {
    rc = forwards ? rec_read_next_key(r.file, 0, 0, r.buffer.data(), &deleted, r.session)
                  : rec_read_prev_key(r.file, 0, 0, r.buffer.data(), &deleted, r.session);
  }
  return rc == (forwards ? REC_E_NO_NEXT_KEY : REC_E_NO_PREV_KEY) ? 0 : rc;
}
int walk_forwards(Files& r) { return walk_key(r, true); }
int walk_backwards(Files& r) { return walk_key(r, false); }

// Reads every record in physical order.
int walk_records(Files& r) {
  int deleted = 0;
  int rc = rec_read_first(r.file, r.buffer.data(), &deleted, r.session);
  while (rc == 0) rc = rec_read_next(r.file, r.buffer.data(), &deleted, r.session);
  return rc == REC_E_NO_NEXT_RECORD ? 0 : rc;
}

std::vector<uint8_t> packed(int32_t value) {
  std::vector<uint8_t> k(4);
  rec_put_i32(k.data(), value);
  return k;
}

int read_by_key(Files& r) {
  int deleted = 0;
  return rec_read_key(r.file, 1, 0, packed(1000 - 60).data(), r.buffer.data(), &deleted,
                      r.session);
}
int read_nearest(Files& r) {
  int deleted = 0;
  return rec_read_nearest_key(r.file, 0, 0, packed(35).data(), 1, 4, r.buffer.data(), &deleted,
                              r.session);
}
int read_by_number(Files& r) {
  int deleted = 0;
  return rec_read_by_number(r.file, 7, r.buffer.data(), &deleted, r.session);
}
int delete_by_number(Files& r) { return rec_delete_by_number(r.file, 4, r.session); }
int recall_by_number(Files& r) { return rec_recall_by_number(r.file, 5, r.session); }
int delete_by_key_value(Files& r) {
  return rec_delete_by_key_value(r.file, 1, 0, packed(1000 - 70).data(), r.session);
}
int delete_current(Files& r) { return rec_delete_current(r.file, r.session); }
int recall_at_key(Files& r) { return rec_recall_record(r.file, 0, 0, r.session); }
int rewrite(Files& r, int32_t value, int key_change) {
  std::vector<uint8_t> rec = keyed_record(value);
  rec[10] ^= 0xFF;
  std::vector<uint8_t> old(rec.size());
  return rec_rewrite_by_number(r.file, 3, rec.data(), int32_t(rec.size()), old.data(),
                               key_change, r.session);
}
int rewrite_equal_keys(Files& r) { return rewrite(r, 30, 0); }
int rewrite_changed_keys(Files& r) { return rewrite(r, 33, 2); }
int position_on_current(Files& r) {
  std::vector<uint8_t> value(64);
  int32_t number = 0;
  return rec_position_key_on_current(r.file, 1, 0, r.buffer.data(), value.data(), &number,
                                     r.session);
}
int file_information(Files& r) {
  int32_t records = 0, deleted = 0, length = 0, current = 0, fields = 0;
  int rc = rec_file_info(r.file, &records, &deleted, &length, &current, &fields, r.session);
  if (rc < 0) return rc;
  std::vector<uint8_t> table(2 * REC_FIELD_BYTES);
  rc = rec_read_field_table_n(r.file, table.data(), int32_t(table.size()), r.session);
  if (rc < 0) return rc;
  int major = 0, minor = 0;
  return rec_format_version(1, &major, &minor, r.file, 0, r.session);
}
int index_version(Files& r) {
  int major = 0, minor = 0;
  return rec_format_version(2, &major, &minor, r.file, 1, r.session);
}

// The record of value 20 (deleted) current at key 0 of index file 0.
int positioned_on_deleted(Files& r) {
  int rc = deleted_two_indexes(r);
  if (rc < 0) return rc;
  int deleted = 0;
  return rec_read_key(r.file, 0, 0, packed(20).data(), r.buffer.data(), &deleted, r.session);
}

// Records in a fixed-length file, read from the last one backwards.
int read_backwards(Files& r) {
  int deleted = 0;
  int rc = rec_read_last(r.file, r.buffer.data(), &deleted, r.session);
  while (rc == 0) rc = rec_read_previous(r.file, r.buffer.data(), &deleted, r.session);
  return rc == REC_E_NO_PREVIOUS_RECORD ? 0 : rc;
}
int fixed_two_indexes(Files& r) { return keyed_file(r, 2, 9, true); }

struct Operation {
  const char* id;  // the test's name
  const char* what;
  int (*setup)(Files&);
  int (*run)(Files&);
};

const Operation kOperations[] = {
    {"WriteOneIndexFullLeaf", "write 'y', one index file, full root leaf", full_leaf_one_index, write_y},
    {"WriteTwoIndexes", "write 'y', two index files", shallow_two_indexes, write_y},
    {"WriteTwoDeepIndexes", "write 'y', two index files of several levels", deep_two_indexes, write_y},
    {"WriteCheckingOneIndex", "write checking, one index file", full_leaf_one_index, write_checking},
    {"WriteCheckingTwoIndexes", "write checking, two index files", deep_two_indexes, write_checking},
    {"WriteReusing", "write 'y' into a reusable place", reusable_place, write_reuse},
    {"Delete", "delete at a positioned key", positioned_key, delete_positioned},
    {"CompactWithoutIndex", "compact without index files", deleted_no_index, compact},
    {"CompactTwoIndexes", "compact with two index files", deleted_two_indexes, compact},
    {"Recover", "recover", closed_file, recover},
    {"Import", "import a dBASE table", dbase_table, import_table},
    {"ImportScrambled", "import a scrambled dBASE table", scrambled_table, import_table},
    {"Export", "export to a dBASE table", fields_file, export_table},
    {"BuildIndex", "build an index file", records_no_index, build_index},
    {"CloseFile", "close a changed file with two index files", deep_two_indexes, close_file},
    {"WriteBig", "write 'y' of a 40000-byte record", big_records, write_big},
    {"WritePastUnusablePlace", "write 'y' past a place that cannot be reused", lone_deleted, write_reuse},
    {"CompactBig", "compact 40000-byte records with an index file", big_records, compact},
    {"RecoverBig", "recover 40000-byte records", closed_big_file, recover},
    {"RecoverReusing", "recover with the reuse option on", closed_file, recover_reusing},
    {"OpenReusing", "open looking for a reusable place", closed_with_indexes, open_reusing},
    {"OpenIndex", "open an index file", reopened, open_index},
    {"CreateIndex", "create an index file", reopened, create_index},
    {"CloseIndex", "close a changed index file", deep_two_indexes, close_index},
    {"WalkKeyForwards", "walk a key forwards", deep_two_indexes, walk_forwards},
    {"WalkKeyBackwards", "walk a key backwards", deep_two_indexes, walk_backwards},
    {"WalkRecords", "read in physical order", deleted_two_indexes, walk_records},
    {"ReadByKey", "read by key", deep_two_indexes, read_by_key},
    {"ReadNearest", "read the nearest key", deep_two_indexes, read_nearest},
    {"ReadByNumber", "read a variable-length record by number", deleted_two_indexes,
     read_by_number},
    {"ReadBackwards", "read fixed-length records backwards", fixed_two_indexes, read_backwards},
    {"DeleteByNumber", "delete by number", deep_two_indexes, delete_by_number},
    {"RecallByNumber", "recall by number", deleted_two_indexes, recall_by_number},
    {"DeleteByKeyValue", "delete by key value", deep_two_indexes, delete_by_key_value},
    {"DeleteCurrent", "delete the current record", deep_two_indexes, delete_current},
    {"RecallAtKey", "recall at a positioned key", positioned_on_deleted, recall_at_key},
    {"RewriteEqualKeys", "rewrite with equal keys", deep_two_indexes, rewrite_equal_keys},
    {"RewriteChangedKeys", "rewrite with changed keys", deep_two_indexes, rewrite_changed_keys},
    {"PositionOnCurrent", "position a key on the current record", deep_two_indexes,
     position_on_current},
    {"FileInformation", "file information, field table, version", fields_file,
     file_information},
    {"IndexVersion", "version of an index file", deep_two_indexes, index_version},
};

void PrintTo(const Operation& op, std::ostream* os) { *os << op.what; }

enum class Options { as_opened, flush, locking, flush_and_locking };

const char* name_of(Options o) {
  switch (o) {
    case Options::as_opened: return "options as opened";
    case Options::flush: return "flush on";
    case Options::locking: return "locking on";
    case Options::flush_and_locking: return "flush and locking on";
  }
  return "?";
}

struct Kind {
  const char* what;
  int kind;
  bool can_be_short;  // reads, writes and seeks also come back short
};

const Kind kKinds[] = {
    {"open", REC_IO_OP_OPEN, false},   {"read", REC_IO_OP_READ, true},
    {"write", REC_IO_OP_WRITE, true},  {"seek", REC_IO_OP_SEEK, true},
    {"tell", REC_IO_OP_TELL, false},   {"truncate", REC_IO_OP_TRUNCATE, false},
    {"close", REC_IO_OP_CLOSE, false}, {"commit", REC_IO_OP_COMMIT, false},
    {"lock", REC_IO_OP_LOCK, false},
};

struct FaultSweepTest : EngineTest, ::testing::WithParamInterface<Operation> {
  int serial = 0;

  // Starts a run in a new directory and a new session with the options set, and makes the
  // operation's files.
  void start(Options options, Files* r) {
    const Operation& op = GetParam();
    reset_engine_state();
    r->session = rec_open_session();
    ASSERT_GE(r->session, 0);
    session = r->session;
    if (options == Options::flush || options == Options::flush_and_locking) {
      ASSERT_EQ(rec_set_flush('y', r->session), 0);
    }
    if (options == Options::locking || options == Options::flush_and_locking) {
      ASSERT_EQ(rec_set_locking('y', r->session), 0);
    }
    r->dir = dir + "/run" + std::to_string(serial++);
    ASSERT_EQ(::mkdir(r->dir.c_str(), 0700), 0);
    ASSERT_EQ(op.setup(*r), 0) << op.what << ", " << name_of(options) << ": setup";
  }

  // Runs the operation once with the n-th call of kind faulted; gives its result and whether
  // that call was made. Afterwards, with the file calls working again, every data file the
  // operation left open closes with its index files.
  void run_faulted(Options options, int kind, int n, int mode, const std::string& where,
                   int* rc, bool* met) {
    Files r;
    start(options, &r);
    if (HasFatalFailure()) return;
    const int64_t before = rec_io_call_count(kind);
    rec_io_fail_nth(kind, n, mode);
    *rc = GetParam().run(r);
    rec_io_clear_faults();
    *met = rec_io_call_count(kind) - before >= n;
    for (int f = 0; f < REC_FILE_SLOT_COUNT; ++f) {
      const char state = rec_sessions[r.session].slots[f].state;
      if (state != REC_SLOT_CLEAN && state != REC_SLOT_DIRTY) continue;
      EXPECT_EQ(rec_close_file(f, r.session), 0) << where << ": file " << f << " left open";
    }
  }
};

TEST_P(FaultSweepTest, EveryFailedFileCallFailsTheOperation) {
  const Operation& op = GetParam();
  for (Options options :
       {Options::as_opened, Options::flush, Options::locking, Options::flush_and_locking}) {
    const std::string where = std::string(op.what) + ", " + name_of(options);
    {
      Files r;
      start(options, &r);
      if (HasFatalFailure()) return;
      ASSERT_GE(op.run(r), 0) << where << ": the operation fails without a fault";
    }
    for (const Kind& k : kKinds) {
      for (int mode : {REC_IO_FAULT_FAIL, REC_IO_FAULT_SHORT}) {
        if (mode == REC_IO_FAULT_SHORT && !k.can_be_short) continue;
        const char* how = mode == REC_IO_FAULT_FAIL ? "fails" : "comes back short";
        for (int n = 1;; ++n) {
          int rc = 0;
          bool met = false;
          const std::string at = where + ": " + k.what + " " + std::to_string(n) + " " + how;
          run_faulted(options, k.kind, n, mode, at, &rc, &met);
          if (HasFatalFailure()) return;
          if (!met) {
            // Past the operation's last call of the kind it runs as it does without a fault.
            EXPECT_GE(rc, 0) << at << ": the call was never made, yet the operation failed";
            break;
          }
          EXPECT_LT(rc, 0) << at << ", yet the operation gave " << rc;
          ASSERT_LT(n, 100000) << at << ": the calls do not end";
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweepTest, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                           return std::string(info.param.id);
                         });

}  // namespace

namespace {

// A close of an index file whose handle fails to close. The file layer lets the handle go even
// then, and the next open may be given the same handle; the index file stays open, and closing
// it again finishes it without touching the file that holds that handle now.
struct FailedIndexCloseTest : EngineTest {
  int file = -1;

  void SetUp() override {
    EngineTest::SetUp();
    file = rec_create_data_file(path("d").c_str(), REC_VARIABLE_LENGTH, 0, nullptr, session);
    ASSERT_EQ(file, 0);
    std::vector<uint8_t> key = key_descriptor(0);
    ASSERT_EQ(rec_create_index_file(file, path("a.ix").c_str(), 1, key.data(), session), 0);
    std::vector<uint8_t> rec = keyed_record(10);
    ASSERT_EQ(rec_write_record(file, rec.data(), int32_t(rec.size()), 'y', session), 0);
  }

  // After the failed close: another data file is made (taking the handle just let go), the
  // close is repeated, and the other file must still take a record and close.
  void check_retry(int (*close_again)(int file, int session)) {
    const int other = rec_create_data_file(path("e").c_str(), REC_VARIABLE_LENGTH, 0, nullptr,
                                           session);
    ASSERT_EQ(other, 1);
    EXPECT_EQ(close_again(file, session), 0);
    std::vector<uint8_t> rec = keyed_record(20);
    EXPECT_EQ(rec_write_record(other, rec.data(), int32_t(rec.size()), 'y', session), 0);
    EXPECT_EQ(rec_close_file(other, session), 0);
    const std::vector<uint8_t> bytes = file_bytes(path("e"));
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(rec_get_i32(bytes.data() + 4), 1) << "the other file's header reached it";
  }
};

TEST_F(FailedIndexCloseTest, IndexFileStaysOpenAndClosesLater) {
  rec_io_fail_nth(REC_IO_OP_CLOSE, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_close_index_file(file, 0, session), REC_E_INDEX_CLOSE);
  rec_io_clear_faults();
  EXPECT_EQ(rec_check_key(file, 0, 0, 0, session), 0) << "the index file stays open";
  check_retry([](int f, int s) { return rec_close_index_file(f, 0, s); });
  EXPECT_EQ(rec_check_key(file, 0, 0, 0, session), REC_E_INDEX_NOT_OPEN);
  EXPECT_EQ(rec_close_file(file, session), 0);
}

TEST_F(FailedIndexCloseTest, DataFileStaysOpenAndClosesLater) {
  // The data file's handle closes first, then the index file's, which fails.
  rec_io_fail_nth(REC_IO_OP_CLOSE, 2, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_close_file(file, session), REC_E_INDEX_CLOSE);
  rec_io_clear_faults();
  EXPECT_EQ(rec_check_file(file, session), 0) << "the data file stays open";
  check_retry(rec_close_file);
  EXPECT_EQ(rec_check_file(file, session), REC_E_FILE_NOT_OPEN);
}

}  // namespace
