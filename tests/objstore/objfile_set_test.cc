// Tests of the object file set: engine start and stop, create, open and close of object files,
// the ".d05" header and free-id stack as outside input, what each close writes (the header, the
// rebuild of changed data files), and the rule of one writer per object file across processes.
//
// Records are written and deleted with the engine's own calls here, so that these tests need
// nothing of the object operations built on top of the object file set.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/rec_codes.h"
#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"
#include "objstore/obj_rebuild.h"
#include "objstore/objfile_header_format.h"
#include "objstore/objfile_set.h"
#include "objstore_fixture.h"
#include "util32.h"

namespace {

// ---- Helpers ------------------------------------------------------------------------------

std::vector<uint8_t> header_bytes(int32_t version, int32_t last_id, int32_t free_count,
                                  const std::vector<int32_t>& stack) {
  // The stack may be longer or shorter than free_count says, so that a test can build stale
  // entries or a count beyond the file. Entry k, counted from 0, goes to offset 36 + 4k: a stack
  // of three gives a file of 48 bytes.
  std::vector<uint8_t> bytes(OBJFILE_HEADER_BYTES + 4 * stack.size());
  objfile_header_put(bytes.data(), {version, last_id, free_count});
  for (size_t k = 0; k < stack.size(); ++k) rec_put_i32(&bytes[36 + 4 * k], stack[k]);
  return bytes;
}

// An object record body: id, attribute count 0, the name in its 128-byte field, empty type.
std::vector<uint8_t> object_body(int32_t id, const char* name) {
  // The name field ends at 6 + 128 = 134, and byte 134 stays zero as the empty type text. The zero
  // fill also ends the name, so a name must be shorter than 128 bytes.
  std::vector<uint8_t> body(135, 0);
  rec_put_i32(body.data(), id);
  std::memcpy(&body[6], name, std::strlen(name));
  return body;
}

// An attribute record body of kind 'c': owner id, name and value.
std::vector<uint8_t> attribute_body(int32_t owner, const char* name, const char* value) {
  size_t n = std::strlen(name), v = std::strlen(value);
  // 22 fixed bytes, the name, the value and one last byte left zero: "b" with value "cd" gives 23
  // + 1 + 2 = 26 bytes. Each length is stored through a single byte here, so neither text may be
  // longer than 255.
  std::vector<uint8_t> body(23 + n + v, 0);
  rec_put_i32(&body[8], owner);
  body[14] = static_cast<uint8_t>(n);
  body[16] = static_cast<uint8_t>(v);
  body[18] = 'c';
  std::memcpy(&body[22], name, n);
  std::memcpy(&body[22 + n], value, v);
  return body;
}

// A deleted record stays in the data file until a rebuild, so the two counts together tell how
// many records are physically there.
struct record_counts {
  int live = 0;
  int deleted = 0;
};

// Walks a data file in physical order.
record_counts count_records(int file, int session) {
  record_counts counts;
  std::vector<uint8_t> buffer(65536);
  int deleted = 0;
  int rc = rec_read_first_n(file, buffer.data(), 65536, &deleted, session);
  // The loop stops at the first nonzero code whatever it means, so a failing read looks like the
  // end of the file and shows up only as a count that is too low.
  while (rc == 0) {
    (deleted ? counts.deleted : counts.live)++;
    rc = rec_read_next_n(file, buffer.data(), 65536, &deleted, session);
  }
  return counts;
}

// Works on the object file at base with raw engine calls. A test that writes or deletes records
// this way sets last_id and change_state in the descriptor itself, because those two decide what
// the next close saves and whether it rebuilds.
struct ObjfileSet : ObjstoreTest {
  // Looks the slot up anew at each call, so it follows closes and reopens. It gives null while
  // base is not open, which the table loops below use to see whether they must open it again. The
  // write and delete helpers use the result unchecked and so need base open.
  objfile_desc* desc() {
    int slot = objfile_find(base.c_str());
    return slot >= 0 ? &objfile_table[slot] : nullptr;
  }

  // A failing ASSERT ends only this helper, as in the other void helpers; the calling test goes on
  // after the call.
  void write_object(int32_t id, const char* name) {
    std::vector<uint8_t> body = object_body(id, name);
    ASSERT_EQ(rec_write_record(desc()->obj_file_no, body.data(), static_cast<int32_t>(body.size()),
                               'y', request->session),
              0);
  }

  void write_attribute(int32_t owner, const char* name, const char* value) {
    std::vector<uint8_t> body = attribute_body(owner, name, value);
    ASSERT_EQ(rec_write_record(desc()->attr_file_no, body.data(), static_cast<int32_t>(body.size()),
                               'y', request->session),
              0);
  }

  void delete_object(const char* name) {
    // As wide as the name field that object_body writes and zero-filled like it, so that the key
    // agrees with the stored field beyond the end of the name too.
    char key[128] = {};
    std::snprintf(key, sizeof key, "%s", name);
    std::vector<uint8_t> buffer(65536);
    int deleted = 0;
    objfile_desc* d = desc();
    // The delete below is given neither key nor position: it acts on the record that this read
    // made the current one of the session, so no other read may come between the two.
    ASSERT_EQ(rec_read_key_n(d->obj_file_no, d->obj_index_no, 0, key, buffer.data(), 65536,
                             &deleted, request->session),
              0);
    ASSERT_EQ(rec_delete_record(d->obj_file_no, d->obj_index_no, 0, request->session), 0);
  }

  // Deletes the newest live attribute record of owner.
  void delete_attribute(int32_t owner) {
    // The owner id is put into the key by the same call that puts it into the record body, so both
    // have the same byte order.
    uint8_t key[4];
    rec_put_i32(key, owner);
    std::vector<uint8_t> buffer(65536);
    int deleted = 0;
    objfile_desc* d = desc();
    ASSERT_EQ(rec_read_key_n(d->attr_file_no, d->attr_index_no, 0, key, buffer.data(), 65536,
                             &deleted, request->session),
              0);
    // A deleted record keeps its key and can still be found by it, so a read that succeeds does
    // not yet prove that the record is live.
    ASSERT_EQ(deleted, 0);
    ASSERT_EQ(rec_delete_record(d->attr_file_no, d->attr_index_no, 0, request->session), 0);
  }

  // The object names walked along ".d03", live records only.
  std::vector<std::string> walk_names() {
    std::vector<std::string> names;
    std::vector<uint8_t> buffer(65536);
    int deleted = 0;
    objfile_desc* d = desc();
    int rc = rec_read_first_key_n(d->obj_file_no, d->obj_index_no, 0, buffer.data(), 65536,
                                  &deleted, request->session);
    while (rc == 0) {
      // The walk also meets the keys of deleted records, so they are filtered out here. The name
      // starts at byte 6 of the body and is read up to its zero byte.
      if (!deleted) names.emplace_back(reinterpret_cast<const char*>(&buffer[6]));
      rc = rec_read_next_key_n(d->obj_file_no, d->obj_index_no, 0, buffer.data(), 65536, &deleted,
                               request->session);
    }
    return names;
  }

  // Like open_base, this returns 1 on success and 0 on failure; the reason for a failure is in
  // request->result.
  int close_base(int32_t op) { return objfile_close(base.c_str(), op); }
  int open_base(int32_t op) { return objfile_open(base.c_str(), op); }
};

// ---- Engine start and stop -----------------------------------------------------------------

TEST_F(ObjfileSet, StartAllocatesWorkAreasAndStopReleasesEverything) {
  // The fixture has the library running already. It is ended first, so that the block count taken
  // next holds nothing of the library and can be compared with the count after the second end.
  obj_library_end();
  int32_t blocks = qe_fblocks_in_use();
  ASSERT_EQ(obj_library_start(OBJ_OP_ENGINE_START), 1);
  // The pointer is fetched again after each start instead of being kept across the end.
  request = obj_request_block();
  EXPECT_EQ(request->result, OBJ_OK);
  EXPECT_NE(request->object_rec, nullptr);
  EXPECT_NE(request->attribute_rec, nullptr);
  EXPECT_NE(request->object_rec_handle, 0);
  EXPECT_NE(request->attribute_rec_handle, 0);
  EXPECT_NE(rec_session_at(request->session), nullptr);
  EXPECT_EQ(objfile_scratch.change_state, OBJFILE_ENGINE_STARTED);
  // Copied out of the request block because the number is still needed after the library has
  // ended.
  int session = request->session;
  obj_library_end();
  EXPECT_EQ(qe_fblocks_in_use(), blocks);
  EXPECT_EQ(rec_session_at(session), nullptr) << "the session stays open after library end";
  // Starts the library once more so that the test leaves it running, as it found it.
  ASSERT_EQ(obj_library_start(OBJ_OP_ENGINE_START), 1);
  request = obj_request_block();
}

TEST_F(ObjfileSet, NoFreeSessionGives12AndTheEndClosesNoOtherSession) {
  obj_library_end();
  std::vector<int> taken;
  // Takes sessions until the engine refuses one, so that the start below finds none free.
  for (int s = rec_open_session(); s >= 0; s = rec_open_session()) taken.push_back(s);
  ASSERT_FALSE(taken.empty());
  // The start returns 1 even when it could not get a session. The failure shows only in the result
  // field, so a caller has to look at both.
  ASSERT_EQ(obj_library_start(OBJ_OP_ENGINE_START), 1);
  request = obj_request_block();
  EXPECT_EQ(request->result, OBJ_R_ENGINE_START);
  EXPECT_EQ(request->engine_result, REC_E_NO_FREE_SESSION);
  obj_library_end();
  // These sessions belong to the test, and the end after a failed start must not have closed one
  // of them. They are given back here because the start below needs a free session.
  for (int s : taken) {
    EXPECT_NE(rec_session_at(s), nullptr) << "session " << s << " was closed by another user";
    rec_close_session(s);
  }
  ASSERT_EQ(obj_library_start(OBJ_OP_ENGINE_START), 1);
  request = obj_request_block();
}

TEST_F(ObjfileSet, WorkAreaShortageGives12WithoutLeak) {
  obj_library_end();
  int32_t blocks = qe_fblocks_in_use();
  qe_falloc_fail_after(1);  // the object work area is made, the attribute work area is not
  ASSERT_EQ(obj_library_start(OBJ_OP_ENGINE_START), 1);
  // Switches the allocation fault off again at once, so that it cannot hit a later allocation,
  // such as those of the second start.
  qe_falloc_fail_after(-1);
  request = obj_request_block();
  EXPECT_EQ(request->result, OBJ_R_ENGINE_START);
  // The object work area had been allocated when the attribute one failed. Its pointer and handle
  // must both be cleared, and the block count below shows that the memory was given back.
  EXPECT_EQ(request->object_rec, nullptr);
  EXPECT_EQ(request->object_rec_handle, 0);
  EXPECT_EQ(request->attribute_rec, nullptr);
  obj_library_end();
  EXPECT_EQ(qe_fblocks_in_use(), blocks);
  ASSERT_EQ(obj_library_start(OBJ_OP_ENGINE_START), 1);
  request = obj_request_block();
}

// start_op is set in the constructor because gtest runs SetUp only after it, so the library is
// started with locking from the outset.
struct ObjfileSetLocking : ObjfileSet {
  ObjfileSetLocking() { start_op = OBJ_OP_ENGINE_START_LOCKING; }
};

TEST_F(ObjfileSetLocking, StartWithLockingSwitchesRegionLockingOn) {
  rec_session_state* s = rec_session_at(request->session);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->locking, 'y');
  EXPECT_EQ(request->result, OBJ_OK);
}

// ---- Create --------------------------------------------------------------------------------

TEST_F(ObjfileSet, CreateWritesTheHeaderOfAnEmptyObjectFile) {
  std::vector<uint8_t> d05 = file_bytes(part("d05"));
  // 24 zero bytes, the layout version (7839) little-endian, both counters 0.
  std::vector<uint8_t> expected(36, 0);
  // 7839 is 0x1e9f, so the low byte 0x9f stands at offset 24 and 0x1e at offset 25.
  expected[24] = 0x9f;
  expected[25] = 0x1e;
  EXPECT_EQ(d05, expected);
  objfile_desc* d = desc();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->write_mode, 1);
  EXPECT_EQ(d->last_id, 0);
  EXPECT_EQ(d->free_id_count, 0);
  EXPECT_NE(d->header_file, nullptr);
  EXPECT_EQ(rec_get_scrambling(d->obj_file_no), 1);
  EXPECT_EQ(rec_get_scrambling(d->attr_file_no), 1);
  EXPECT_EQ(open_data_files(), 2);
}

TEST_F(ObjfileSet, CreateOverAnExistingObjectFileDeletesItsFiveFilesFirst) {
  // Taken before a record is written: this is what ".d01" of a new object file looks like, and the
  // one made by the second create must equal it byte for byte.
  std::vector<uint8_t> fresh_d01 = file_bytes(part("d01"));
  write_object(1, "alpha");
  ASSERT_EQ(close_base(OBJ_OP_CLOSE), 1);
  // Old files of any content, a long free-id stack among them.
  write_file_bytes(part("d05"), header_bytes(kLayoutVersion, 9, 2, {4, 7, 8, 9}));
  // Junk in an index file and leftover ids in the header show that the create builds on neither of
  // them.
  write_file_bytes(part("d04"), std::vector<uint8_t>(300, 0x5a));
  ASSERT_EQ(open_base(OBJ_OP_CREATE_FILE), 1) << request->result;
  // The comparison covers the size too: the header is 36 bytes long again, with none of the four
  // old stack entries behind it.
  EXPECT_EQ(file_bytes(part("d05")), header_bytes(kLayoutVersion, 0, 0, {}));
  EXPECT_EQ(file_bytes(part("d01")), fresh_d01);
  EXPECT_TRUE(walk_names().empty());
  EXPECT_EQ(desc()->last_id, 0);
  EXPECT_EQ(desc()->free_id_count, 0);
}

// A part of the new object file that cannot be made: a non-empty directory stands in its place,
// which the create cannot delete. Every engine file opened on the way is closed again.
TEST_F(ObjfileSet, FailingCreateGivesThePartsCodeAndClosesItsEngineFiles) {
  struct failing_part {
    const char* ext;
    int code;
  };
  const failing_part cases[] = {{"d01", OBJ_R_FILE_D01},
                                {"d02", OBJ_R_FILE_D02},
                                {"d03", OBJ_R_FILE_D03},
                                {"d04", OBJ_R_FILE_D04},
                                {"d05", OBJ_R_FILE_D05}};
  int before = open_data_files();
  // Each row uses a name of its own, so that the directory left by one row does not stand in the
  // way of the next.
  for (const failing_part& c : cases) {
    std::string name = dir + "/bad_" + c.ext;
    std::string blocker = part(name, c.ext);
    ASSERT_EQ(::mkdir(blocker.c_str(), 0700), 0);
    write_file_bytes(blocker + "/keep", {1});
    EXPECT_EQ(objfile_open(name.c_str(), OBJ_OP_CREATE_FILE), 0) << c.ext;
    EXPECT_EQ(request->result, c.code) << c.ext;
    EXPECT_EQ(open_data_files(), before) << c.ext;
    // The one object file counted is the fixture's own at base, which stays open throughout; the
    // failed create must not leave a slot behind.
    EXPECT_EQ(objfile_count, 1) << c.ext;
    EXPECT_EQ(objfile_find(name.c_str()), -1) << c.ext;
  }
}

TEST_F(ObjfileSet, NameTooLongForItsPathsIsRefused) {
  std::string name = dir + "/" + std::string(OBJFILE_NAME_MAX_CHARS, 'n');
  // The text built above is longer than the limit by the directory and the slash. Cutting it to
  // one character over the limit gives the shortest name that must be refused.
  name.resize(OBJFILE_NAME_MAX_CHARS + 1);
  EXPECT_EQ(objfile_open(name.c_str(), OBJ_OP_CREATE_FILE), 0);
  EXPECT_EQ(request->result, OBJ_R_TOO_LONG);
  // The operation itself refuses it too, whoever calls it.
  objfile_desc scratch = {};
  std::memset(scratch.name, 'n', OBJFILE_NAME_MAX_CHARS + 1);
  // Goes past objfile_open by handing the dispatcher a descriptor of the test's own. The header
  // stream that stays null shows that the refusal came before ".d05" was opened.
  request->objfile = &scratch;
  request->op = OBJ_OP_CREATE_FILE;
  obj_dispatch(request);
  EXPECT_EQ(request->result, OBJ_R_TOO_LONG);
  EXPECT_EQ(scratch.header_file, nullptr);
}

// ---- Open ----------------------------------------------------------------------------------

TEST_F(ObjfileSet, OpenTakesTheCountersFromTheHeader) {
  ASSERT_EQ(close_base(OBJ_OP_CLOSE), 1);
  // The count is 2 although three entries are stored: 4 and 7 are valid, 3 is a stale entry behind
  // them.
  write_file_bytes(part("d05"), header_bytes(kLayoutVersion, 9, 2, {4, 7, 3}));
  for (int32_t op : {OBJ_OP_OPEN_WRITE, OBJ_OP_OPEN_READ}) {
    ASSERT_EQ(open_base(op), 1) << request->result;
    objfile_desc* d = desc();
    EXPECT_EQ(d->last_id, 9);
    EXPECT_EQ(d->free_id_count, 2);
    EXPECT_EQ(d->write_mode, op == OBJ_OP_OPEN_WRITE ? 1 : 0);
    EXPECT_EQ(rec_get_scrambling(d->obj_file_no), 1);
    EXPECT_EQ(rec_get_scrambling(d->attr_file_no), 1);
    int32_t id = 0;
    // Entries are numbered from 1, so entry 2 lies at offset 36 + 4 * 1 = 40 and holds 7.
    EXPECT_EQ(objfile_read_free_id(d->header_file, 2, &id), 0);
    EXPECT_EQ(id, 7);
    ASSERT_EQ(close_base(OBJ_OP_CLOSE), 1);
  }
  // Entry 3 lies at offset 44 and reaches the file at once.
  ASSERT_EQ(open_base(OBJ_OP_OPEN_WRITE), 1);
  // Four different bytes make the byte order visible: the low byte 0x04 comes first. The file is
  // read back while the object file is still open, so the entry cannot have waited for the close.
  ASSERT_EQ(objfile_write_free_id(desc()->header_file, 3, 0x01020304), 0);
  std::vector<uint8_t> d05 = file_bytes(part("d05"));
  ASSERT_EQ(d05.size(), 48u);
  EXPECT_EQ(std::vector<uint8_t>(d05.begin() + 44, d05.end()),
            (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01}));
}

// A ".d05" is outside input: whatever it holds, a header that cannot be used gives 25 after the
// engine files were opened and closed again, and the file is left as it was.
TEST_F(ObjfileSet, UnusableHeaderGives25AndLeavesNoFileOpen) {
  struct bad_header {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> short_header = header_bytes(kLayoutVersion, 0, 0, {});
  short_header.pop_back();
  // A valid entry must lie between 1 and last_id, so id 10 is refused when the last id is 9. A
  // count of 3 needs 36 + 12 = 48 bytes, but two entries make a file of 44. For the huge count,
  // four bytes for each entry no longer fit in 32 bits, so the check must not wrap round and let
  // it pass.
  const bad_header cases[] = {
      {"version 0", header_bytes(0, 0, 0, {})},
      {"version 7840", header_bytes(7840, 0, 0, {})},
      {"35 bytes", short_header},
      {"empty file", {}},
      {"count beyond the file", header_bytes(kLayoutVersion, 9, 3, {4, 7})},
      {"huge count", header_bytes(kLayoutVersion, 9, 0x7fffffff, {4, 7})},
      {"negative count", header_bytes(kLayoutVersion, 9, -1, {})},
      {"negative last id", header_bytes(kLayoutVersion, -1, 0, {})},
      {"zero id", header_bytes(kLayoutVersion, 9, 2, {4, 0})},
      {"negative id", header_bytes(kLayoutVersion, 9, 1, {-5})},
      {"id never handed out", header_bytes(kLayoutVersion, 9, 1, {10})},
  };
  // The test replaces ".d05" from outside, so the object file must not be open meanwhile.
  ASSERT_EQ(close_base(OBJ_OP_CLOSE), 1);
  int before = open_data_files();
  for (const bad_header& c : cases) {
    write_file_bytes(part("d05"), c.bytes);
    for (int32_t op : {OBJ_OP_OPEN_WRITE, OBJ_OP_OPEN_READ}) {
      EXPECT_EQ(open_base(op), 0) << c.what;
      EXPECT_EQ(request->result, OBJ_R_FILE_D05) << c.what;
      EXPECT_EQ(open_data_files(), before) << c.what;
      EXPECT_EQ(objfile_count, 0) << c.what;
      // Also shows that a refused open for writing does not repair or overwrite the header.
      EXPECT_EQ(file_bytes(part("d05")), c.bytes) << c.what;
    }
  }
  // Stale bytes beyond the valid entries are ignored.
  write_file_bytes(part("d05"), header_bytes(kLayoutVersion, 9, 1, {4, 0, -3}));
  EXPECT_EQ(open_base(OBJ_OP_OPEN_WRITE), 1) << request->result;
}

// A damaged engine file gives the code of its part; what was opened before it is closed again.
TEST_F(ObjfileSet, DamagedEngineFileGivesItsCodeAndLeavesNoFileOpen) {
  struct damaged_part {
    const char* ext;
    int code;
  };
  const damaged_part cases[] = {{"d01", OBJ_R_FILE_D01},
                                {"d02", OBJ_R_FILE_D02},
                                {"d03", OBJ_R_FILE_D03},
                                {"d04", OBJ_R_FILE_D04}};
  ASSERT_EQ(close_base(OBJ_OP_CLOSE), 1);
  int before = open_data_files();
  for (const damaged_part& c : cases) {
    // Kept so that the part can be put back at the end of the row; otherwise the next row would
    // have two damaged parts and could report the wrong one.
    std::vector<uint8_t> kept = file_bytes(part(c.ext));
    write_file_bytes(part(c.ext), std::vector<uint8_t>(64, 0xa5));
    EXPECT_EQ(open_base(OBJ_OP_OPEN_WRITE), 0) << c.ext;
    EXPECT_EQ(request->result, c.code) << c.ext;
    EXPECT_LT(request->engine_result, 0) << c.ext;
    EXPECT_EQ(open_data_files(), before) << c.ext;
    write_file_bytes(part(c.ext), kept);
  }
  // With the last part put back the object file opens, so the failed opens spoiled none of the
  // other parts.
  EXPECT_EQ(open_base(OBJ_OP_OPEN_WRITE), 1) << request->result;
}

// ---- Close ---------------------------------------------------------------------------------

TEST_F(ObjfileSet, CloseAfterOnlyIdsWereHandedOutSavesTheHeaderWithoutRebuild) {
  write_object(1, "alpha");
  write_object(2, "beta");
  objfile_desc* d = desc();
  // The records above were written by the engine alone, so the test enters the two ids and the
  // change state by hand, as if creates had handed them out.
  d->last_id = 2;
  d->change_state = OBJFILE_IDS_ISSUED;
  std::vector<uint8_t> d01 = file_bytes(part("d01"));
  // A rebuild has to open the data files again, so an unchanged number of opens proves that none
  // ran, although the close operation asks for one.
  int64_t opens = rec_io_call_count(REC_IO_OP_OPEN);
  ASSERT_EQ(close_base(OBJ_OP_CLOSE_REBUILD), 1) << request->result;
  EXPECT_EQ(rec_io_call_count(REC_IO_OP_OPEN), opens) << "a rebuild opened the data files again";
  EXPECT_EQ(file_bytes(part("d05")), header_bytes(kLayoutVersion, 2, 0, {}));
  std::vector<uint8_t> d01_after = file_bytes(part("d01"));
  // The close writes the data file's changed header fields, nothing else.
  ASSERT_EQ(d01_after.size(), d01.size());
  // The first 24 bytes are left out because the close may change header fields there; everything
  // after them must be the same.
  EXPECT_TRUE(std::equal(d01.begin() + 24, d01.end(), d01_after.begin() + 24));
  EXPECT_EQ(open_data_files(), 0);
}

TEST_F(ObjfileSet, WhatEachCloseWritesToTheHeader) {
  struct close_case {
    const char* what;
    int32_t open_op;  // 0: the object file created in SetUp
    uint8_t change_state;
    int32_t close_op;
    bool header_saved;
  };
  // The header is saved only when the object file is open for writing and its state is "ids
  // issued" or "rewritten". The read-only rows use a state that would otherwise save, so they show
  // that the open mode decides first.
  const close_case cases[] = {
      {"unchanged, op 23", 0, OBJFILE_UNCHANGED, OBJ_OP_CLOSE_REBUILD, false},
      {"engine-start mark, op 24", 0, OBJFILE_ENGINE_STARTED, OBJ_OP_CLOSE, false},
      {"ids handed out, op 24", 0, OBJFILE_IDS_ISSUED, OBJ_OP_CLOSE, true},
      {"rewritten, op 24", 0, OBJFILE_REWRITTEN, OBJ_OP_CLOSE, true},
      {"read-only, op 23", OBJ_OP_OPEN_READ, OBJFILE_IDS_ISSUED, OBJ_OP_CLOSE_REBUILD, false},
      {"read-only, op 24", OBJ_OP_OPEN_READ, OBJFILE_IDS_ISSUED, OBJ_OP_CLOSE, false},
  };
  for (const close_case& c : cases) {
    // The first row uses the object file left open by SetUp. Each row ends with a close, so the
    // later ones open it again, for writing unless the row names another operation.
    if (desc() == nullptr) {
      ASSERT_EQ(open_base(c.open_op != 0 ? c.open_op : OBJ_OP_OPEN_WRITE), 1) << c.what;
    }
    // The file is set to last id 0 while the descriptor gets 5, so the two differ before the
    // close: 5 in the file afterwards means that the header was saved, 0 that it was not.
    write_file_bytes(part("d05"), header_bytes(kLayoutVersion, 0, 0, {}));
    objfile_desc* d = desc();
    d->last_id = 5;
    d->change_state = c.change_state;
    ASSERT_EQ(close_base(c.close_op), 1) << c.what << ": " << request->result;
    EXPECT_EQ(file_bytes(part("d05")), header_bytes(kLayoutVersion, c.header_saved ? 5 : 0, 0, {}))
        << c.what;
  }
}

TEST_F(ObjfileSet, CloseWithRebuildCompactsBothDataFilesAndRebuildsTheirIndexFiles) {
  write_object(1, "alpha");
  write_object(2, "beta");
  write_object(3, "gamma");
  write_attribute(1, "a", "bc");
  write_attribute(1, "b", "cd");
  write_attribute(3, "c", "de");
  delete_object("beta");
  delete_attribute(1);  // "b", the newest of object 1
  objfile_desc* d = desc();
  d->last_id = 3;
  d->change_state = OBJFILE_REWRITTEN;
  // Measured after the deletes but before the close. A delete only marks its record, so the bytes
  // of "b" are still part of this size.
  size_t d02_size = file_bytes(part("d02")).size();
  ASSERT_EQ(close_base(OBJ_OP_CLOSE_REBUILD), 1)
      << request->result << " " << request->engine_result;
  // The body of the deleted attribute is 23 + 1 + 2 = 26 bytes, and 3 more bytes go with each
  // record in the data file.
  EXPECT_EQ(file_bytes(part("d02")).size(), d02_size - (3 + 26)) << "one record shorter";
  EXPECT_EQ(file_bytes(part("d05")), header_bytes(kLayoutVersion, 3, 0, {}));
  EXPECT_EQ(open_data_files(), 0);

  ASSERT_EQ(open_base(OBJ_OP_OPEN_WRITE), 1) << request->result;
  d = desc();
  record_counts objects = count_records(d->obj_file_no, request->session);
  record_counts attributes = count_records(d->attr_file_no, request->session);
  EXPECT_EQ(objects.live, 2);
  EXPECT_EQ(objects.deleted, 0);
  EXPECT_EQ(attributes.live, 2);
  EXPECT_EQ(attributes.deleted, 0);
  // No stale key is left: a walk of ".d03" meets only live records, in name order.
  std::vector<uint8_t> buffer(65536);
  int deleted = 0;
  std::vector<std::string> walked;
  // Written out here instead of calling walk_names, which skips deleted records and would hide the
  // stale key this walk looks for.
  int rc = rec_read_first_key_n(d->obj_file_no, d->obj_index_no, 0, buffer.data(), 65536, &deleted,
                                request->session);
  while (rc == 0) {
    EXPECT_EQ(deleted, 0);
    walked.emplace_back(reinterpret_cast<const char*>(&buffer[6]));
    rc = rec_read_next_key_n(d->obj_file_no, d->obj_index_no, 0, buffer.data(), 65536, &deleted,
                             request->session);
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"alpha", "gamma"}));
  uint8_t owner[4];
  rec_put_i32(owner, 1);
  ASSERT_EQ(rec_read_key_n(d->attr_file_no, d->attr_index_no, 0, owner, buffer.data(), 65536,
                           &deleted, request->session),
            0);
  EXPECT_EQ(deleted, 0);
  // Byte 22 is the first one of the attribute name. Object 1 had "a" and the newer "b"; with "b"
  // gone after the rebuild, the lookup by owner must arrive at "a".
  EXPECT_EQ(buffer[22], 'a');
}

TEST_F(ObjfileSet, CloseWithoutRebuildLeavesDeletedRecordsInPlace) {
  write_object(1, "alpha");
  write_object(2, "beta");
  delete_object("alpha");
  objfile_desc* d = desc();
  d->last_id = 2;
  d->change_state = OBJFILE_REWRITTEN;
  ASSERT_EQ(close_base(OBJ_OP_CLOSE), 1) << request->result;
  // The header is saved by this close as well; only the rebuild is left out.
  EXPECT_EQ(file_bytes(part("d05")), header_bytes(kLayoutVersion, 2, 0, {}));
  ASSERT_EQ(open_base(OBJ_OP_OPEN_WRITE), 1) << request->result;
  record_counts objects = count_records(desc()->obj_file_no, request->session);
  EXPECT_EQ(objects.live, 1);
  EXPECT_EQ(objects.deleted, 1);
  // The deleted record keeps its key.
  char key[128] = "alpha";
  std::vector<uint8_t> buffer(65536);
  int deleted = 0;
  ASSERT_EQ(rec_read_key_n(desc()->obj_file_no, desc()->obj_index_no, 0, key, buffer.data(), 65536,
                           &deleted, request->session),
            0);
  // The lookup succeeds and reports the record as deleted, so a caller must test the flag and not
  // the return code alone.
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(walk_names(), (std::vector<std::string>{"beta"}));
}

// With no live record left, the rebuilt data file is empty and gets an empty index file, so the
// object file opens again.
TEST_F(ObjfileSet, RebuildOfDataFilesWithoutLiveRecordsLeavesAnObjectFileThatOpens) {
  write_object(1, "alpha");
  write_object(2, "beta");
  write_attribute(1, "a", "bc");
  delete_object("alpha");
  delete_object("beta");
  delete_attribute(1);
  desc()->last_id = 2;
  desc()->change_state = OBJFILE_REWRITTEN;
  ASSERT_EQ(close_base(OBJ_OP_CLOSE_REBUILD), 1)
      << request->result << " " << request->engine_result;
  EXPECT_TRUE(path_exists(part("d03")));
  EXPECT_TRUE(path_exists(part("d04")));
  ASSERT_EQ(open_base(OBJ_OP_OPEN_WRITE), 1) << request->result;
  EXPECT_EQ(request->result, OBJ_OK);
  record_counts objects = count_records(desc()->obj_file_no, request->session);
  record_counts attributes = count_records(desc()->attr_file_no, request->session);
  // Deleted records are added in, because a file that merely held marked records would also have
  // no live ones.
  EXPECT_EQ(objects.live + objects.deleted, 0);
  EXPECT_EQ(attributes.live + attributes.deleted, 0);
  EXPECT_TRUE(walk_names().empty());
  // The empty object file takes new records and keeps them over another close.
  write_object(3, "gamma");
  desc()->last_id = 3;
  // This state saves the header but starts no rebuild, so the close leaves the new record in the
  // index file that the earlier rebuild made.
  desc()->change_state = OBJFILE_IDS_ISSUED;
  ASSERT_EQ(close_base(OBJ_OP_CLOSE_REBUILD), 1) << request->result;
  ASSERT_EQ(open_base(OBJ_OP_OPEN_WRITE), 1) << request->result;
  EXPECT_EQ(walk_names(), (std::vector<std::string>{"gamma"}));
}

// The same through the object operations a host calls: every object deleted, a close with
// rebuild, and the object file opens again, empty.
TEST_F(ObjfileSet, DeletingEveryObjectThenClosingWithRebuildLeavesAnObjectFileThatOpens) {
  for (const char* name : {"alpha", "beta"}) {
    std::snprintf(request->object_name, sizeof request->object_name, "%s", name);
    // For a create this field carries the type text, so the objects get an empty type.
    request->attribute_name[0] = '\0';
    ASSERT_EQ(call(base, OBJ_OP_CREATE_OBJECT), 1) << request->result;
  }
  for (const char* name : {"alpha", "beta"}) {
    std::snprintf(request->object_name, sizeof request->object_name, "%s", name);
    ASSERT_EQ(call(base, OBJ_OP_DELETE_OBJECT), 1) << request->result;
  }
  // Here the delete operation set the state itself. Without it the close below would skip the
  // rebuild that this test is about.
  EXPECT_EQ(desc()->change_state, OBJFILE_REWRITTEN);
  ASSERT_EQ(close_base(OBJ_OP_CLOSE_REBUILD), 1)
      << request->result << " " << request->engine_result;
  ASSERT_EQ(open_base(OBJ_OP_OPEN_WRITE), 1) << request->result;
  EXPECT_EQ(request->result, OBJ_OK);
  EXPECT_EQ(count_records(desc()->obj_file_no, request->session).live, 0);
  std::snprintf(request->object_name, sizeof request->object_name, "%s", "alpha");
  // The call returns 0 when the object does not exist, just as it does for other failures, so the
  // result code is needed to tell them apart.
  EXPECT_EQ(call(base, OBJ_OP_TEST_OBJECT), 0);
  EXPECT_EQ(request->result, OBJ_R_NO_OBJECT);
}

// A ".d05" stream whose close fails: it holds a byte that cannot be flushed.
FILE* stream_failing_at_close() {
  // The device can be opened, but a write to it fails for lack of space. The byte waits in the
  // stream's buffer until fclose tries to flush it, so the failure comes at the close and not
  // before. Where the device cannot be opened the result is null, which the caller asserts
  // against.
  FILE* full = std::fopen("/dev/full", "wb");
  if (full != nullptr) std::fputc('x', full);
  return full;
}

TEST_F(ObjfileSet, FailingClosesGiveTheLastFailureAndStillCloseEverything) {
  struct failing_close {
    const char* what;
    int engine_close_fault;  // n-th engine file close that fails, 0 none
    bool header_close_fails;
    bool header_write_fails;
    int code;
  };
  // The numbers count engine file closes: the first is ".d01", and ".d02" comes third, after
  // another engine file. The last two rows have two failures each and show that the later one
  // replaces the code of the earlier: ".d01" and ".d05" together give OBJ_R_CLOSE_D05.
  const failing_close cases[] = {
      {".d01", 1, false, false, OBJ_R_CLOSE_D01},
      {".d02", 3, false, false, OBJ_R_CLOSE_D02},
      {"header write", 0, false, true, OBJ_R_HEADER_WRITE},
      {".d05", 0, true, false, OBJ_R_CLOSE_D05},
      {".d01 and .d05", 1, true, false, OBJ_R_CLOSE_D05},
      {".d02 and header write", 3, false, true, OBJ_R_HEADER_WRITE},
  };
  for (const failing_close& c : cases) {
    if (desc() == nullptr) {
      ASSERT_EQ(open_base(OBJ_OP_OPEN_WRITE), 1) << c.what;
    }
    objfile_desc* d = desc();
    // "Ids issued" makes the close write the header. In the other rows the state is unchanged, so
    // no header is written and only the closes themselves can fail.
    d->change_state = c.header_write_fails ? OBJFILE_IDS_ISSUED : OBJFILE_UNCHANGED;
    if (c.header_close_fails || c.header_write_fails) {
      // The close under test closes whatever stream the descriptor holds, so the real one must be
      // closed here before its pointer is replaced, or it would stay open.
      std::fclose(d->header_file);
      // A stream opened with "rb" takes no writes, which makes the header write fail while its
      // close still works.
      d->header_file =
          c.header_close_fails ? stream_failing_at_close() : std::fopen(part("d05").c_str(), "rb");
      ASSERT_NE(d->header_file, nullptr);
    }
    if (c.engine_close_fault != 0)
      rec_io_fail_nth(REC_IO_OP_CLOSE, c.engine_close_fault, REC_IO_FAULT_FAIL);
    EXPECT_EQ(close_base(OBJ_OP_CLOSE_REBUILD), 0) << c.what;
    EXPECT_EQ(request->result, c.code) << c.what;
    // Clears a fault that may still be armed before the next row opens the object file again.
    rec_io_clear_faults();
    // A failed close still gives up its slot, so the caller has nothing left to close a second
    // time.
    EXPECT_EQ(objfile_count, 0) << c.what;
    EXPECT_EQ(open_data_files(), 0) << c.what;
  }
  EXPECT_EQ(open_base(OBJ_OP_OPEN_WRITE), 1) << request->result;
}

TEST_F(ObjfileSet, RebuildFailuresGiveTheirCodes) {
  std::string missing = dir + "/missing.d01";
  // Called directly, without an open object file; the request only carries the session and
  // receives the engine's code.
  EXPECT_EQ(obj_rebuild_file(request, missing.c_str(), (dir + "/missing.d03").c_str(),
                             OBJ_REBUILD_OBJECTS),
            OBJ_R_REBUILD_OPEN);
  EXPECT_LT(request->engine_result, 0);
  // The rebuild calls below open ".d01" themselves, so the object file is closed first.
  ASSERT_EQ(close_base(OBJ_OP_CLOSE), 1);
  // An index file that cannot be made: the data file is closed again all the same.
  std::string no_dir = dir + "/no/such/dir.d03";
  EXPECT_EQ(obj_rebuild_file(request, part("d01").c_str(), no_dir.c_str(), OBJ_REBUILD_OBJECTS),
            OBJ_R_REBUILD_INDEX);
  EXPECT_EQ(open_data_files(), 0);
  // The close with rebuild reports the failing half. Learn how many file opens the rebuild of
  // ".d01" takes, then let the next one, the open of ".d02", fail.
  int64_t opens = rec_io_call_count(REC_IO_OP_OPEN);
  ASSERT_EQ(
      obj_rebuild_file(request, part("d01").c_str(), part("d03").c_str(), OBJ_REBUILD_OBJECTS),
      OBJ_OK);
  // The second half of the rebuild starts after this many opens: if the first half takes n, open n
  // + 1 belongs to ".d02".
  int64_t per_rebuild = rec_io_call_count(REC_IO_OP_OPEN) - opens;
  ASSERT_EQ(open_base(OBJ_OP_OPEN_WRITE), 1);
  // Without this state the close would not rebuild at all, and the armed fault would not be
  // reached.
  desc()->change_state = OBJFILE_REWRITTEN;
  // Armed after open_base, so that the opens made there are not counted.
  rec_io_fail_nth(REC_IO_OP_OPEN, static_cast<int>(per_rebuild) + 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(close_base(OBJ_OP_CLOSE_REBUILD), 0);
  EXPECT_EQ(request->result, OBJ_R_REBUILD_D02);
  rec_io_clear_faults();
  EXPECT_EQ(open_data_files(), 0);
  // The first half failing: its open is the first.
  ASSERT_EQ(open_base(OBJ_OP_OPEN_WRITE), 1);
  desc()->change_state = OBJFILE_REWRITTEN;
  rec_io_fail_nth(REC_IO_OP_OPEN, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(close_base(OBJ_OP_CLOSE_REBUILD), 0);
  EXPECT_EQ(request->result, OBJ_R_REBUILD_D01);
  rec_io_clear_faults();
  // After a failure in either half the object file can still be opened for writing.
  EXPECT_EQ(open_base(OBJ_OP_OPEN_WRITE), 1) << request->result;
}

// ---- One writer across processes -----------------------------------------------------------

// A second process that opens the object file for writing and holds it until told to go.
struct writer_process {
  // Stays -1 when the pipes cannot be made and becomes -1 when the fork fails, so the test checks
  // for a positive value before it waits for a status.
  pid_t pid = -1;
  int to_child = -1;
  int from_child = -1;
};

// The child ends its own library only; it never returns into the test runner.
writer_process start_writer(const std::string& base, int32_t start_op, int32_t open_op) {
  // "down" brings the go byte to the child, "up" brings its one status byte back. Each side closes
  // the ends it does not use, so that a read meets the end of the pipe when the other process is
  // gone instead of waiting for ever.
  int down[2], up[2];
  writer_process w;
  if (::pipe(down) != 0 || ::pipe(up) != 0) return w;
  w.pid = ::fork();
  if (w.pid == 0) {
    ::close(down[1]);
    ::close(up[0]);
    // Means failure until the library start, its result and the open have all succeeded.
    char status = 'f';
    if (obj_library_start(start_op) == 1 && obj_request_block()->result == 0 &&
        objfile_open(base.c_str(), open_op) == 1) {
      status = 'o';
    }
    // Sent only after the open has returned, so a parent that has read 'o' knows that the object
    // file is held.
    if (::write(up[1], &status, 1) != 1) ::_exit(3);
    char go;
    // Waits here with the object file open. If the parent ends without a word, the read returns 0
    // and the child exits with 4.
    if (::read(down[0], &go, 1) != 1) ::_exit(4);
    // Ends the library so that the object file is given up in the regular way. _exit then leaves
    // without running the exit handlers inherited from the test process.
    obj_library_end();
    ::_exit(status == 'o' ? 0 : 2);
  }
  ::close(down[0]);
  ::close(up[1]);
  w.to_child = down[1];
  w.from_child = up[0];
  return w;
}

char writer_status(const writer_process& w) {
  char status = 0;
  // Waits for the child's byte; a child that died before sending it gives 0, which is neither 'o'
  // nor 'f'.
  if (::read(w.from_child, &status, 1) != 1) return 0;
  return status;
}

int finish_writer(writer_process& w) {
  char go = 'g';
  if (::write(w.to_child, &go, 1) != 1) return -1;
  int status = 0;
  ::waitpid(w.pid, &status, 0);
  ::close(w.to_child);
  ::close(w.from_child);
  // An exit code of 0 means that the child had the object file open and was told to go, 2 that it
  // could not open it. A child ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct single_writer_case {
  const char* what;
  int32_t start_op;
  int second_writer_code;
  bool readers_share;  // a read-only open succeeds beside the writer
};

struct SingleWriter : ObjfileSet, ::testing::WithParamInterface<single_writer_case> {};

TEST_P(SingleWriter, SecondWriterIsRefusedAndChangesNothing) {
  const single_writer_case& c = GetParam();
  // The record, its id and the saved header are there before the writer starts, so that the
  // read-only open further down has a name to find.
  write_object(1, "alpha");
  desc()->last_id = 1;
  desc()->change_state = OBJFILE_IDS_ISSUED;
  ASSERT_EQ(close_base(OBJ_OP_CLOSE_REBUILD), 1);
  obj_library_end();  // the child starts from a library that is not running

  writer_process w = start_writer(base, c.start_op, OBJ_OP_OPEN_WRITE);
  ASSERT_GT(w.pid, 0);
  ASSERT_EQ(writer_status(w), 'o') << "the first writer could not open";
  // Started only after the writer has reported, and in the same locking mode, so this process is
  // surely the second one.
  ASSERT_EQ(obj_library_start(c.start_op), 1);
  request = obj_request_block();

  // The five files as they stand while the writer holds them; the same list is read again after
  // the attempts below.
  std::vector<std::vector<uint8_t>> before;
  for (const char* ext : {"d01", "d02", "d03", "d04", "d05"})
    before.push_back(file_bytes(part(ext)));
  EXPECT_EQ(open_base(OBJ_OP_OPEN_WRITE), 0);
  EXPECT_EQ(request->result, c.second_writer_code);
  EXPECT_EQ(open_data_files(), 0);
  // A create would delete the writer's files: it is refused before anything is deleted.
  EXPECT_EQ(open_base(OBJ_OP_CREATE_FILE), 0);
  // The code for a refused create is the same with locking on and off.
  EXPECT_EQ(request->result, OBJ_R_FILE_D05);
  EXPECT_EQ(open_data_files(), 0);
  if (c.readers_share) {
    EXPECT_EQ(open_base(OBJ_OP_OPEN_READ), 1) << request->result;
    EXPECT_EQ(walk_names(), (std::vector<std::string>{"alpha"}));
    // Asks for a rebuild on purpose: on a read-only object file that must write nothing, and the
    // comparison below includes this close.
    EXPECT_EQ(close_base(OBJ_OP_CLOSE_REBUILD), 1);
  }
  std::vector<std::vector<uint8_t>> after;
  for (const char* ext : {"d01", "d02", "d03", "d04", "d05"})
    after.push_back(file_bytes(part(ext)));
  EXPECT_EQ(after, before);

  EXPECT_EQ(finish_writer(w), 0);
  // The writer has ended its library and exited by now, so the same open that was refused above
  // must succeed.
  EXPECT_EQ(open_base(OBJ_OP_OPEN_WRITE), 1)
      << "the writer's lock outlived it: " << request->result;
}

INSTANTIATE_TEST_SUITE_P(
    LockingOffAndOn, SingleWriter,
    ::testing::Values(single_writer_case{"locking off", OBJ_OP_ENGINE_START, OBJ_R_FILE_D05, false},
                      single_writer_case{"locking on", OBJ_OP_ENGINE_START_LOCKING, OBJ_R_FILE_D05,
                                         true}),
    [](const ::testing::TestParamInfo<single_writer_case>& info) {
      // gtest allows only letters, digits and underscores in a parameter name, so the text in
      // "what", which has a space, cannot be used here.
      return std::string(info.param.start_op == OBJ_OP_ENGINE_START ? "LockingOff" : "LockingOn");
    });

}  // namespace
