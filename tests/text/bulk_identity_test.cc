// Whole-file identity of the bulk work: an import of a fixed text into a new object file, a
// failed import, and deletions and replaced values followed by the close with rebuild and by
// the reorganisation, each compared file by file (size and 64-bit FNV-1a checksum) against the
// files the library wrote for the same calls before imports and rebuilds held node writes and
// batched record transfers. With locking off and on, and with a node cache so small that nodes
// leave it during the work, the files must come out the same.
//
// The texts are large enough for every key to grow three levels of nodes, with names in an
// order that splits nodes in the middle as well as at the right end. A mismatch prints the size
// and checksum found.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "objdb/objdb_calls.h"
#include "support/file_prints.h"
#include "text/text_fixture.h"

namespace {

// A name of object i that does not sort in the order of i.
std::string name_of(int i) {
  const unsigned scattered = (static_cast<unsigned>(i) * 2654435761u) % 1000003u;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "unit-%07u-%d", scattered, i);
  return buffer;
}

// The fixed text: objects with one or two type lines (or none), numbers, texts, lists over
// several lines, mixed letter case in names and now and then a long value.
std::string fixed_text(int objects, bool with_types) {
  std::string t = "/* fixed text of the identity test */\n";
  const std::string long_value(3000, 'w');
  for (int i = 0; i < objects; ++i) {
    t += "\nObject: " + name_of(i) + "\n";
    if (with_types && i % 7 != 3) t += "  Type : kind-" + std::to_string(i % 9) + "\n";
    t += "  size : " + std::to_string(i * 1.5) + "\n";
    t += "  Colour : " + std::string(i % 3 == 0 ? "red" : "blue") + "\n";
    if (with_types && i % 5 == 0) t += "  type : extra,\n    more-" + std::to_string(i) + "\n";
    t += "  tags : one,\n    two-" + std::to_string(i % 11) + ",\n    three\n";
    t += "  label : item " + std::to_string(i) + "\n";
    if (i % 97 == 0) t += "  notes : " + long_value + "\n";
  }
  return t;
}

struct BulkIdentity : TextFixture {
  void TearDown() override {
    ::unsetenv("OBJDB_NODE_CACHE_KB");
    TextFixture::TearDown();
  }

  // Ends the library the fixture started and starts it again with locking as asked.
  static void restart(bool locking) {
    ASSERT_EQ(objdb_end(), 1);
    ASSERT_EQ(locking ? objdb_start_shared() : objdb_start(), 1);
  }

  void expect_files(const std::vector<file_print>& table) const { ::expect_files(dir, table); }

  void remove_object_file() const {
    for (int part = 1; part <= 5; ++part) std::remove(part_path(part).c_str());
  }
  std::string part_path(int part) const { return objfile + ".d0" + std::to_string(part); }

  // Runs body once per setting: locking off and on, the default node cache and one of 64 KiB.
  template <typename Body>
  void for_each_setting(Body body) {
    for (bool locking : {false, true}) {
      for (const char* cache : {"", "64"}) {
        SCOPED_TRACE(std::string(locking ? "locking on" : "locking off") + ", node cache " +
                     (*cache != '\0' ? cache : "default"));
        if (*cache != '\0') {
          ::setenv("OBJDB_NODE_CACHE_KB", cache, 1);
        } else {
          ::unsetenv("OBJDB_NODE_CACHE_KB");
        }
        restart(locking);
        remove_object_file();
        body();
      }
    }
  }
};

TEST_F(BulkIdentity, ImportIntoANewObjectFileWritesTheSameFiles) {
  const std::string with_types = fixed_text(3000, true);
  const std::string without_types = fixed_text(2500, false);
  for_each_setting([&] {
    // Type lines rewrite objects, so the close rebuilds both data files and their indexes.
    ASSERT_EQ(import_new(with_types), 1) << objdb_result();
    expect_files({{"obj.d01", 438742, 0xabb2f11a41649c2aull},
                  {"obj.d02", 545147, 0x9e38a895290c8025ull},
                  {"obj.d03", 576765, 0xd90ac7b1b42790d1ull},
                  {"obj.d04", 290955, 0x1c730aff8ebc8a3bull},
                  {"obj.d05", 36, 0x457e0d6d534595e1ull}});
    remove_object_file();
    // Without them nothing is rewritten: the indexes stay as the inserts grew them.
    ASSERT_EQ(import_new(without_types), 1) << objdb_result();
    expect_files({{"obj.d01", 345024, 0xd0250762a55a02d5ull},
                  {"obj.d02", 454613, 0xdec5ab8e4e0dd911ull},
                  {"obj.d03", 527769, 0x1577f0dbd6bc9c89ull},
                  {"obj.d04", 241959, 0xacb13e3eb669c83dull},
                  {"obj.d05", 36, 0xdf34be690beadd7ull}});
  });
}

// An object with more attribute names than the reader keeps (256 KiB), after a type line: its
// names are asked of the file, whose owner key the import builds again for that.
TEST_F(BulkIdentity, AnImportAskingTheFileForNamesWritesTheSameFiles) {
  std::string text = "Object: first\nType: kind\nObject: big\n";
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    text += "n" + n + "-" + std::string(1000, 'q') + ": " + n + "\n";
  }
  text += "after: 1\n";
  for (int i = 0; i < 400; ++i) {
    const std::string n = std::to_string(i);
    text += "Object: o" + std::to_string(i * 7919 % 1000) + "\nType: t" + std::to_string(i % 3) +
            "\nv: " + n + "\nw: x" + n + "\n";
  }
  for_each_setting([&] {
    ASSERT_EQ(import_new(text), 1) << objdb_result();
    expect_files({{"obj.d01", 56304, 0x7dd2e3efe0844212ull},
                  {"obj.d02", 332335, 0x25290f0da1732674ull},
                  {"obj.d03", 70473, 0xb4ed43587e36b074ull},
                  {"obj.d04", 29643, 0xe5a967335e140d38ull},
                  {"obj.d05", 36, 0x4c3367539eb7861dull}});
  });
}

TEST_F(BulkIdentity, AFailedImportKeepsWhatWasReadBeforeTheBadLine) {
  std::string text = fixed_text(1800, true);
  text += "\nObject: " + name_of(5) + "\n";  // a second object of that name stops the import
  text += fixed_text(200, true);
  for_each_setting([&] {
    ASSERT_EQ(import_new(text), 0);
    expect_files({{"obj.d01", 263168, 0xd063281476686694ull},
                  {"obj.d02", 327866, 0x54f64354f7f07380ull},
                  {"obj.d03", 364449, 0xb0062dccb24afd2cull},
                  {"obj.d04", 176631, 0xe921d7a20d422acfull},
                  {"obj.d05", 36, 0x1312ebddf1e3e695ull},
                  {"objects.obe", 105, 0x7c92597182dd3289ull}});
  });
}

TEST_F(BulkIdentity, DeletionsThenCloseWithRebuildAndReorganiseWriteTheSameFiles) {
  const std::string text = fixed_text(2500, false);
  for_each_setting([&] {
    ASSERT_EQ(import_new(text), 1) << objdb_result();
    const char* f = objfile.c_str();
    for (int i = 3; i < 2500; i += 10)
      ASSERT_EQ(objdb_delete_object(f, name_of(i).c_str()), 1) << i;
    auto live = [](int i, bool second) { return i % 10 != 3 && !(second && i % 10 == 5); };
    for (int i = 0; i < 2500; i += 7) {
      if (!live(i, false)) continue;
      ASSERT_EQ(objdb_set_number(f, name_of(i).c_str(), "size", i * 0.25), 1);
    }
    for (int i = 1; i < 2500; i += 13) {
      if (!live(i, false)) continue;
      ASSERT_EQ(objdb_delete_attribute(f, name_of(i).c_str(), "label"), 1);
    }
    ASSERT_EQ(objdb_close_file_compacting(f), 1) << objdb_result();
    expect_files({{"obj.d01", 310524, 0xa4650dca87c67de0ull},
                  {"obj.d02", 404090, 0x38186eb5d18c41ebull},
                  {"obj.d03", 511437, 0xe73afc53a12f9e10ull},
                  {"obj.d04", 205212, 0x4923de04bea8cfd9ull},
                  {"obj.d05", 1036, 0x545dc25f8d643637ull}});
    for (int i = 5; i < 2500; i += 10)
      ASSERT_EQ(objdb_delete_object(f, name_of(i).c_str()), 1) << i;
    for (int i = 2; i < 2500; i += 9) {
      if (!live(i, true)) continue;
      ASSERT_EQ(objdb_set_text(f, name_of(i).c_str(), "colour", "green"), 1);
    }
    ASSERT_EQ(objdb_close_file(f), 1);
    ASSERT_EQ(objdb_reorganise_file(f), 1) << objdb_result();
    expect_files({{"obj.d01", 276024, 0x9fa46519ab704fd0ull},
                  {"obj.d02", 358394, 0x9d87d8d23effd330ull},
                  {"obj.d03", 413445, 0xb9f1cbe0882f7dbbull},
                  {"obj.d04", 180714, 0xf57d63634425fb7eull},
                  {"obj.d05", 2036, 0xbae8c19c80d9589eull}});
  });
}

}  // namespace
