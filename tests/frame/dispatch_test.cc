// The dispatcher's own outcomes: unknown operation codes, write operations on a read-only object
// file, the write mode that opening operations imply, and the clearing of the engine result.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "frame/obj_dispatch.h"
#include "objdb/rec_data.h"
#include "objstore/obj_codes.h"

namespace {

struct DispatchFixture : ::testing::Test {
  std::unique_ptr<obj_request> request = std::make_unique<obj_request>();
  objfile_desc desc{};

  void SetUp() override {
    std::memset(request.get(), 0, sizeof(obj_request));
    request->objfile = &desc;
    request->engine_result = -77;  // left by an earlier call
    request->result = 99;
    std::strcpy(request->object_name, "left over");
    std::strcpy(desc.name, "/tmp/some/objfile");
  }
};

// What the fake operation saw when it ran.
struct Seen {
  int calls = 0;
  int32_t write_mode_at_run = -1;
  int32_t desc_write_mode_at_run = -1;
};
Seen seen;

int fake_operation(obj_request* request) {
  ++seen.calls;
  seen.write_mode_at_run = rec_get_write_opens();
  seen.desc_write_mode_at_run = request->objfile->write_mode;
  return 42;
}

TEST_F(DispatchFixture, CodesOutsideTheTableGive11AndChangeOnlyTheEngineResultAndWriteMode) {
  for (int32_t op : {0, 29, -1, 1000, INT32_MIN}) {
    SCOPED_TRACE(op);
    SetUp();
    desc.write_mode = 1;
    rec_set_write_opens(0);
    request->op = op;
    auto before = std::make_unique<obj_request>();
    std::memcpy(before.get(), request.get(), sizeof(obj_request));
    objfile_desc desc_before = desc;

    obj_dispatch(request.get());

    EXPECT_EQ(request->result, OBJ_R_BAD_OP);
    EXPECT_EQ(request->engine_result, 0);
    EXPECT_EQ(rec_get_write_opens(), 1);
    // Apart from result and engine_result the block is byte for byte what it was.
    before->result = request->result;
    before->engine_result = request->engine_result;
    EXPECT_EQ(std::memcmp(before.get(), request.get(), sizeof(obj_request)), 0);
    EXPECT_EQ(std::memcmp(&desc_before, &desc, sizeof(desc)), 0);
  }
}

TEST_F(DispatchFixture, WriteOperationsOnAReadOnlyObjectFileGive36WithoutRunning) {
  // Ops 1, 2, 4, 5, 6, 7 and 26 need write mode; every other code passes the check.
  for (int32_t op = OBJ_OP_FIRST; op <= OBJ_OP_LAST; ++op) {
    SCOPED_TRACE(op);
    SetUp();
    desc.write_mode = 0;
    seen = Seen{};
    request->op = op;
    obj_op_entry entry = *obj_op_lookup(op);
    entry.run = fake_operation;

    obj_dispatch_entry(request.get(), &entry);

    bool needs_write = op == 1 || op == 2 || (op >= 4 && op <= 7) || op == 26;
    EXPECT_EQ(request->engine_result, 0);
    if (needs_write) {
      EXPECT_EQ(request->result, OBJ_R_READ_ONLY);
      EXPECT_EQ(seen.calls, 0);
    } else {
      EXPECT_EQ(request->result, 42);
      EXPECT_EQ(seen.calls, 1);
    }
  }
}

TEST_F(DispatchFixture, OpeningOperationsSetOrClearTheWriteModeBeforeTheyRun) {
  struct Case {
    int32_t op;
    int32_t mode_before;
    int32_t mode_at_run;  // in the descriptor and the library-wide flag
  };
  const Case cases[] = {
      {15, 0, 1}, {16, 0, 1}, {20, 0, 1}, {21, 0, 1}, {28, 0, 1},  // set
      {17, 1, 0}, {22, 1, 0},                                       // clear
      {8, 1, 1},  {8, 0, 0},  {23, 1, 1}, {24, 0, 0},               // untouched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    SetUp();
    desc.write_mode = c.mode_before;
    rec_set_write_opens(1 - c.mode_before);
    seen = Seen{};
    request->op = c.op;
    obj_op_entry entry = *obj_op_lookup(c.op);
    entry.run = fake_operation;

    obj_dispatch_entry(request.get(), &entry);

    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.write_mode_at_run, c.mode_at_run);
    EXPECT_EQ(seen.desc_write_mode_at_run, c.mode_at_run);
    EXPECT_EQ(desc.write_mode, c.mode_at_run);
    EXPECT_EQ(request->result, 42);
  }
}

TEST_F(DispatchFixture, EveryCodeOneToTwentyEightHasATableEntry) {
  for (int32_t op = OBJ_OP_FIRST; op <= OBJ_OP_LAST; ++op) EXPECT_NE(obj_op_lookup(op), nullptr);
  EXPECT_EQ(obj_op_lookup(0), nullptr);
  EXPECT_EQ(obj_op_lookup(29), nullptr);
}

TEST_F(DispatchFixture, ARequestWithoutObjectFileIsRefusedNotCrashed) {
  request->objfile = nullptr;
  request->op = 8;
  obj_dispatch(request.get());
  EXPECT_EQ(request->result, OBJ_R_BAD_OP);
  EXPECT_EQ(request->engine_result, 0);
  obj_dispatch(nullptr);  // must simply return
}

}  // namespace
