// Record transfer and reading in physical order: the current record, the end of the file,
// deleted records, the write length limits, and records that do not fit their file or the
// caller's buffer.
#include "engine/data/rec_record_io.h"
#include "engine_fixture.h"
#include "objdb/rec_record_ops.h"

namespace {

// The longest record body a write accepts.
constexpr int32_t kLongestBody = 65000;

struct RecordTest : EngineTest {
  // A variable-length file with records of lengths 5, 300 and 2, closed.
  void make_three(const char* name) {
    int f = create_variable(name);
    ASSERT_EQ(f, 0);
    ASSERT_EQ(append(f, pattern_body(5, 1)), 0);
    ASSERT_EQ(append(f, pattern_body(300, 2)), 0);
    ASSERT_EQ(append(f, pattern_body(2, 3)), 0);
    ASSERT_EQ(rec_close_file(f, session), 0);
  }
};

TEST_F(RecordTest, PhysicalOrderWalksAllRecordsThenStopsAtTheLast) {
  make_three("three");
  int f = rec_open_data_file(path("three").c_str(), session);
  ASSERT_EQ(f, 0);
  std::vector<uint8_t> buffer(300);
  int deleted = -1;
  ASSERT_EQ(rec_read_first_n(f, buffer.data(), 300, &deleted, session), 0);
  EXPECT_EQ(deleted, 0);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 5, pattern_body(5, 1).begin()));
  ASSERT_EQ(rec_read_next_n(f, buffer.data(), 300, &deleted, session), 0);
  EXPECT_EQ(buffer, pattern_body(300, 2));
  EXPECT_EQ(slot(f).current_number, 2);
  EXPECT_EQ(slot(f).current_address, 24 + 8);
  ASSERT_EQ(rec_read_next_n(f, buffer.data(), 300, &deleted, session), 0);
  EXPECT_EQ(slot(f).current_number, 3);
  EXPECT_EQ(rec_read_next_n(f, buffer.data(), 300, &deleted, session), REC_E_NO_NEXT_RECORD);
  EXPECT_EQ(rec_read_next(f, buffer.data(), &deleted, session), REC_E_NO_NEXT_RECORD);
  EXPECT_EQ(slot(f).current_number, 3);
}

TEST_F(RecordTest, OpenMakesRecord1CurrentCreateLeavesNone) {
  make_three("three");
  std::vector<uint8_t> buffer(300);
  int deleted = -1;
  int f = rec_open_data_file(path("three").c_str(), session);
  ASSERT_EQ(f, 0);
  ASSERT_EQ(rec_read_next(f, buffer.data(), &deleted, session), 0);
  EXPECT_EQ(buffer, pattern_body(300, 2));
  int g = create_variable("new");
  ASSERT_EQ(g, 1);
  EXPECT_EQ(rec_read_next(g, buffer.data(), &deleted, session), REC_E_NO_CURRENT_RECORD);
  EXPECT_EQ(rec_read_first(g, buffer.data(), &deleted, session), REC_E_NO_RECORDS);
}

TEST_F(RecordTest, DeletedRecordsAreReadWithTheirMark) {
  make_three("three");
  std::vector<uint8_t> bytes = file_bytes(path("three"));
  bytes[24] = 'd';
  write_file_bytes(path("three"), bytes);
  int f = rec_open_data_file(path("three").c_str(), session);
  ASSERT_EQ(f, 0);
  std::vector<uint8_t> buffer(300);
  int deleted = -1;
  ASSERT_EQ(rec_read_first(f, buffer.data(), &deleted, session), 0);
  EXPECT_EQ(deleted, 1);
  ASSERT_EQ(rec_read_next(f, buffer.data(), &deleted, session), 0);
  EXPECT_EQ(deleted, 0);
}

TEST_F(RecordTest, WriteLengthMustBe1To65000) {
  int f = create_variable("w");
  ASSERT_EQ(f, 0);
  std::vector<uint8_t> body(kLongestBody + 1, 7);
  EXPECT_EQ(rec_write_record_at(f, body.data(), 0, 24, session), REC_E_WRITE_LENGTH);
  EXPECT_EQ(rec_write_record_at(f, body.data(), kLongestBody + 1, 24, session), REC_E_WRITE_LENGTH);
  EXPECT_EQ(rec_write_record_at(f, body.data(), -5, 24, session), REC_E_WRITE_LENGTH);
  EXPECT_EQ(file_bytes(path("w")).size(), 24u);
  EXPECT_EQ(rec_write_record_at(f, body.data(), kLongestBody, 24, session), 0);
  EXPECT_EQ(file_bytes(path("w")).size(), 24u + 3 + kLongestBody);
  // Not before the record area: the header and field table are not records.
  EXPECT_EQ(rec_write_record_at(f, body.data(), 5, 4, session), REC_E_BAD_RECORD_ADDRESS);
}

TEST_F(RecordTest, RecordPositionOfFixedLengthRecords) {
  std::vector<uint8_t> fields(2 * REC_FIELD_BYTES, 's');
  int f = rec_create_data_file(path("fx").c_str(), 10, 2, fields.data(), session);
  ASSERT_EQ(f, 0);
  int32_t address = 0;
  ASSERT_EQ(rec_record_position(f, 1, &address, session), 0);
  EXPECT_EQ(address, 24 + 76);
  ASSERT_EQ(rec_record_position(f, 4, &address, session), 0);
  EXPECT_EQ(address, 24 + 76 + 13 * 3);
  EXPECT_EQ(rec_record_position(f, 0, &address, session), REC_E_BAD_RECORD_ADDRESS);
  EXPECT_EQ(rec_record_position(f, INT32_MAX, &address, session), REC_E_BAD_RECORD_ADDRESS);
  int v = create_variable("v");
  ASSERT_EQ(rec_record_position(v, 1, &address, session), 0);
  EXPECT_EQ(address, 24);
  EXPECT_EQ(rec_record_position(v, 2, &address, session), REC_E_BAD_RECORD_ADDRESS);
}

// A record longer than the buffer is refused from its header, before the body is read.
TEST_F(RecordTest, BodyLongerThanTheBufferIsRefusedBeforeReading) {
  make_three("three");
  int f = rec_open_data_file(path("three").c_str(), session);
  ASSERT_EQ(f, 0);
  std::vector<uint8_t> buffer(299, 0xEE);
  int deleted = -1;
  ASSERT_EQ(rec_read_first_n(f, buffer.data(), 5, &deleted, session), 0);
  int64_t reads = rec_io_call_count(REC_IO_OP_READ);
  EXPECT_EQ(rec_read_next_n(f, buffer.data(), 299, &deleted, session), REC_E_RECORD_TOO_LONG);
  // The first read kept the file's bytes and the current record's length: the next record's
  // header comes from them without a transfer, and nothing of the body reaches the buffer.
  EXPECT_EQ(rec_io_call_count(REC_IO_OP_READ) - reads, 0);
  EXPECT_EQ(buffer[5], 0xEE);
  EXPECT_EQ(slot(f).current_number, 1);  // a failed read keeps the current record
  int32_t address = 24 + 8;
  EXPECT_EQ(rec_read_record_at_n(f, buffer.data(), 299, &address, &deleted, session),
            REC_E_RECORD_TOO_LONG);
}

// Damaged record areas: each read fails with a code, and nothing is read past the buffer.
TEST_F(RecordTest, DamagedRecordsGiveCodes) {
  make_three("three");
  const std::vector<uint8_t> good = file_bytes(path("three"));
  struct Case {
    const char* what;
    size_t cut;       // keep this many bytes of the file (0: all)
    size_t at;        // change this byte...
    uint8_t value;    // ...to this (at 0: no change)
    int expected_second;  // result of reading record 2 after record 1
  };
  const Case cases[] = {
      {"body of record 2 cut", 24 + 8 + 3 + 100, 0, 0, REC_E_READ_REST},
      {"header of record 2 cut", 24 + 8 + 2, 0, 0, REC_E_RECORD_HEADER_READ},
      {"record 1 claims 65285 bytes", 0, 26, 0xFF, REC_E_RECORD_TOO_LONG},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    if (c.cut) bytes.resize(c.cut);
    if (c.at) bytes[c.at] = c.value;
    if (c.cut) {
      // A cut file whose header still fits its size (end_offset at the cut, two records), so
      // the open accepts it and the damage shows when record 2 is read.
      rec_header_image h;
      rec_decode_header(&bytes[4], &h);
      h.end_offset = static_cast<int32_t>(c.cut);
      h.record_count = 2;
      rec_encode_header(&h, &bytes[4]);
    }
    write_file_bytes(path("d"), bytes);
    int f = rec_open_data_file(path("d").c_str(), session);
    ASSERT_GE(f, 0) << c.what;
    std::vector<uint8_t> buffer(300);
    int deleted = -1;
    int first = rec_read_first_n(f, buffer.data(), 300, &deleted, session);
    int second = first;
    if (first == 0) second = rec_read_next_n(f, buffer.data(), 300, &deleted, session);
    EXPECT_EQ(second, c.expected_second) << c.what;
    ASSERT_EQ(rec_close_file(f, session), 0);
  }
}

TEST_F(RecordTest, FixedLengthRecordWithAnotherLengthIsRefused) {
  int f = rec_create_data_file(path("fx").c_str(), 4, 0, nullptr, session);
  ASSERT_EQ(f, 0);
  ASSERT_EQ(append(f, {1, 2, 3, 4}), 0);
  ASSERT_EQ(rec_close_file(f, session), 0);
  std::vector<uint8_t> bytes = file_bytes(path("fx"));
  bytes[25] = 3;  // the record header says 3 bytes
  write_file_bytes(path("fx"), bytes);
  f = rec_open_data_file(path("fx").c_str(), session);
  ASSERT_EQ(f, 0);
  uint8_t buffer[4];
  int deleted = -1;
  EXPECT_EQ(rec_read_first(f, buffer, &deleted, session), REC_E_RECORD_LENGTH_MISMATCH);
}

}  // namespace

// ---- Reading in physical order from the bytes kept of the file -----------------------------

namespace {

// A scrambled variable-length file whose records cross the kept window's 64 KiB in every way:
// small ones, one of 40000 bytes, one of the largest length; the bodies it was given.
struct KeptBytesTest : EngineTest {
  int f = -1;
  std::vector<std::vector<uint8_t>> bodies;

  void SetUp() override {
    EngineTest::SetUp();
    f = create_variable("kept");
    ASSERT_EQ(f, 0);
    rec_set_scrambling(f, 1);
    const size_t lengths[] = {5, 300, 40000, 17, kLongestBody, 2, 1000, 9};
    for (int round = 0; round < 3; ++round) {
      for (size_t length : lengths) {
        bodies.push_back(pattern_body(length, uint8_t(bodies.size())));
        ASSERT_EQ(append(f, bodies.back()), 0);
      }
    }
  }

  // Walks the file from its first record: the bodies read (as long as the bodies given) and
  // their deletion marks.
  std::vector<std::pair<std::vector<uint8_t>, int>> walk() {
    std::vector<std::pair<std::vector<uint8_t>, int>> seen;
    std::vector<uint8_t> buffer(kLongestBody);
    int deleted = 0;
    for (int rc = rec_read_first_n(f, buffer.data(), kLongestBody, &deleted, session);
         rc == 0 && seen.size() < bodies.size();
         rc = rec_read_next_n(f, buffer.data(), kLongestBody, &deleted, session)) {
      const size_t length = bodies[seen.size()].size();
      seen.emplace_back(std::vector<uint8_t>(buffer.begin(), buffer.begin() + length), deleted);
    }
    EXPECT_EQ(rec_read_next_n(f, buffer.data(), kLongestBody, &deleted, session),
              REC_E_NO_NEXT_RECORD);
    return seen;
  }
};

TEST_F(KeptBytesTest, EveryRecordReadsAsWrittenAcrossTheWindows) {
  const auto seen = walk();
  ASSERT_EQ(seen.size(), bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(seen[i].first, bodies[i]) << i;
  // One transfer per 64 KiB of the file (each of its 24 records read once).
  const int64_t reads = rec_io_call_count(REC_IO_OP_READ);
  walk();
  EXPECT_LT(rec_io_call_count(REC_IO_OP_READ) - reads, 10);
}

// A change written between two reads of a walk is seen by the next read: a rewrite in place, a
// deletion mark, an append; and with locking on every read goes to the file.
TEST_F(KeptBytesTest, AWalkSeesWhatWasWrittenSinceTheLastRead) {
  std::vector<uint8_t> buffer(kLongestBody), old(kLongestBody);
  int deleted = 0;
  ASSERT_EQ(rec_read_first_n(f, buffer.data(), kLongestBody, &deleted, session), 0);
  // Record 2 rewritten in place (the header stays as it was), then read next.
  std::vector<uint8_t> changed = pattern_body(300, 200);
  ASSERT_EQ(rec_rewrite_by_number(f, 2, changed.data(), 300, old.data(), 0, session), 0);
  ASSERT_EQ(rec_read_by_number_n(f, 1, buffer.data(), kLongestBody, &deleted, session), 0);
  ASSERT_EQ(rec_read_next_n(f, buffer.data(), kLongestBody, &deleted, session), 0);
  EXPECT_TRUE(std::equal(changed.begin(), changed.end(), buffer.begin()));
  // Record 4 deleted while record 3 is current, then read next.
  ASSERT_EQ(rec_read_next_n(f, buffer.data(), kLongestBody, &deleted, session), 0);
  ASSERT_EQ(rec_delete_by_number(f, 4, session), 0);
  ASSERT_EQ(rec_read_by_number_n(f, 3, buffer.data(), kLongestBody, &deleted, session), 0);
  ASSERT_EQ(rec_read_next_n(f, buffer.data(), kLongestBody, &deleted, session), 0);
  EXPECT_EQ(deleted, 1);
  ASSERT_EQ(append(f, pattern_body(33, 201)), 0);
  bodies[1] = changed;
  bodies.push_back(pattern_body(33, 201));
  auto seen = walk();
  ASSERT_EQ(seen.size(), bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) {
    EXPECT_EQ(seen[i].first, bodies[i]) << i;
    EXPECT_EQ(seen[i].second, i == 3 ? 1 : 0) << i;
  }
  // With locking on nothing is kept: every record of a walk is a transfer of its own.
  ASSERT_EQ(rec_close_file(f, session), 0);
  ASSERT_EQ(rec_set_locking('y', session), 0);
  f = rec_open_data_file(path("kept").c_str(), session);
  ASSERT_EQ(f, 0);
  rec_set_scrambling(f, 1);
  const int64_t reads = rec_io_call_count(REC_IO_OP_READ);
  seen = walk();
  ASSERT_EQ(seen.size(), bodies.size());
  EXPECT_GE(rec_io_call_count(REC_IO_OP_READ) - reads, int64_t(bodies.size()));
}

// A file cut inside its record area (shorter than its header says) reads its whole records in
// order and then fails on the cut one, as reading each record alone does.
TEST_F(KeptBytesTest, AFileCutShortReadsItsWholeRecordsThenFails) {
  // Cut by another program while the file is open, inside record 4.
  const int64_t cut = 24 + (3 + 5) + (3 + 300) + (3 + 40000) + 10;
  ASSERT_EQ(::truncate(path("kept").c_str(), cut), 0);
  std::vector<uint8_t> buffer(kLongestBody);
  int deleted = 0;
  ASSERT_EQ(rec_read_first_n(f, buffer.data(), kLongestBody, &deleted, session), 0);
  ASSERT_EQ(rec_read_next_n(f, buffer.data(), kLongestBody, &deleted, session), 0);
  ASSERT_EQ(rec_read_next_n(f, buffer.data(), kLongestBody, &deleted, session), 0);
  EXPECT_TRUE(std::equal(bodies[2].begin(), bodies[2].end(), buffer.begin()));
  EXPECT_EQ(rec_read_next_n(f, buffer.data(), kLongestBody, &deleted, session), REC_E_READ_REST);
  EXPECT_EQ(slot(f).current_number, 3);
}

}  // namespace

// ---- Short records read in order: a window's bodies unscrambled in one pass ---------------

namespace {

// Many records to a window: every body length from 1 to past several 8-byte blocks, and three
// around the longest scrambling unit (32500 bytes), written scrambled or not.
struct ShortRecordsTest : EngineTest {
  int f = -1;
  std::vector<std::vector<uint8_t>> bodies;

  void fill(bool scrambled) {
    f = create_variable("short");
    ASSERT_EQ(f, 0);
    rec_set_scrambling(f, scrambled ? 1 : 0);
    for (int i = 0; i < 3000; ++i) {
      size_t length = 1 + static_cast<size_t>(i * 37 % 83);
      if (i % 1000 == 500) length = 32499 + static_cast<size_t>(i / 1000);  // 32499 to 32501
      bodies.push_back(pattern_body(length, uint8_t(i)));
      ASSERT_EQ(append(f, bodies.back()), 0);
    }
  }

  // Reads the next record in order (the first with first) and checks it against body i and
  // the deletion mark expected.
  void expect_next(bool first, size_t i, int expected_deleted) {
    std::vector<uint8_t> buffer(kLongestBody, 0xEE);
    int deleted = -1;
    const int rc = first ? rec_read_first_n(f, buffer.data(), kLongestBody, &deleted, session)
                         : rec_read_next_n(f, buffer.data(), kLongestBody, &deleted, session);
    ASSERT_EQ(rc, 0) << i;
    EXPECT_TRUE(std::equal(bodies[i].begin(), bodies[i].end(), buffer.begin())) << i;
    EXPECT_EQ(deleted, expected_deleted) << i;
  }
};

TEST_F(ShortRecordsTest, EveryBodyReadsAsWrittenAndChangesBetweenReadsAreSeen) {
  for (bool scrambled : {true, false}) {
    SCOPED_TRACE(scrambled ? "scrambled" : "not scrambled");
    bodies.clear();
    fill(scrambled);
    // Changes made after a walk read from a window are seen by the next walk over that window.
    std::vector<uint8_t> old(kLongestBody);
    for (size_t i = 0; i < 3; ++i) expect_next(i == 0, i, 0);
    bodies[5] = pattern_body(bodies[5].size(), 0xA5);
    ASSERT_EQ(rec_rewrite_by_number(f, 6, bodies[5].data(), static_cast<int32_t>(bodies[5].size()),
                                    old.data(), 0, session),
              0);
    ASSERT_EQ(rec_delete_by_number(f, 8, session), 0);
    for (size_t i = 0; i < 10; ++i) expect_next(i == 0, i, i == 7 ? 1 : 0);
    ASSERT_EQ(rec_recall_by_number(f, 8, session), 0);
    for (size_t i = 0; i < bodies.size(); ++i) expect_next(i == 0, i, 0);
    // A walk changes records ahead of it in the window it reads from: a deletion mark and a
    // body rewritten in place; both are seen when the walk gets there.
    for (size_t i = 0; i < bodies.size(); ++i) {
      if (i == 100) {
        ASSERT_EQ(rec_delete_by_number(f, 103, session), 0);
        bodies[104] = pattern_body(bodies[104].size(), 0x5A);
        ASSERT_EQ(rec_rewrite_by_number(f, 105, bodies[104].data(),
                                        static_cast<int32_t>(bodies[104].size()), old.data(), 0,
                                        session),
                  0);
        int deleted = 0;  // record 100, read last, is current again
        ASSERT_EQ(rec_read_by_number_n(f, 100, old.data(), kLongestBody, &deleted, session), 0);
      }
      expect_next(i == 0, i, i == 102 ? 1 : 0);
    }
    ASSERT_EQ(rec_close_file(f, session), 0);
    std::remove(path("short").c_str());
  }
}

}  // namespace

// ---- Records at the edge of the kept window ------------------------------------------------

namespace {

// One layout of a variable-length file around the end of the first 64 KiB window: short
// records up to a record whose header starts edge bytes before the window's end, that record
// (boundary_body bytes long, deleted where asked), and short records after it. A damaged case
// gives the second record after the boundary a length that runs past the end of the file.
struct EdgeCase {
  const char* name;
  int32_t edge;           // bytes of the window before the boundary record's header
  int32_t boundary_body;  // its body length
  int32_t capacity;       // the caller's buffer for every read
  bool boundary_deleted;
  bool damaged_after;
};

const EdgeCase kEdgeCases[] = {
    {"header starts at the window's end", 0, 50, kLongestBody, false, false},
    {"header split 1 + 2", 1, 50, kLongestBody, true, false},
    {"header split 2 + 1", 2, 50, kLongestBody, false, false},
    {"header whole, body outside", 3, 50, kLongestBody, false, false},
    {"one body byte inside", 4, 50, kLongestBody, true, false},
    {"record ends at the window's end", 53, 50, kLongestBody, false, false},
    {"record ends one byte past", 52, 50, kLongestBody, false, false},
    {"two-unit body across the end", 20, 40000, kLongestBody, false, false},
    {"too long for the buffer, inside", 1000, 300, 299, false, false},
    {"too long for the buffer, across", 2, 300, 299, false, false},
    {"buffer exactly the body, across", 2, 300, 300, false, false},
    {"damaged length after, inside", 1000, 50, kLongestBody, false, true},
    {"damaged length after, across", 10, 50, kLongestBody, false, true},
};

struct WindowEdgeTest : EngineTest {
  int f = -1;
  std::vector<int32_t> addresses;

  // Writes the layout; the boundary record is record boundary + 1.
  void build(const EdgeCase& c, bool scrambled, size_t* boundary) {
    f = create_variable("edge");
    ASSERT_EQ(f, 0);
    rec_set_scrambling(f, scrambled ? 1 : 0);
    const int32_t start = slot(f).header.end_offset;
    const int32_t edge_at = start + REC_READ_WINDOW_BYTES - c.edge;
    auto put = [&](int32_t length) {
      addresses.push_back(slot(f).header.end_offset);
      ASSERT_EQ(append(f, pattern_body(size_t(length), uint8_t(addresses.size()))), 0);
    };
    while (edge_at - slot(f).header.end_offset > 2 * 64) put(61);
    put(edge_at - slot(f).header.end_offset - REC_RECORD_HEADER_BYTES);
    ASSERT_EQ(slot(f).header.end_offset, edge_at);
    *boundary = addresses.size();
    put(c.boundary_body);
    for (int i = 0; i < 30; ++i) put(17 + i);
    if (c.boundary_deleted) {
      ASSERT_EQ(rec_delete_by_number(f, int32_t(*boundary) + 1, session), 0);
    }
    if (c.damaged_after) {
      // A stored header whose length reaches past the end of the file.
      uint8_t header[REC_RECORD_HEADER_BYTES] = {REC_MARK_LIVE, 0, 0};
      rec_put_u16(header + REC_RECORD_LENGTH, 65000);
      if (scrambled) rec_scramble(header, REC_RECORD_HEADER_BYTES);
      const int fd = ::open(path("edge").c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::pwrite(fd, header, sizeof header, addresses[*boundary + 2]),
                ssize_t(sizeof header));
      ::close(fd);
    }
  }
};

// A walk in physical order gives, record by record, what reading that record alone at its
// address gives: the same code, the same bytes in the buffer and none past the body, the same
// deletion mark; a refused record ends the walk with its code and leaves the record before it
// current.
TEST_F(WindowEdgeTest, AWalkReadsEveryRecordAsReadingItAloneDoes) {
  for (const EdgeCase& c : kEdgeCases) {
    for (bool scrambled : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (scrambled ? ", scrambled" : ", not scrambled"));
      addresses.clear();
      size_t boundary = 0;
      build(c, scrambled, &boundary);
      if (HasFatalFailure()) return;
      size_t read = 0;
      int walk_rc = 0;
      for (; read < addresses.size(); ++read) {
        std::vector<uint8_t> walked(kLongestBody + 8, 0xEE), alone(kLongestBody + 8, 0xEE);
        int walked_deleted = -1, alone_deleted = -1;
        walk_rc = read == 0
                      ? rec_read_first_n(f, walked.data(), c.capacity, &walked_deleted, session)
                      : rec_read_next_n(f, walked.data(), c.capacity, &walked_deleted, session);
        int32_t at = addresses[read];
        const int alone_rc =
            rec_read_record_at_n(f, alone.data(), c.capacity, &at, &alone_deleted, session);
        ASSERT_EQ(walk_rc, alone_rc) << "record " << read + 1;
        if (walk_rc != 0) break;
        EXPECT_EQ(walked, alone) << "record " << read + 1;
        EXPECT_EQ(walked_deleted, alone_deleted) << "record " << read + 1;
        EXPECT_EQ(walked_deleted, c.boundary_deleted && read == boundary ? 1 : 0);
      }
      if (c.capacity < c.boundary_body) {
        EXPECT_EQ(walk_rc, REC_E_RECORD_TOO_LONG);
        EXPECT_EQ(read, boundary);
      } else if (c.damaged_after) {
        EXPECT_LT(walk_rc, 0);
        EXPECT_EQ(read, boundary + 2);
      } else {
        EXPECT_EQ(read, addresses.size());
        std::vector<uint8_t> buffer(kLongestBody);
        int deleted = 0;
        EXPECT_EQ(rec_read_next_n(f, buffer.data(), c.capacity, &deleted, session),
                  REC_E_NO_NEXT_RECORD);
      }
      EXPECT_EQ(slot(f).current_number, int32_t(read > 0 ? read : 1));
      ASSERT_EQ(rec_close_file(f, session), 0);
      std::remove(path("edge").c_str());
    }
  }
}

}  // namespace
