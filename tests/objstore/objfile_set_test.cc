// Tests of the object file set: engine start and stop, create, open and close of object files,
// the ".d05" header and free-id stack as outside input, the close with rebuild, and the rule of
// one writer per object file across processes.
#include <gtest/gtest.h>

#include "objstore/objfile_header_format.h"
#include "objstore/objfile_set.h"
#include "objstore_fixture.h"

namespace {

using ObjfileSet = ObjstoreTest;

TEST_F(ObjfileSet, CreateWritesTheHeaderOfAnEmptyObjectFile) {
  std::vector<uint8_t> d05 = objstore_file_bytes(part("d05"));
  ASSERT_EQ(d05.size(), 36u);
  objfile_header h = objfile_header_get(d05.data());
  EXPECT_EQ(h.version, 7839);
  EXPECT_EQ(h.last_id, 0);
  EXPECT_EQ(h.free_id_count, 0);
}

}  // namespace
