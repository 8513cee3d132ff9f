// Full disks and failing writes during an import into a new object file, whose records are held
// in memory and written in large writes: the file layer fails (or shortens) its n-th write for
// every n up to the last write of the import, so that every record write, every held run sent
// out (by a full run, every 256 lines, at the end) and every index and header write meets the
// fault once. A failed import must say so with a code; once the faults end, the object file it
// left checks clean (after its repair) and holds the first objects of the text, each whole but
// perhaps the last.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/rec_file_io.h"
#include "objdb/objdb_calls.h"
#include "objdb/objdb_check.h"
#include "text/text_fixture.h"

namespace {

constexpr int OBJECTS = 150;  // about 900 lines: the held runs go out at 256, 512 and 768 too

std::string name_of(int i) { return "obj-" + std::to_string((i * 37) % 1000) + "-" + std::to_string(i); }

std::string fault_text() {
  std::string t;
  for (int i = 0; i < OBJECTS; ++i) {
    t += "Object: " + name_of(i) + "\n  Type : kind-" + std::to_string(i % 3) + "\n";
    t += "  size : " + std::to_string(i) + "\n  note : " + std::string(size_t(i % 50), 'x') +
         "\n  weight : " + std::to_string(i * 2) + "\n";
  }
  return t;
}

std::vector<std::string> names_present(const std::string& objfile) {
  std::vector<char> listed(OBJECTS * 32 + 1024);
  std::vector<std::string> names;
  if (objdb_object_names(objfile.c_str(), listed.data(), int(listed.size())) != 1) return names;
  for (const char* p = listed.data(); *p != '\0';) {
    const char* end = std::strchr(p, '\n');
    if (end == nullptr) end = p + std::strlen(p);
    names.emplace_back(p, end);
    p = *end == '\n' ? end + 1 : end;
  }
  return names;
}

using ImportWriteFault = TextFixture;

TEST_F(ImportWriteFault, EveryFailedWriteFailsTheImportAndLeavesAPrefixThatChecksClean) {
  const std::string text_content = fault_text();
  for (int mode : {REC_IO_FAULT_FAIL, REC_IO_FAULT_SHORT}) {
    bool succeeded = false;
    int checked_runs = 0, failed_runs = 0;
    for (int n = 1; n <= 20000 && !succeeded; ++n) {
      SCOPED_TRACE(std::string(mode == REC_IO_FAULT_FAIL ? "failing" : "short") + " write " +
                   std::to_string(n));
      for (int part = 1; part <= 5; ++part)
        std::remove((objfile + ".d0" + std::to_string(part)).c_str());
      write_file(text, text_content);
      rec_io_fail_nth(REC_IO_OP_WRITE, n, mode);
      const int imported = objdb_import_new(objfile.c_str(), text.c_str());
      const int code = objdb_result();
      rec_io_clear_faults();
      if (imported == 1) {
        succeeded = true;
        ASSERT_EQ(int(names_present(objfile).size()), OBJECTS);
        ASSERT_EQ(objdb_close_file(objfile.c_str()), 1);
        continue;
      }
      ASSERT_NE(code, 0);
      ++failed_runs;
      objdb_close_file(objfile.c_str());
      if (std::FILE* f = std::fopen((objfile + ".d01").c_str(), "rb")) {
        std::fclose(f);
      } else {
        continue;  // the create itself failed: nothing is left
      }
      objdb_check_summary summary{};
      const int checked = objdb_check_file(objfile.c_str(), nullptr, nullptr, nullptr, &summary);
      if (checked != 0) continue;  // a file the create left unfinished, refused as damaged
      ASSERT_EQ(summary.problems, 0) << "code " << code;
      ++checked_runs;
      const std::vector<std::string> present = names_present(objfile);
      for (size_t i = 0; i < present.size(); ++i) {
        ASSERT_EQ(present[i], name_of(int(i)));
        if (i + 1 == present.size()) break;
        double size = -1, weight = -1;
        EXPECT_EQ(objdb_get_number(objfile.c_str(), present[i].c_str(), "size", &size, ""), 1);
        EXPECT_EQ(objdb_get_number(objfile.c_str(), present[i].c_str(), "weight", &weight, ""), 1);
        EXPECT_EQ(size, double(i));
        EXPECT_EQ(weight, double(i) * 2);
      }
      objdb_close_file(objfile.c_str());
    }
    EXPECT_TRUE(succeeded);
    // Nearly every failed import leaves an object file to check (only the create's own writes
    // leave none, or one refused as damaged).
    EXPECT_GT(checked_runs, failed_runs * 3 / 4) << checked_runs << " of " << failed_runs;
  }
}

}  // namespace
