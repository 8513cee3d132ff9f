// File and version information, and dBASE III tables: exports read back by other programs'
// dBASE readers (python3-dbfread, python3-dbf, shapelib's dbfdump), tables written by other
// programs (dbfcreate/dbfadd, python3-dbf) imported byte for byte, a scrambled round trip inside
// the engine, every failure code of both directions, and damaged tables refused without leaving
// a data file behind. The external tools are installed by scripts/install-deps.sh; a missing
// tool fails the test.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <sstream>

#include "engine_fixture.h"
#include "engine/data/rec_dbf_format.h"
#include "objdb/rec_dbf.h"
#include "objdb/rec_index.h"
#include "objdb/rec_record_ops.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Runs a shell command; gives its standard output and sets *status to its exit status.
std::string run(const std::string& command, int* status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) {
    *status = -1;
    return out;
  }
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
  *status = ::pclose(p);
  return out;
}

// Fails the test with a clear message unless the external dBASE tools are there.
void require_tools() {
  int status = 0;
  run(std::string(kPython) + " -c 'import dbfread, dbf' 2>&1", &status);
  ASSERT_EQ(status, 0) << kPython << " lacks the modules dbfread or dbf: install python3-dbfread "
                       << "and python3-dbf (scripts/install-deps.sh)";
  for (const char* tool : {"/usr/bin/dbfdump", "/usr/bin/dbfcreate", "/usr/bin/dbfadd"})
    ASSERT_EQ(::access(tool, X_OK), 0) << tool << " is missing: install shapelib "
                                       << "(scripts/install-deps.sh)";
}

// Rows of a table as read by a reader: one map from field name to value text per row.
using rows_t = std::vector<std::map<std::string, std::string>>;

// Parses lines "name<TAB>value", rows separated by a line "--".
rows_t parse_rows(const std::string& text) {
  rows_t rows;
  std::map<std::string, std::string> row;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "--") {
      rows.push_back(row);
      row.clear();
      continue;
    }
    size_t tab = line.find('\t');
    if (tab != std::string::npos) row[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return rows;
}

// Reads a table with a Python reader; values printed with repr() of the reader's own types.
rows_t read_with_python(const std::string& script, const std::string& table) {
  std::string file = table + ".py";
  FILE* f = std::fopen(file.c_str(), "w");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return {};
  std::fputs(script.c_str(), f);
  std::fclose(f);
  int status = 0;
  std::string out = run(std::string(kPython) + " '" + file + "' '" + table + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  return parse_rows(out);
}

const char* kDbfreadScript = R"(import sys
from dbfread import DBF
for rec in DBF(sys.argv[1]):
    for k, v in rec.items():
        print('%s\t%r' % (k, v))
    print('--')
)";

const char* kDbfScript = R"(import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for rec in t:
    if dbf.is_deleted(rec):
        continue
    for name in t.field_names:
        v = rec[name]
        if isinstance(v, str):
            v = v.rstrip()
        print('%s\t%r' % (name.upper(), v))
    print('--')
t.close()
)";

// dbfdump -m prints "NAME: value" per field and "Record: n" before each row.
// With raw, values are shown as stored (dates and logicals included), else numbers reformatted.
rows_t read_with_dbfdump(const std::string& table, bool raw = false) {
  int status = 0;
  std::string out =
      run(std::string("/usr/bin/dbfdump ") + (raw ? "-r " : "") + "-m '" + table + "' 2>&1",
          &status);
  EXPECT_EQ(status, 0) << out;
  rows_t rows;
  std::istringstream in(out);
  std::string line;
  bool open = false;
  while (std::getline(in, line)) {
    if (line.rfind("Record:", 0) == 0) {
      rows.emplace_back();
      open = true;
      continue;
    }
    size_t colon = line.find(": ");
    if (!open || colon == std::string::npos) continue;
    std::string value = line.substr(colon + 2);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    size_t start = value.find_first_not_of(' ');
    rows.back()[line.substr(0, colon)] = start == std::string::npos ? "" : value.substr(start);
  }
  return rows;
}

// The engine record of the table test: one field of every engine type.
//   H at 0, h at 2, i at 4, l at 8, L at 12, U at 16, f at 20, d at 24, c at 32, s(10) at 33.
constexpr int32_t kRecordLength = 43;
struct engine_row {
  uint16_t H;
  int16_t h;
  int32_t i, l;
  uint32_t L, U;
  float f;
  double d;
  char c;
  const char* s;
};

std::vector<uint8_t> encode(const engine_row& r) {
  std::vector<uint8_t> b(kRecordLength, 0);
  rec_put_u16(&b[0], r.H);
  rec_put_u16(&b[2], uint16_t(r.h));
  rec_put_i32(&b[4], r.i);
  rec_put_i32(&b[8], r.l);
  rec_put_u32(&b[12], r.L);
  rec_put_u32(&b[16], r.U);
  uint32_t fb;
  std::memcpy(&fb, &r.f, 4);
  rec_put_u32(&b[20], fb);
  uint64_t db;
  std::memcpy(&db, &r.d, 8);
  rec_put_u32(&b[24], uint32_t(db));
  rec_put_u32(&b[28], uint32_t(db >> 32));
  b[32] = uint8_t(r.c);
  std::memcpy(&b[33], r.s, std::min<size_t>(std::strlen(r.s), 10));
  return b;
}

// Field names as the table shows them, in record order, with their engine types.
const char* const kNames[] = {"UVAL", "SVAL", "IVAL", "LVAL", "ULONG", "UINT", "FVAL", "DVAL",
                              "CVAL", "TEXT"};
const char kTypes[] = {'H', 'h', 'i', 'l', 'L', 'U', 'f', 'd', 'c', 's'};

std::vector<uint8_t> field_table() {
  std::vector<uint8_t> t(10 * REC_FIELD_BYTES, 0);
  const char* lower[] = {"uval", "sval", "ival", "lval", "ulong", "uint", "fval", "dval", "cval",
                         "text"};
  for (int k = 0; k < 10; ++k) {
    uint8_t* d = &t[k * REC_FIELD_BYTES];
    d[REC_FIELD_TYPE] = uint8_t(kTypes[k]);
    std::memcpy(d + REC_FIELD_TEXT, lower[k], std::strlen(lower[k]));
    rec_put_i32(d + REC_FIELD_WIDTH, kTypes[k] == 's' ? 10 : 0);
  }
  return t;
}

const engine_row kRows[] = {
    {65535, -32768, -2147483647 - 1, 2147483647, 4294967295u, 4294967295u, 1.5f, -12345.678901,
     'x', "hello"},
    {0, 0, 0, 0, 0, 0, 0.0f, 0.0, 'q', "gone"},  // deleted before the export
    {7, 12, 999999, -1, 1, 123456, -0.25f, 98765.4321, 'Z', "abcdefghij"},
    {1, -1, 1000000, -2000000000, 3000000000u, 7, 3.0e6f, 1e-6, ' ', ""},
};

struct DbfTest : EngineTest {
  int file = -1;

  // The fixed-length file of kRows with its field table; row 2 deleted. With scramble, its
  // number's scrambling flag is set before the records are written.
  void make_table_file(const char* name = "data.d", int expected_number = 0, int scramble = 0) {
    std::vector<uint8_t> fields = field_table();
    file = rec_create_data_file(path(name).c_str(), kRecordLength, 10, fields.data(), session);
    ASSERT_EQ(file, expected_number);
    rec_set_scrambling(file, scramble);
    for (const engine_row& r : kRows) {
      std::vector<uint8_t> b = encode(r);
      ASSERT_EQ(rec_write_record(file, b.data(), kRecordLength, 'y', session), 0);
    }
    ASSERT_EQ(rec_delete_by_number(file, 2, session), 0);
  }

  int export_to(const char* name, const unsigned char* entries = nullptr, int count = 0) {
    uint8_t buffer[kRecordLength];
    return rec_export_dbf(file, path(name).c_str(), entries, count, buffer, session);
  }

  // The records of an open data file, in physical order.
  std::vector<std::vector<uint8_t>> records_of(int f) {
    std::vector<std::vector<uint8_t>> out;
    const int32_t length = slot(f).header.record_length;
    std::vector<uint8_t> b(size_t(length > 0 ? length : 1));
    int deleted = 0;
    int rc = rec_read_first_n(f, b.data(), length, &deleted, session);
    while (rc == 0) {
      out.push_back(b);
      rc = rec_read_next_n(f, b.data(), length, &deleted, session);
    }
    EXPECT_TRUE(rc == REC_E_NO_NEXT_RECORD || rc == REC_E_NO_RECORDS) << rc;
    return out;
  }
};

// The live rows of a table file, without their flags, in order.
std::vector<std::vector<uint8_t>> table_rows(const std::vector<uint8_t>& t) {
  std::vector<std::vector<uint8_t>> rows;
  const uint32_t count = rec_get_u32(&t[4]);
  const uint16_t header = rec_get_u16(&t[8]);
  const uint16_t length = rec_get_u16(&t[10]);
  for (uint32_t n = 0; n < count; ++n) {
    size_t at = header + size_t(n) * length;
    if (at + length > t.size()) break;
    if (t[at] == '*') continue;
    rows.emplace_back(t.begin() + long(at) + 1, t.begin() + long(at) + length);
  }
  return rows;
}

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// ---- File and version information ----------------------------------------------------------

TEST_F(DbfTest, FileInfoGivesCountsCurrentNumberAndFieldCount) {
  make_table_file();
  uint8_t b[kRecordLength];
  int deleted = 0;
  ASSERT_EQ(rec_read_first(file, b, &deleted, session), 0);
  ASSERT_EQ(rec_read_next(file, b, &deleted, session), 0);
  int32_t count = 0, del = 0, length = 0, current = 0, fields = 0;
  ASSERT_EQ(rec_file_info(file, &count, &del, &length, &current, &fields, session), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(del, 1);
  EXPECT_EQ(length, kRecordLength);
  EXPECT_EQ(current, 2);
  EXPECT_EQ(fields, 10);
  EXPECT_EQ(rec_file_info(3, &count, &del, &length, &current, &fields, session),
            REC_E_FILE_NOT_OPEN);
  EXPECT_EQ(rec_file_info(15, &count, &del, &length, &current, &fields, session),
            REC_E_BAD_FILE_NUMBER);
}

// With locking on the counts come from the file, where another process may have changed them;
// with locking off they come from the header image.
TEST_F(DbfTest, FileInfoReadsTheHeaderAgainUnderLocking) {
  make_table_file();
  ASSERT_EQ(rec_close_file(file, session), 0);
  for (char locking : {'n', 'y'}) {
    ASSERT_EQ(rec_set_locking(locking, session), 0);
    file = rec_open_data_file(path("data.d").c_str(), session);
    ASSERT_EQ(file, 0);
    // As if another process had recalled record 2 and cut the last record off.
    const std::vector<uint8_t> before = file_bytes(path("data.d"));
    uint8_t counts[16];
    rec_put_i32(counts, 3);
    rec_put_i32(counts + 4, 0);
    rec_put_i32(counts + 8, kRecordLength);
    rec_put_i32(counts + 12, 24 + 380 + 3 * (kRecordLength + 3));
    int fd = ::open(path("data.d").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, counts, 16, REC_HEADER_OFFSET), 16);
    ::close(fd);
    int32_t count = 0, del = 0, length = 0, current = 0, fields = 0;
    ASSERT_EQ(rec_file_info(file, &count, &del, &length, &current, &fields, session), 0);
    EXPECT_EQ(count, locking == 'y' ? 3 : 4) << locking;
    EXPECT_EQ(del, locking == 'y' ? 0 : 1) << locking;
    EXPECT_EQ(current, 1) << "the open makes record 1 current";
    // Put the true counts back before the close writes or keeps them.
    write_file_bytes(path("data.d"), before);
    ASSERT_EQ(rec_read_header(file, session), 0);
    ASSERT_EQ(rec_close_file(file, session), 0);
  }
}

TEST_F(DbfTest, FieldTableReadsBackWithTheWidthsTheCreateSet) {
  make_table_file();
  std::vector<uint8_t> expected = field_table();
  for (int k = 0; k < 10; ++k) {
    const int width = kTypes[k] == 'H' || kTypes[k] == 'h' ? 2
                      : kTypes[k] == 'd'                   ? 8
                      : kTypes[k] == 'c'                   ? 1
                      : kTypes[k] == 's'                   ? 10
                                                           : 4;
    rec_put_i32(&expected[k * REC_FIELD_BYTES + REC_FIELD_WIDTH], width);
  }
  std::vector<uint8_t> got(expected.size() + 1, 0xEE);
  EXPECT_EQ(rec_read_field_table(file, got.data(), session), 10);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
  EXPECT_EQ(got.back(), 0xEE) << "written past the table";

  std::vector<uint8_t> small(379, 0xEE);
  EXPECT_EQ(rec_read_field_table_n(file, small.data(), 379, session), REC_E_FIELD_TABLE_BUFFER);
  EXPECT_EQ(small[0], 0xEE);
  EXPECT_EQ(rec_read_field_table_n(file, got.data(), 380, session), 10);

  rec_io_fail_nth(REC_IO_OP_SEEK, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_read_field_table(file, got.data(), session), REC_E_FIELD_TABLE_SEEK);
  rec_io_fail_nth(REC_IO_OP_READ, 1, REC_IO_FAULT_SHORT);
  EXPECT_EQ(rec_read_field_table(file, got.data(), session), REC_E_FIELD_TABLE_READ);
}

TEST_F(DbfTest, FormatVersionOfTheEngineTheDataFileAndTheIndexFile) {
  int major = -1, minor = -1;
  // Kind 0 needs neither a file nor an open session.
  ASSERT_EQ(rec_format_version(0, &major, &minor, 14, 4, 9), 0);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 0);

  make_table_file();
  std::vector<uint8_t> key(REC_KEY_DESCRIPTOR_BYTES, 0);
  key[REC_KD_TYPES] = 'l';
  rec_put_u16(&key[REC_KD_OFFSETS], 8);
  key[REC_KD_PART_COUNT] = 1;
  key[REC_KD_POSITIONED] = 'n';
  ASSERT_EQ(rec_create_index_file(file, path("data.x").c_str(), 1, key.data(), session), 0);

  // The version bytes are read from the files: change them under the engine.
  int fd = ::open(path("data.d").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "\x21", 1, 0), 1);
  ::close(fd);
  fd = ::open(path("data.x").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "\x35", 1, 0), 1);
  ::close(fd);
  ASSERT_EQ(rec_format_version(1, &major, &minor, file, 0, session), 0);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 1);
  ASSERT_EQ(rec_format_version(2, &major, &minor, file, 0, session), 0);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 5);

  EXPECT_EQ(rec_format_version(3, &major, &minor, file, 0, session), REC_E_FORMAT_KIND);
  EXPECT_EQ(rec_format_version(1, &major, &minor, 5, 0, session), REC_E_FILE_NOT_OPEN);
  EXPECT_LT(rec_format_version(2, &major, &minor, file, 1, session), 0);
  rec_io_fail_nth(REC_IO_OP_SEEK, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_format_version(1, &major, &minor, file, 0, session), REC_E_FORMAT_SEEK);
  rec_io_fail_nth(REC_IO_OP_READ, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_format_version(2, &major, &minor, file, 0, session), REC_E_FORMAT_READ);

  // With locking on, the version byte's region is taken and given back.
  ASSERT_EQ(rec_set_locking('y', session), 0);
  ASSERT_EQ(rec_format_version(1, &major, &minor, file, 0, session), 0);
  EXPECT_EQ(minor, 1);
  ASSERT_EQ(rec_format_version(2, &major, &minor, file, 0, session), 0);
  EXPECT_EQ(major, 3);
  const rec_lock_table* t = rec_sessions[session].lock_table;
  EXPECT_EQ(t->entries[file][REC_LOCK_CLASS_DATA][0].offset, -1);
  EXPECT_EQ(t->entries[file][0][0].offset, -1);
}

// ---- Export read by other programs -----------------------------------------------------------

// Expected values per live row, as the readers spell them (repr of Python numbers and texts).
struct expected_value {
  const char* name;
  std::string text;  // the value as text
  bool number;
  int decimals;
};

std::vector<std::vector<expected_value>> expected_rows() {
  std::vector<std::vector<expected_value>> out;
  for (int r : {0, 2, 3}) {
    const engine_row& e = kRows[r];
    out.push_back({
        {"UVAL", std::to_string(e.H), true, 0},
        {"SVAL", std::to_string(e.h), true, 0},
        {"IVAL", std::to_string(e.i), true, 0},
        {"LVAL", std::to_string(e.l), true, 0},
        {"ULONG", std::to_string(e.L), true, 0},
        {"UINT", std::to_string(e.U), true, 0},
        {"FVAL", std::to_string(double(e.f)), true, 5},
        {"DVAL", std::to_string(e.d), true, 5},
        {"CVAL", std::string(1, e.c), false, 0},
        {"TEXT", e.s, false, 0},
    });
  }
  return out;
}

// Compares one reader's rows with the expected values: numbers by value (to the exported
// decimals), texts without their blank padding.
void compare_rows(const char* reader, const rows_t& got, bool python_repr) {
  const auto want = expected_rows();
  ASSERT_EQ(got.size(), want.size()) << reader;
  for (size_t r = 0; r < want.size(); ++r) {
    ASSERT_EQ(got[r].size(), want[r].size()) << reader << " row " << r;
    for (const expected_value& v : want[r]) {
      auto it = got[r].find(v.name);
      ASSERT_NE(it, got[r].end()) << reader << " row " << r << " lacks " << v.name;
      std::string text = it->second;
      if (v.number) {
        const double expected = std::stod(v.text);
        const double value = std::stod(text);
        const double tolerance = v.decimals > 0 ? 0.5e-5 * (1 + 1e-9) + 1e-9 : 0;
        EXPECT_NEAR(value, expected, tolerance) << reader << " row " << r << " " << v.name;
        if (v.decimals == 0 && python_repr) {
          EXPECT_EQ(text.find('.'), std::string::npos)
              << reader << " reads " << v.name << " as " << text << ", not an integer";
        }
      } else {
        std::string want_text = v.text;
        while (!want_text.empty() && want_text.back() == ' ') want_text.pop_back();
        if (python_repr) want_text = "'" + want_text + "'";
        // dbfdump shows an all-blank field as its null value.
        if (!python_repr && want_text.empty() && text == "(NULL)") text.clear();
        EXPECT_EQ(text, want_text) << reader << " row " << r << " " << v.name;
      }
    }
  }
}

TEST_F(DbfTest, ExportOfEveryEngineTypeReadsBackInDbaseReaders) {
  require_tools();
  if (HasFatalFailure()) return;
  make_table_file();
  ASSERT_EQ(export_to("t.dbf"), 0);
  const std::string table = path("t.dbf");

  compare_rows("dbfread", read_with_python(kDbfreadScript, table), true);
  compare_rows("python3-dbf", read_with_python(kDbfScript, table), true);
  compare_rows("dbfdump", read_with_dbfdump(table), false);

  // The header as written: version, today's date (UTC), live rows, lengths, descriptors.
  std::vector<uint8_t> t = file_bytes(table);
  ASSERT_GE(t.size(), 32u);
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  EXPECT_EQ(t[0], 3);
  EXPECT_EQ(t[1], utc.tm_year);
  EXPECT_EQ(t[2], utc.tm_mon + 1);
  EXPECT_EQ(t[3], utc.tm_mday);
  EXPECT_EQ(rec_get_u32(&t[4]), 3u);
  EXPECT_EQ(rec_get_u16(&t[8]), 32 * 10 + 33);
  const int row = 1 + 6 + 6 + 11 + 11 + 11 + 10 + 16 + 16 + 1 + 10;
  EXPECT_EQ(rec_get_u16(&t[10]), row);
  EXPECT_EQ(t.size(), size_t(32 * 10 + 33 + 3 * row));
  EXPECT_EQ(t[32 * 11], 0x0D);
  const uint8_t dval[] = {'D', 'V', 'A', 'L', 0, 0, 0, 0, 0, 0, 0, 'N'};
  EXPECT_TRUE(std::equal(dval, dval + 12, &t[32 + 7 * 32]));
  EXPECT_EQ(t[32 + 7 * 32 + 16], 16);
  EXPECT_EQ(t[32 + 7 * 32 + 17], 5);
  // Text left-aligned and blank-padded, numbers right-aligned.
  const std::string first(t.begin() + 353, t.begin() + 353 + row);
  EXPECT_EQ(first.substr(0, 13), "  65535-32768");
  EXPECT_EQ(first.substr(row - 11), "xhello     ");
  // The data file is unchanged and its current record is where the walk left it.
  EXPECT_EQ(slot(file).header.record_count, 4);
  EXPECT_EQ(slot(file).header.deleted_count, 1);
}

// A file without live records gives a table of no rows that readers open.
TEST_F(DbfTest, ExportOfAFileWithoutLiveRecordsIsAnEmptyTable) {
  require_tools();
  if (HasFatalFailure()) return;
  std::vector<uint8_t> fields = field_table();
  file = rec_create_data_file(path("e.d").c_str(), kRecordLength, 10, fields.data(), session);
  ASSERT_EQ(file, 0);
  ASSERT_EQ(export_to("none.dbf"), 0);
  std::vector<uint8_t> b = encode(kRows[0]);
  ASSERT_EQ(rec_write_record(file, b.data(), kRecordLength, 'y', session), 0);
  ASSERT_EQ(rec_delete_by_number(file, 1, session), 0);
  ASSERT_EQ(export_to("dead.dbf"), 0);
  for (const char* name : {"none.dbf", "dead.dbf"}) {
    std::vector<uint8_t> t = file_bytes(path(name));
    ASSERT_EQ(t.size(), size_t(32 * 10 + 33)) << name;
    EXPECT_EQ(rec_get_u32(&t[4]), 0u) << name;
    EXPECT_TRUE(read_with_python(kDbfreadScript, path(name)).empty()) << name;
    EXPECT_TRUE(read_with_dbfdump(path(name)).empty()) << name;
  }
}

// Caller's field entries: D and L fields take their fixed lengths, types in lower case are
// accepted, names are upper-cased, and a field may take only part of the record.
TEST_F(DbfTest, ExportWithCallerEntriesReadsBack) {
  require_tools();
  if (HasFatalFailure()) return;
  file = rec_create_data_file(path("d.d").c_str(), 20, 0, nullptr, session);
  ASSERT_EQ(file, 0);
  struct {
    const char* date;
    char flag;
    int32_t amount;
    const char* code;
  } rows[] = {{"20240229", 'T', -42, "ab"}, {"19991231", 'F', 1234567, "xyz12"}};
  for (const auto& r : rows) {
    std::vector<uint8_t> b(20, 0);
    std::memcpy(&b[0], r.date, 8);
    b[8] = uint8_t(r.flag);
    rec_put_i32(&b[9], r.amount);
    std::memcpy(&b[13], r.code, std::strlen(r.code));
    ASSERT_EQ(rec_write_record(file, b.data(), 20, 'y', session), 0);
  }
  auto entry = [](const char* name, char dbf, int length, int decimals, int32_t offset,
                  char engine) {
    std::vector<uint8_t> e(REC_DBF_ENTRY_BYTES, 0);
    std::memcpy(&e[REC_DBF_ENTRY_NAME], name, std::strlen(name));
    e[REC_DBF_ENTRY_DBF_TYPE] = uint8_t(dbf);
    e[REC_DBF_ENTRY_LENGTH] = uint8_t(length);
    e[REC_DBF_ENTRY_DECIMALS] = uint8_t(decimals);
    rec_put_i32(&e[REC_DBF_ENTRY_OFFSET], offset);
    e[REC_DBF_ENTRY_ENGINE_TYPE] = uint8_t(engine);
    return e;
  };
  std::vector<uint8_t> entries;
  for (const auto& e : {entry("born", 'd', 3, 0, 0, 's'), entry("ok", 'L', 9, 0, 8, 'c'),
                        entry("amount", 'n', 12, 2, 9, 'l'), entry("code", 'C', 7, 0, 13, 's')})
    entries.insert(entries.end(), e.begin(), e.end());
  uint8_t buffer[20];
  ASSERT_EQ(rec_export_dbf(file, path("e.dbf").c_str(), entries.data(), 4, buffer, session), 0);

  rows_t got = read_with_python(kDbfreadScript, path("e.dbf"));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["BORN"], "datetime.date(2024, 2, 29)");
  EXPECT_EQ(got[0]["OK"], "True");
  EXPECT_EQ(got[0]["AMOUNT"], "-42");
  EXPECT_EQ(got[0]["CODE"], "'ab'");
  EXPECT_EQ(got[1]["BORN"], "datetime.date(1999, 12, 31)");
  EXPECT_EQ(got[1]["OK"], "False");
  EXPECT_EQ(got[1]["AMOUNT"], "1234567");
  EXPECT_EQ(got[1]["CODE"], "'xyz12'");
  rows_t dumped = read_with_dbfdump(path("e.dbf"), true);
  ASSERT_EQ(dumped.size(), 2u);
  EXPECT_EQ(dumped[1]["BORN"], "19991231");
  EXPECT_EQ(dumped[1]["OK"], "F");
  EXPECT_EQ(dumped[1]["AMOUNT"], "1234567");
  EXPECT_EQ(dumped[0]["CODE"], "ab");
}

// ---- Export refusals and failures ------------------------------------------------------------

TEST_F(DbfTest, ExportRefusalsLeaveNoTable) {
  make_table_file();
  auto entry = [](char dbf, int length, int32_t offset, char engine) {
    std::vector<uint8_t> e(REC_DBF_ENTRY_BYTES, 0);
    e[0] = 'F';
    e[REC_DBF_ENTRY_DBF_TYPE] = uint8_t(dbf);
    e[REC_DBF_ENTRY_LENGTH] = uint8_t(length);
    rec_put_i32(&e[REC_DBF_ENTRY_OFFSET], offset);
    e[REC_DBF_ENTRY_ENGINE_TYPE] = uint8_t(engine);
    return e;
  };
  std::vector<uint8_t> many(129 * REC_DBF_ENTRY_BYTES, 0);
  const struct {
    const char* what;
    std::vector<uint8_t> entries;
    int count;
    int expected;
  } cases[] = {
      {"negative field count", entry('N', 6, 0, 'H'), -1, REC_E_DBF_FIELD_COUNT},
      {"129 fields", many, 129, REC_E_DBF_FIELD_COUNT},
      {"dBASE type M", entry('M', 6, 0, 'H'), 1, REC_E_DBF_BAD_TYPE},
      {"engine type z", entry('N', 6, 0, 'z'), 1, REC_E_DBF_ENGINE_TYPE},
      {"field length 0", entry('C', 0, 0, 's'), 1, REC_E_DBF_FIELD_OUTSIDE},
      {"double past the record", entry('N', 16, 36, 'd'), 1, REC_E_DBF_FIELD_OUTSIDE},
      {"text past the record", entry('C', 11, 33, 's'), 1, REC_E_DBF_FIELD_OUTSIDE},
      {"negative offset", entry('N', 6, -2, 'H'), 1, REC_E_DBF_FIELD_OUTSIDE},
      {"65535 in 3 places", entry('N', 3, 0, 'H'), 1, REC_E_DBF_VALUE_TOO_LONG},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(export_to("bad.dbf", c.entries.data(), c.count), c.expected) << c.what;
    EXPECT_FALSE(path_exists(path("bad.dbf"))) << c.what;
  }

  write_file_bytes(path("old.dbf"), {1, 2, 3});
  EXPECT_EQ(export_to("old.dbf"), REC_E_DBF_TARGET_EXISTS);
  EXPECT_EQ(file_bytes(path("old.dbf")), (std::vector<uint8_t>{1, 2, 3}));

  int variable = create_variable("v.d");
  ASSERT_GE(variable, 0);
  uint8_t buffer[8];
  EXPECT_EQ(rec_export_dbf(variable, path("v.dbf").c_str(), nullptr, 0, buffer, session),
            REC_E_DBF_VARIABLE_LENGTH);
  EXPECT_FALSE(path_exists(path("v.dbf")));

  // A field table with a letter the export has no table type for.
  std::vector<uint8_t> fields(REC_FIELD_BYTES, 0);
  fields[REC_FIELD_TYPE] = 'x';
  rec_put_i32(&fields[REC_FIELD_WIDTH], 4);
  int odd = rec_create_data_file(path("x.d").c_str(), 4, 1, fields.data(), session);
  ASSERT_GE(odd, 0);
  EXPECT_EQ(rec_export_dbf(odd, path("x.dbf").c_str(), nullptr, 0, buffer, session),
            REC_E_DBF_ENGINE_TYPE);
  EXPECT_FALSE(path_exists(path("x.dbf")));

  // Not-a-number has no table spelling.
  std::vector<uint8_t> nan_row = encode(kRows[0]);
  const double nan = std::nan("");
  uint64_t bits;
  std::memcpy(&bits, &nan, 8);
  rec_put_u32(&nan_row[24], uint32_t(bits));
  rec_put_u32(&nan_row[28], uint32_t(bits >> 32));
  ASSERT_EQ(rec_write_record(file, nan_row.data(), kRecordLength, 'y', session), 0);
  EXPECT_EQ(export_to("nan.dbf"), REC_E_DBF_VALUE_TOO_LONG);
  EXPECT_FALSE(path_exists(path("nan.dbf")));
}

// Every write and the seek of the export fail in turn; each gives its code and no table stays.
TEST_F(DbfTest, ExportWriteFailuresGiveTheirCodesAndLeaveNoTable) {
  make_table_file();
  // A clean run counts the export's writes and seeks: 2 header pieces, 10 descriptors, the
  // terminator, per live row 1 flag and 10 values, and the row length at the end.
  const int64_t writes0 = rec_io_call_count(REC_IO_OP_WRITE);
  const int64_t seeks0 = rec_io_call_count(REC_IO_OP_SEEK);
  ASSERT_EQ(export_to("ok.dbf"), 0);
  const int writes = int(rec_io_call_count(REC_IO_OP_WRITE) - writes0);
  const int seeks = int(rec_io_call_count(REC_IO_OP_SEEK) - seeks0);
  ASSERT_EQ(writes, 2 + 10 + 1 + 3 * 11 + 1);

  const struct {
    const char* what;
    int kind;
    int nth;
    int expected;
  } cases[] = {
      {"create", REC_IO_OP_OPEN, 1, REC_E_DBF_CREATE},
      {"bytes 0-11", REC_IO_OP_WRITE, 1, REC_E_DBF_HEAD_WRITE},
      {"bytes 12-31", REC_IO_OP_WRITE, 2, REC_E_DBF_HEAD_REST_WRITE},
      {"first descriptor", REC_IO_OP_WRITE, 3, REC_E_DBF_DESCRIPTOR_WRITE},
      {"last descriptor", REC_IO_OP_WRITE, 12, REC_E_DBF_DESCRIPTOR_WRITE},
      {"terminator", REC_IO_OP_WRITE, 13, REC_E_DBF_TERMINATOR_WRITE},
      {"first flag", REC_IO_OP_WRITE, 14, REC_E_DBF_FLAG_WRITE},
      {"first value", REC_IO_OP_WRITE, 15, REC_E_DBF_VALUE_WRITE},
      {"second row's flag", REC_IO_OP_WRITE, 25, REC_E_DBF_FLAG_WRITE},
      {"row length", REC_IO_OP_WRITE, writes, REC_E_DBF_LENGTH_WRITE},
      {"seek to the row length", REC_IO_OP_SEEK, seeks, REC_E_DBF_LENGTH_SEEK},
      {"closing the table", REC_IO_OP_CLOSE, 1, REC_E_DBF_TARGET_CLOSE},
  };
  for (const auto& c : cases) {
    for (int mode : {REC_IO_FAULT_FAIL, REC_IO_FAULT_SHORT}) {
      if ((c.kind == REC_IO_OP_OPEN || c.kind == REC_IO_OP_CLOSE) && mode == REC_IO_FAULT_SHORT)
        continue;
      rec_io_fail_nth(c.kind, c.nth, mode);
      EXPECT_EQ(export_to("f.dbf"), c.expected) << c.what << " mode " << mode;
      rec_io_clear_faults();
      EXPECT_FALSE(path_exists(path("f.dbf"))) << c.what;
    }
  }
  // A record that cannot be read stops the export with the read's code.
  rec_io_fail_nth(REC_IO_OP_READ, 2, REC_IO_FAULT_SHORT);
  EXPECT_LT(export_to("r.dbf"), 0);
  EXPECT_FALSE(path_exists(path("r.dbf")));
}

TEST_F(DbfTest, ExportUnderLockingRecordsNoRegionAfterwards) {
  ASSERT_EQ(rec_set_locking('y', session), 0);
  make_table_file();
  ASSERT_EQ(export_to("l.dbf"), 0);
  EXPECT_EQ(table_rows(file_bytes(path("l.dbf"))).size(), 3u);
  EXPECT_EQ(rec_sessions[session].lock_table->entries[file][REC_LOCK_CLASS_DATA][0].offset, -1);
  rec_io_fail_nth(REC_IO_OP_WRITE, 5, REC_IO_FAULT_FAIL);
  EXPECT_EQ(export_to("m.dbf"), REC_E_DBF_DESCRIPTOR_WRITE);
  EXPECT_EQ(rec_sessions[session].lock_table->entries[file][REC_LOCK_CLASS_DATA][0].offset, -1);
}

// ---- Import of tables other programs wrote ---------------------------------------------------

TEST_F(DbfTest, ImportsShapelibTablesByteForByte) {
  require_tools();
  if (HasFatalFailure()) return;
  const std::string table = path("s.dbf");
  int status = 0;
  std::string out = run("/usr/bin/dbfcreate '" + table +
                            "' -s NAME 12 -n QTY 6 0 -n PRICE 10 3 2>&1 && /usr/bin/dbfadd '" +
                            table + "' 'apple pie' 12 3.5 2>&1 && /usr/bin/dbfadd '" + table +
                            "' pear -7 100.125 2>&1 && /usr/bin/dbfadd '" + table +
                            "' '' 0 -0.5 2>&1",
                        &status);
  ASSERT_EQ(status, 0) << out;
  const std::vector<uint8_t> bytes = file_bytes(table);
  const auto rows = table_rows(bytes);
  ASSERT_EQ(rows.size(), 3u);

  int32_t count = 0, length = 0;
  const int f = rec_import_dbf(path("s.d").c_str(), table.c_str(), &count, &length, session);
  ASSERT_EQ(f, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(length, 12 + 6 + 10);
  EXPECT_EQ(records_of(f), rows);
  EXPECT_EQ(rows[1], bytes_of("pear            -7   100.125"));
  EXPECT_EQ(file_bytes(table), bytes) << "the import changed the table";
  // The new file is a fixed-length data file without fields, left open, and survives a reopen.
  EXPECT_EQ(slot(f).header.field_table_size, 0);
  ASSERT_EQ(rec_close_file(f, session), 0);
  ASSERT_EQ(rec_open_data_file(path("s.d").c_str(), session), 0);
  EXPECT_EQ(records_of(0), rows);
}

TEST_F(DbfTest, ImportsPythonDbfTablesSkippingDeletedRows) {
  require_tools();
  if (HasFatalFailure()) return;
  const std::string table = path("p.dbf");
  const std::string script = R"(import sys, dbf
t = dbf.Table(sys.argv[1], 'name C(8); qty N(5,0); amt N(9,2); born D; ok L', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('abc', 42, -3.25, dbf.Date(2020, 1, 31), True))
t.append(('dropped', 1, 1, dbf.Date(2001, 2, 3), False))
t.append(('xyz zy', -1, 1234.5, dbf.Date(1999, 12, 1), False))
dbf.delete(t[1])
t.close()
)";
  FILE* s = std::fopen((table + ".py").c_str(), "w");
  ASSERT_NE(s, nullptr);
  std::fputs(script.c_str(), s);
  std::fclose(s);
  int status = 0;
  std::string out = run(std::string(kPython) + " '" + table + ".py' '" + table + "' 2>&1",
                        &status);
  ASSERT_EQ(status, 0) << out;
  const std::vector<uint8_t> bytes = file_bytes(table);
  ASSERT_EQ(rec_get_u32(&bytes[4]), 3u);
  const auto rows = table_rows(bytes);
  ASSERT_EQ(rows.size(), 2u) << "python3-dbf did not mark the row deleted";

  int32_t count = 0, length = 0;
  const int f = rec_import_dbf(path("p.d").c_str(), table.c_str(), &count, &length, session);
  ASSERT_EQ(f, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(length, 8 + 5 + 9 + 8 + 1);
  EXPECT_EQ(records_of(f), rows);
  EXPECT_EQ(rows[0], bytes_of("abc        42    -3.2520200131T"));
}

// A plain export imports back to its rows; a scrambled one is unreadable to other programs and
// imports back to the same rows when the new file's number is scrambled too.
TEST_F(DbfTest, ExportImportRoundTripPlainAndScrambled) {
  make_table_file();
  ASSERT_EQ(export_to("plain.dbf"), 0);
  const auto plain_rows = table_rows(file_bytes(path("plain.dbf")));
  ASSERT_EQ(plain_rows.size(), 3u);
  int32_t count = 0, length = 0;
  int f = rec_import_dbf(path("plain.d").c_str(), path("plain.dbf").c_str(), &count, &length,
                         session);
  ASSERT_EQ(f, 1);
  EXPECT_EQ(records_of(f), plain_rows);
  ASSERT_EQ(rec_close_file(f, session), 0);

  make_table_file("scr.d", 1, 1);
  ASSERT_EQ(export_to("scr.dbf"), 0);
  const std::vector<uint8_t> scrambled = file_bytes(path("scr.dbf"));
  ASSERT_EQ(scrambled.size(), file_bytes(path("plain.dbf")).size());
  EXPECT_NE(scrambled[0], 3);
  EXPECT_NE(table_rows(scrambled), plain_rows);

  // Without the flag of the new file's number the table does not describe its file.
  EXPECT_LT(rec_import_dbf(path("a.d").c_str(), path("scr.dbf").c_str(), &count, &length,
                           session),
            0);
  EXPECT_FALSE(path_exists(path("a.d")));

  rec_set_scrambling(2, 1);
  f = rec_import_dbf(path("back.d").c_str(), path("scr.dbf").c_str(), &count, &length,
                     session);
  ASSERT_EQ(f, 2);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(records_of(f), plain_rows);
  // The new file's records are stored scrambled under its number.
  ASSERT_EQ(rec_close_file(f, session), 0);
  ASSERT_EQ(rec_open_data_file(path("back.d").c_str(), session), 2);
  std::vector<uint8_t> raw(plain_rows[0].size());
  int deleted = 0;
  const int plain_read = rec_read_first_n(2, raw.data(), int32_t(raw.size()), &deleted, session);
  EXPECT_TRUE(plain_read != 0 || raw != plain_rows[0]) << "the records were stored plain";
  rec_set_scrambling(2, 1);
  EXPECT_EQ(records_of(2), plain_rows);
}

// ---- Import refusals and failures ------------------------------------------------------------

// A small valid table: two fields (C 3, N 4), two rows, with the end-of-file byte.
std::vector<uint8_t> small_table() {
  std::vector<uint8_t> t(32 + 64 + 1, 0);
  t[0] = 3;
  rec_put_u32(&t[4], 2);
  rec_put_u16(&t[8], 97);
  rec_put_u16(&t[10], 8);
  std::memcpy(&t[32], "A", 1);
  t[32 + 11] = 'C';
  t[32 + 16] = 3;
  std::memcpy(&t[64], "B", 1);
  t[64 + 11] = 'N';
  t[64 + 16] = 4;
  t[96] = 0x0D;
  for (const char* row : {" abc  12", " de   -3"}) t.insert(t.end(), row, row + 8);
  t.push_back(0x1A);
  return t;
}

TEST_F(DbfTest, DamagedTablesAreRefusedWithoutADataFile) {
  int32_t count = 0, length = 0;
  {
    write_file_bytes(path("good.dbf"), small_table());
    const int f = rec_import_dbf(path("good.d").c_str(), path("good.dbf").c_str(), &count,
                                 &length, session);
    ASSERT_EQ(f, 0);
    EXPECT_EQ(records_of(f), (std::vector<std::vector<uint8_t>>{bytes_of("abc  12"),
                                                               bytes_of("de   -3")}));
    ASSERT_EQ(rec_close_file(f, session), 0);
  }
  auto with = [](void (*change)(std::vector<uint8_t>&)) {
    std::vector<uint8_t> t = small_table();
    change(t);
    return t;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> table;
    int expected;
  } cases[] = {
      {"shorter than 12 bytes", {3, 0, 0, 0, 2}, REC_E_DBF_HEAD_READ},
      // A count promising more rows than the file holds is a short table.
      {"one row more than the file holds",
       with([](std::vector<uint8_t>& t) { rec_put_u32(&t[4], 3); }), REC_E_DBF_ROW_READ},
      {"a huge row count",
       with([](std::vector<uint8_t>& t) { rec_put_u32(&t[4], 0xFFFFFFFFu); }),
       REC_E_DBF_ROW_READ},
      {"file cut by two bytes", with([](std::vector<uint8_t>& t) { t.resize(t.size() - 2); }),
       REC_E_DBF_ROW_READ},
      {"one row fewer than the file holds",
       with([](std::vector<uint8_t>& t) { rec_put_u32(&t[4], 1); }),
       REC_E_DBF_SIZE_MISMATCH},
      {"header length 32",
       with([](std::vector<uint8_t>& t) { rec_put_u16(&t[8], 32); }),
       REC_E_DBF_BAD_HEADER},
      {"header length off by 16",
       with([](std::vector<uint8_t>& t) { rec_put_u16(&t[8], 81); }),
       REC_E_DBF_SIZE_MISMATCH},
      {"record length 1 (empty records)",
       [] {
         std::vector<uint8_t> t(33, 0);
         t[0] = 3;
         rec_put_u32(&t[4], 2);
         rec_put_u16(&t[8], 33);
         rec_put_u16(&t[10], 1);
         t[32] = 0x0D;
         t.push_back(' ');
         t.push_back(' ');
         return t;
       }(),
       REC_E_DBF_BAD_HEADER},
      {"record length 0",
       with([](std::vector<uint8_t>& t) {
         rec_put_u16(&t[10], 0);
         rec_put_u32(&t[4], 0);
         t.resize(97);
       }),
       REC_E_DBF_BAD_HEADER},
      {"no terminator", with([](std::vector<uint8_t>& t) { t[96] = 'X'; }),
       REC_E_DBF_BAD_HEADER},
      {"field lengths not the record length", with([](std::vector<uint8_t>& t) { t[64 + 16] = 5; }),
       REC_E_DBF_BAD_HEADER},
      {"descriptor past the header",
       with([](std::vector<uint8_t>& t) {
         // The header length ends inside the second descriptor; rows keep the file's size.
         rec_put_u16(&t[8], 81);
         rec_put_u32(&t[4], 4);
         t.resize(81 + 4 * 8);
       }),
       REC_E_DBF_BAD_HEADER},
  };
  for (const auto& c : cases) {
    write_file_bytes(path("bad.dbf"), c.table);
    EXPECT_EQ(rec_import_dbf(path("bad.d").c_str(), path("bad.dbf").c_str(), &count, &length,
                             session),
              c.expected)
        << c.what;
    EXPECT_FALSE(path_exists(path("bad.d"))) << c.what;
    EXPECT_EQ(rec_find_free_slot(session), 0) << c.what;
  }
  EXPECT_EQ(rec_import_dbf(path("m.d").c_str(), path("missing.dbf").c_str(), &count, &length,
                           session),
            REC_E_DBF_OPEN);
  EXPECT_FALSE(path_exists(path("m.d")));
  // An existing data file is not overwritten.
  write_file_bytes(path("x.d"), {9, 9});
  EXPECT_EQ(rec_import_dbf(path("x.d").c_str(), path("good.dbf").c_str(), &count, &length,
                           session),
            REC_E_DATA_FILE_EXISTS);
  EXPECT_EQ(file_bytes(path("x.d")), (std::vector<uint8_t>{9, 9}));
}

// Failures after the data file was made: each gives its code and deletes the new file.
TEST_F(DbfTest, ImportFailuresDeleteTheNewDataFile) {
  write_file_bytes(path("t.dbf"), small_table());
  int32_t count = 0, length = 0;
  // Reads: the first 12 bytes, the rest of the header, then one per row.
  const struct {
    const char* what;
    int kind;
    int nth;
    int mode;
    int expected;
  } cases[] = {
      {"first 12 bytes", REC_IO_OP_READ, 1, REC_IO_FAULT_SHORT, REC_E_DBF_HEAD_READ},
      {"descriptors", REC_IO_OP_READ, 2, REC_IO_FAULT_SHORT, REC_E_DBF_DESCRIPTOR_READ},
      {"second row", REC_IO_OP_READ, 4, REC_IO_FAULT_SHORT, REC_E_DBF_ROW_READ},
      {"closing the table", REC_IO_OP_CLOSE, 1, REC_IO_FAULT_FAIL, REC_E_DBF_CLOSE},
      {"opening the table", REC_IO_OP_OPEN, 1, REC_IO_FAULT_FAIL, REC_E_DBF_OPEN},
      {"creating the data file", REC_IO_OP_OPEN, 2, REC_IO_FAULT_FAIL, REC_E_CREATE_FAILED},
  };
  for (const auto& c : cases) {
    rec_io_fail_nth(c.kind, c.nth, c.mode);
    EXPECT_EQ(rec_import_dbf(path("n.d").c_str(), path("t.dbf").c_str(), &count, &length,
                             session),
              c.expected)
        << c.what;
    rec_io_clear_faults();
    EXPECT_FALSE(path_exists(path("n.d"))) << c.what;
    EXPECT_EQ(rec_find_free_slot(session), 0) << c.what;
  }
  // The seek to the rows comes after the two header reads' seeks and those of the create.
  const int64_t seeks0 = rec_io_call_count(REC_IO_OP_SEEK);
  const int probe = rec_create_data_file(path("probe.d").c_str(), 7, 0, nullptr, session);
  ASSERT_EQ(probe, 0);
  const int create_seeks = int(rec_io_call_count(REC_IO_OP_SEEK) - seeks0);
  ASSERT_EQ(rec_close_file(probe, session), 0);
  rec_io_fail_nth(REC_IO_OP_SEEK, 2 + create_seeks + 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_import_dbf(path("n.d").c_str(), path("t.dbf").c_str(), &count, &length,
                           session),
            REC_E_DBF_ROWS_SEEK);
  rec_io_clear_faults();
  EXPECT_FALSE(path_exists(path("n.d")));
  EXPECT_EQ(rec_find_free_slot(session), 0);
  bool seen_write_code = false;
  // A failing record write is returned as the write's code: after the prefix and the header
  // of the create, each of the two rows is one write.
  for (int n = 3; n <= 4; ++n) {
    rec_io_fail_nth(REC_IO_OP_WRITE, n, REC_IO_FAULT_FAIL);
    const int rc = rec_import_dbf(path("n.d").c_str(), path("t.dbf").c_str(), &count, &length,
                                  session);
    rec_io_clear_faults();
    EXPECT_LT(rc, 0) << "write " << n;
    seen_write_code = seen_write_code || rc == REC_E_WRITE_REST;
    EXPECT_FALSE(path_exists(path("n.d"))) << "write " << n;
  }
  EXPECT_TRUE(seen_write_code);
}

TEST_F(DbfTest, ImportUnderLockingReleasesItsWholeFileLock) {
  ASSERT_EQ(rec_set_locking('y', session), 0);
  write_file_bytes(path("t.dbf"), small_table());
  int32_t count = 0, length = 0;
  const int f = rec_import_dbf(path("n.d").c_str(), path("t.dbf").c_str(), &count, &length,
                               session);
  ASSERT_EQ(f, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(rec_sessions[session].lock_table->entries[f][REC_LOCK_CLASS_DATA][0].offset, -1);
  EXPECT_EQ(records_of(f).size(), 2u);
}

}  // namespace
