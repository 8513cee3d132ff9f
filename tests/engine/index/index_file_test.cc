// Creating, opening and closing index files: layout of a new file, descriptors written back,
// argument errors, index numbers, and when the key header table is written.
#include "index_fixture.h"

namespace {

using IndexFile = IndexTest;

TEST_F(IndexFile, NewFileLayoutWithTwoKeys) {
  descriptors d;
  // A request of 0 lets the engine pick the capacity. The number part gives width 0, which create
  // replaces with the 4 bytes of its type, while the text part needs its own width.
  d.key({{'s', 128, 0}}).key({{'L', 0, 128}}, 0, 'n');
  ASSERT_EQ(create_index("a.d03", d), 0);
  // Effective capacities and the fixed width are written back into the descriptors.
  EXPECT_EQ(rec_get_u32(d.at(0) + REC_KD_CAPACITY), 30u);
  EXPECT_EQ(rec_get_u32(d.at(1) + REC_KD_CAPACITY), 340u);
  EXPECT_EQ(rec_get_u16(d.at(1) + REC_KD_WIDTHS), 4);
  ASSERT_EQ(rec_close_index_file(file, 0, session), 0);

  std::vector<uint8_t> bytes = file_bytes(path("a.d03"));
  // The header area is 6 bytes plus 8 slots of 132, so 1062. A node is capacity times entry size
  // plus 3 trailing bytes for count and kind; an entry is a 4-byte child pointer, the part bytes
  // and a 4-byte record address. Key 0 gives 30 * (4 + 128 + 4) + 3 = 4083 and key 1 gives 340 *
  // (4 + 4 + 4) + 3 = 4083.
  ASSERT_EQ(bytes.size(), size_t(1062 + 4083 + 4083));
  EXPECT_EQ(bytes[0], 0x20);
  EXPECT_EQ(0, std::memcmp(&bytes[1], "QEA", 3));
  EXPECT_EQ(rec_get_i16(&bytes[4]), 2);
  // Bytes 6-7 are key 0's capacity: the header table overwrote the 4-byte count's upper half.
  EXPECT_EQ(rec_get_u16(&bytes[6]), 30);
  rec_key_header h0{}, h1{};
  rec_decode_key_header(&bytes[6], &h0);
  rec_decode_key_header(&bytes[6 + 132], &h1);
  EXPECT_EQ(h0.node_size, 4083);
  EXPECT_EQ(h0.root, 1062);
  EXPECT_EQ(h0.key_length, 132);
  EXPECT_EQ(h1.root, 1062 + 4083);
  EXPECT_EQ(h1.capacity, 340);
  EXPECT_EQ(h1.parts[0].offset, 128);
  // Header slots beyond the key count are zero.
  for (int i = 6 + 2 * 132; i < 1062; ++i) ASSERT_EQ(bytes[i], 0) << i;
  // Each root is an empty leaf: every slot pointer -1, count 0, kind 'l'.
  node_view root1 = view_node(raw_node("a.d03", 1062 + 4083, 4083), 340, 12);
  EXPECT_EQ(root1.kind, 'l');
  EXPECT_EQ(root1.count, 0);
  // view_node collects only as many leaf pointers as the count says, none here, so the last slot,
  // number 339, is read straight from the file bytes.
  EXPECT_EQ(rec_get_i32(&bytes[1062 + 4083 + 339 * 12]), -1);
}

// Every rejected descriptor must leave things as they were: no file on disk and no index counted
// in the slot. The file name is shared by all rows, so the check after each create also keeps the
// rows independent.
TEST_F(IndexFile, DescriptorErrors) {
  struct bad_case {
    const char* why;
    std::vector<part_spec> parts;
    uint32_t request;
    char flag;
    int expect;
  };
  // The last row relies on the request being doubled, as 3 becomes 6 further down: 200 entries of
  // 258 bytes would fit in 51603 bytes, but 400 need 103203, above the 65500 limit.
  const bad_case cases[] = {
      {"request 1", {{'l', 0, 0}}, 1, 'y', REC_E_CAPACITY_REQUEST},
      {"request 32001", {{'l', 0, 0}}, 32001, 'y', REC_E_CAPACITY_REQUEST},
      {"no parts", {}, 0, 'y', REC_E_PART_COUNT},
      {"21 parts", std::vector<part_spec>(21, {'c', 0, 0}), 0, 'y', REC_E_PART_COUNT},
      {"text width 0", {{'s', 0, 0}}, 0, 'y', REC_E_TEXT_WIDTH},
      {"text width 251", {{'s', 251, 0}}, 0, 'y', REC_E_TEXT_WIDTH},
      {"unknown type", {{'q', 4, 0}}, 0, 'y', REC_E_PART_TYPE},
      {"offset 65501", {{'l', 0, 65501}}, 0, 'y', REC_E_PART_OFFSET},
      {"flag x", {{'l', 0, 0}}, 0, 'x', REC_E_FLAG},
      {"node size above 65500", {{'s', 250, 0}}, 200, 'y', REC_E_NODE_SIZE},
  };
  for (const auto& c : cases) {
    descriptors d;
    d.key(c.parts, c.request, c.flag);
    EXPECT_EQ(create_index("bad.d03", d), c.expect) << c.why;
    EXPECT_FALSE(rec_io_access(path("bad.d03").c_str()) == 0) << c.why;
    EXPECT_EQ(slot().index_count, 0) << c.why;
  }
  descriptors none;
  // These calls bypass create_index because it takes the key count from the descriptors, and here
  // the count itself is the bad argument.
  EXPECT_EQ(rec_create_index_file(file, path("n.d03").c_str(), 9, none.bytes.data(), session),
            REC_E_TOO_MANY_KEYS);
  EXPECT_EQ(rec_create_index_file(file, path("n.d03").c_str(), -1, none.bytes.data(), session),
            REC_E_TOO_MANY_KEYS);
  EXPECT_EQ(rec_create_index_file(file, path("n.d03").c_str(), 0, none.bytes.data(), session),
            REC_E_NO_KEYS);
  // The count of 1 is in range, so the error has to come from file number 7, which was never
  // opened.
  EXPECT_EQ(rec_create_index_file(7, path("n.d03").c_str(), 1, none.bytes.data(), session),
            REC_E_FILE_NOT_OPEN);
}

TEST_F(IndexFile, RequestThreeGivesSixAndFlagsAreLowerCased) {
  descriptors d;
  d.key({{'l', 0, 0}}, 3, 'Y').key({{'h', 0, 0}}, 0, 'N');
  ASSERT_EQ(create_index("a.d03", d), 0);
  EXPECT_EQ(rec_get_u32(d.at(0) + REC_KD_CAPACITY), 6u);
  EXPECT_EQ(d.at(0)[REC_KD_POSITIONED], 'y');
  EXPECT_EQ(d.at(1)[REC_KD_POSITIONED], 'n');
  EXPECT_EQ(key_of(0, 0)->header.capacity, 6);
  // Only a key flagged 'y' gets a path area, which is what later lets it be walked from entry to
  // entry.
  EXPECT_NE(key_of(0, 0)->path_area, nullptr);
  EXPECT_EQ(key_of(0, 1)->path_area, nullptr);
}

TEST_F(IndexFile, ExistingMissingAndTooMany) {
  descriptors d;
  d.key({{'l', 0, 0}});
  ASSERT_EQ(create_index("a.d03", d), 0);
  ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  // The bytes are kept to show that a refused create does not truncate or rewrite the file already
  // there.
  std::vector<uint8_t> before = file_bytes(path("a.d03"));
  EXPECT_EQ(create_index("a.d03", d), REC_E_INDEX_EXISTS);
  EXPECT_EQ(file_bytes(path("a.d03")), before);
  char flags[] = "y";
  EXPECT_EQ(rec_open_index_file(file, path("missing.d03").c_str(), flags, session),
            REC_E_INDEX_MISSING);
  // The descriptor now holds the effective capacity, so each create gets a fresh one.
  const char* names[] = {"b0", "b1", "b2", "b3", "b4"};
  for (int i = 0; i < 5; ++i) {
    // Reusing one descriptor would double the capacity each time: 340, 680, 1360, 2720, 5440. That
    // last node still fits with 65283 bytes, but a sixth create would ask for 10880 entries and
    // exceed the node size limit, blurring the error expected below.
    descriptors fresh;
    fresh.key({{'l', 0, 0}});
    ASSERT_EQ(create_index(names[i], fresh), i);
  }
  descriptors sixth;
  sixth.key({{'l', 0, 0}});
  EXPECT_EQ(create_index("b5", sixth), REC_E_TOO_MANY_INDEXES);
  EXPECT_FALSE(rec_io_access(path("b5").c_str()) == 0);
  // Closing index number 0 frees it for the next open.
  ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  EXPECT_EQ(rec_open_index_file(file, path("a.d03").c_str(), flags, session), 0);
  // Numbers 1 to 4 stayed in use throughout, so 0 was the only free one and the count is back at
  // five.
  EXPECT_EQ(slot().index_count, 5);
}

TEST_F(IndexFile, OpenTakesFlagsPerKey) {
  descriptors d;
  d.key({{'l', 0, 0}}).key({{'l', 0, 4}});
  ASSERT_EQ(create_index("a.d03", d), 0);
  ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  char one_flag[] = "y";  // two keys need two letters
  // The second letter read is the string's terminating zero, which is neither 'y' nor 'n'.
  EXPECT_EQ(rec_open_index_file(file, path("a.d03").c_str(), one_flag, session), REC_E_FLAG);
  EXPECT_EQ(slot().index_count, 0);
  char bad[] = "yq";
  EXPECT_EQ(rec_open_index_file(file, path("a.d03").c_str(), bad, session), REC_E_FLAG);
  EXPECT_EQ(slot().index_count, 0);
  // The flags are lower-cased in the caller's own buffer, so this must be a writable array and not
  // a string literal.
  char flags[] = "Yn";
  ASSERT_EQ(rec_open_index_file(file, path("a.d03").c_str(), flags, session), 0);
  EXPECT_STREQ(flags, "yn");
  EXPECT_EQ(key_of(0, 0)->positioned, 'y');
  // A key opened with 'n' has no buffers of its own and cannot be walked.
  EXPECT_EQ(key_of(0, 1)->path_area, nullptr);
  EXPECT_EQ(key_of(0, 1)->node_buffer, rec_sessions[session].node_buffer);
  // Only key 1 gets an entry. It covers offset 4, so the value it stores is the serial number 0,
  // not the 5.
  add(0, 1, 5);
  uint8_t rec[8];
  int deleted = 0;
  // Reading the first key needs no remembered position, so it works with 'n'; stepping on from
  // there does need one and fails.
  ASSERT_EQ(rec_read_first_key(file, 0, 1, rec, &deleted, session), 0);
  EXPECT_EQ(rec_read_next_key(file, 0, 1, rec, &deleted, session), REC_E_NO_POSITION);
  // Three distinct errors: key 2 is past the two keys of an open file, index 5 is outside the link
  // table, and index 1 is a valid number with nothing open under it.
  EXPECT_EQ(rec_check_key(file, 0, 2, 1, session), REC_E_KEY_NUMBER);
  EXPECT_EQ(rec_check_key(file, 5, 0, 1, session), REC_E_INDEX_NUMBER);
  EXPECT_EQ(rec_check_key(file, 1, 0, 1, session), REC_E_INDEX_NOT_OPEN);
}

TEST_F(IndexFile, KeyHeadersWrittenAtCloseOnlyAfterInsertion) {
  descriptors d;
  d.key({{'l', 0, 0}});
  ASSERT_EQ(create_index("a.d03", d), 0);
  // The count is taken after the create, whose own writes would otherwise be included.
  int64_t writes = rec_io_call_count(REC_IO_OP_WRITE);
  ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  EXPECT_EQ(rec_io_call_count(REC_IO_OP_WRITE), writes) << "close without insertion writes";

  char flags[] = "y";
  ASSERT_EQ(rec_open_index_file(file, path("a.d03").c_str(), flags, session), 0);
  add(0, 0, 42);
  // It is taken again after add, because that already wrote the data record. The changed leaf is
  // still only in the node cache, so the close accounts for both remaining writes.
  writes = rec_io_call_count(REC_IO_OP_WRITE);
  ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  EXPECT_EQ(rec_io_call_count(REC_IO_OP_WRITE), writes + 2)
      << "the leaf the node cache held, and the key header table";

  // The entry survives a reopen.
  ASSERT_EQ(rec_open_index_file(file, path("a.d03").c_str(), flags, session), 0);
  int32_t address = 0;
  std::vector<uint8_t> v = le32(42);
  EXPECT_EQ(rec_find_key(file, 0, 0, v.data(), &address, session), 0);
  // The record was the first one appended, so it sits at the end offset of a new data file, 24.
  EXPECT_EQ(address, 24);
}

TEST_F(IndexFile, FailedCreateLeavesNoFileAndFailedHeaderWriteKeepsFileOpen) {
  descriptors d;
  d.key({{'l', 0, 0}});
  // The root node write comes back short.
  rec_io_fail_nth(REC_IO_OP_WRITE, 4, REC_IO_FAULT_SHORT);
  // The fault counter starts when it is armed, so the root is the fourth write of this create. A
  // change to the order or number of writes in create moves that number.
  EXPECT_EQ(create_index("a.d03", d), REC_E_NODE_WRITE);
  EXPECT_FALSE(rec_io_access(path("a.d03").c_str()) == 0);
  EXPECT_EQ(slot().index_count, 0);
  rec_io_clear_faults();

  // The close writes the leaf the node cache held, then the key header table; either failing
  // keeps the file open, and a second close finishes it.
  const struct {
    const char* what;
    int nth;
    int code;
  } closes[] = {{"the held leaf", 1, REC_E_NODE_WRITE}, {"the header table", 2, REC_E_HEADERS_WRITE}};
  for (const auto& c : closes) {
    SCOPED_TRACE(c.what);
    // The previous round leaves its file behind and create refuses an existing one. In the first
    // round there is nothing to remove, so the result is ignored.
    rec_io_unlink(path("a.d03").c_str());
    ASSERT_EQ(create_index("a.d03", d), 0);
    add(0, 0, 1);
    rec_io_fail_nth(REC_IO_OP_WRITE, c.nth, REC_IO_FAULT_FAIL);
    EXPECT_EQ(rec_close_index_file(file, 0, session), c.code);
    rec_io_clear_faults();
    EXPECT_NE(control(0), nullptr) << "the index file stays open";
    // The failed close must have kept the leaf and headers marked as unwritten, or this one would
    // succeed without saving the entry looked up below.
    EXPECT_EQ(rec_close_index_file(file, 0, session), 0);
    char flags[] = "y";
    ASSERT_EQ(rec_open_index_file(file, path("a.d03").c_str(), flags, session), 0);
    int32_t address = 0;
    std::vector<uint8_t> v = le32(1);
    EXPECT_EQ(rec_find_key(file, 0, 0, v.data(), &address, session), 0) << "the entry is there";
    ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  }
}

TEST_F(IndexFile, ClosingTheDataFileClosesItsIndexFiles) {
  descriptors d;
  d.key({{'l', 0, 0}});
  ASSERT_EQ(create_index("a.d03", d), 0);
  // The second create sends the written-back capacity of 340 as its request, which is still in
  // range: 680 entries take 8163 bytes.
  ASSERT_EQ(create_index("b.d03", d), 1);
  ASSERT_EQ(rec_close_file(file, session), 0);
  EXPECT_EQ(slot().index_links[0], nullptr);
  EXPECT_EQ(slot().index_links[1], nullptr);
  EXPECT_EQ(slot().index_count, 0);
}

}  // namespace

namespace {

// Keys opened with 'n' share the session's node buffer, which has to fit the largest node of any
// open index file. Growing it must not leave keys of earlier files on the old buffer.
TEST_F(IndexTest, SharedNodeBufferGrowsWithALargerIndexFile) {
  descriptors small;
  // Request 2 gives capacity 4, so a node is 4 * 12 + 3 = 51 bytes, the figure checked below.
  small.key({{'l', 0, 0}}, 2, 'n');
  ASSERT_EQ(create_index("s.d03", small), 0);
  // Twenty entries at four per leaf force splits, so the later search has to pass through branch
  // nodes and not just a root leaf.
  for (int v = 0; v < 20; ++v) add(0, 0, v);
  uint8_t* before = rec_sessions[session].node_buffer;
  EXPECT_EQ(rec_sessions[session].split_buffer_size, 51u + 4);
  descriptors large;
  large.key({{'s', 200, 0}}, 0, 'n');
  ASSERT_EQ(create_index("l.d03", large), 1);
  EXPECT_EQ(rec_sessions[session].split_buffer_size, uint32_t(key_of(1, 0)->header.node_size) + 4);
  EXPECT_NE(rec_sessions[session].node_buffer, before);
  // The first file's key now searches in the new shared buffer.
  std::vector<uint8_t> v = le32(13);
  int32_t address = 0;
  ASSERT_EQ(rec_find_key(file, 0, 0, v.data(), &address, session), 0);
  EXPECT_EQ(key_of(0, 0)->node_buffer, rec_sessions[session].node_buffer);
  // A smaller file later keeps the buffers as they are.
  descriptors small2;
  // A one-byte part makes 9-byte entries and a node of 4 * 9 + 3 = 39 bytes, well under what the
  // buffers already hold.
  small2.key({{'c', 0, 0}}, 2, 'n');
  uint8_t* now = rec_sessions[session].node_buffer;
  ASSERT_EQ(create_index("c.d03", small2), 2);
  EXPECT_EQ(rec_sessions[session].node_buffer, now);
  // With the last index file closed the session's work buffers go.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(rec_close_index_file(file, i, session), 0);
  // The size has to go back to 0 along with the pointer, since a stale size would make the next
  // open believe that a large enough buffer exists.
  EXPECT_EQ(rec_sessions[session].node_buffer, nullptr);
  EXPECT_EQ(rec_sessions[session].split_buffer_size, 0u);
}

}  // namespace
