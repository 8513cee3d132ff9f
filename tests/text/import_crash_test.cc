// A process that ends in the middle of an import into a new object file: a child imports a text
// and is killed (SIGKILL, raised from the import's own progress report, so between two lines)
// at several moments, early and late, with the default node cache and with one so small that
// nodes leave it. The object file left behind must open, pass the integrity check after its
// repair, and hold exactly the objects of the text read so far, each with its values: the index
// files the import had not yet written whole are built anew from the data files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "objdb/objdb_calls.h"
#include "objdb/objdb_check.h"
#include "objdb/objdb_progress.h"
#include "support/object_files.h"
#include "support/object_names.h"
#include "text/text_fixture.h"

namespace {

constexpr int OBJECTS = 3000;

std::string name_of(int i) {
  char buffer[32];
  const unsigned scattered = (static_cast<unsigned>(i) * 40503u) % 65521u;
  std::snprintf(buffer, sizeof buffer, "n%06u-%d", scattered, i);
  return buffer;
}

std::string crash_text() {
  std::string t;
  for (int i = 0; i < OBJECTS; ++i) {
    t += "Object: " + name_of(i) + "\n  Type : kind-" + std::to_string(i % 4) + "\n";
    t += "  size : " + std::to_string(i) + "\n  colour : c" + std::to_string(i % 3) + "\n";
    t += "  tags : a,\n    b\n  weight : " + std::to_string(i * 2) + "\n";
  }
  return t;
}

// The progress function of the child: kills the process at the n-th report of the import.
void kill_at_report(void* context, const char* work, int64_t, int64_t) {
  auto* left = static_cast<int*>(context);
  if (std::strcmp(work, "import") == 0 && --*left == 0) ::raise(SIGKILL);
}

void count_problem(void* context, const char* problem) {
  static_cast<std::vector<std::string>*>(context)->push_back(problem);
}

using ImportCrash = TextFixture;

TEST_F(ImportCrash, AKilledImportLeavesTheObjectsReadSoFarInAnObjectFileThatRepairs) {
  write_file(text, crash_text());
  std::vector<std::string> names(OBJECTS);
  for (int i = 0; i < OBJECTS; ++i) names[i] = name_of(i);
  for (const char* cache : {"", "32"}) {
    for (int reports : {1, 9, 40, 80}) {  // a report every 256 lines: about 87 in all
      SCOPED_TRACE(std::string("node cache ") + (*cache != '\0' ? cache : "default") +
                   ", killed at report " + std::to_string(reports));
      remove_object_file(objfile);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (*cache != '\0') ::setenv("OBJDB_NODE_CACHE_KB", cache, 1);
        int left = reports;
        objdb_set_progress(kill_at_report, &left);
        objdb_import_new(objfile.c_str(), text.c_str());
        ::_exit(3);  // the kill did not come
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

      std::vector<std::string> problems;
      objdb_check_summary summary{};
      ASSERT_EQ(objdb_check_file(objfile.c_str(), count_problem, nullptr, &problems, &summary), 0);
      EXPECT_EQ(summary.repaired, 1);
      EXPECT_EQ(summary.problems, 0) << (problems.empty() ? "" : problems[0]);

      const std::vector<std::string> listed = object_names(objfile, OBJECTS * 32 + 1024);
      const std::set<std::string> present(listed.begin(), listed.end());
      // The objects read so far are the first ones of the text; all but the last are whole.
      const int count = static_cast<int>(present.size());
      ASSERT_GT(count, 0);
      ASSERT_LT(count, OBJECTS);
      for (int i = 0; i < count; ++i) {
        ASSERT_EQ(present.count(names[i]), 1u) << names[i];
        if (i == count - 1) break;
        double size = -1, weight = -1;
        EXPECT_EQ(objdb_get_number(objfile.c_str(), names[i].c_str(), "size", &size, ""), 1);
        EXPECT_EQ(objdb_get_number(objfile.c_str(), names[i].c_str(), "weight", &weight, ""), 1);
        EXPECT_EQ(size, i);
        EXPECT_EQ(weight, i * 2);
        // The object record written with its type line, not the one of its object line.
        char type[6144] = {};
        EXPECT_EQ(objdb_get_text(objfile.c_str(), names[i].c_str(), "type", type, ""), 1);
        EXPECT_STREQ(type, ("kind-" + std::to_string(i % 4)).c_str());
      }
      ASSERT_EQ(objdb_close_file(objfile.c_str()), 1);
    }
  }
}

}  // namespace
