// The public header compiles as C (C99, warnings as errors), with a C caller of the slot-tree
// walk: a C callback reading the pair through the C accessors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const char* kCaller = R"(#include <string.h>
#include "objdb/qelista.h"
static void count_long_values(const CPairNode* pair, void* context) {
  if (strlen(cpairnode_value(pair)) > 3 && cpairnode_info(pair) != 0) ++*(int*)context;
}
int caller(char* list, char* element) {
  int count = 0;
  int32_t tree = slottree_create();
  slottree_add_value(tree, "key", "value", 0);
  slottree_for_each(tree, count_long_values, &count);
  slottree_delete(tree);
  if (list_pop_first_n(list, element, QELISTA_VALUE_SIZE) != QELISTA_DONE) return -1;
  return count;
}
)";

TEST(Header, CompilesAsC) {
  if (std::system("command -v cc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C compiler (cc)";
  std::string root = __FILE__;
  root = root.substr(0, root.rfind("/tests/"));
  const char* base = std::getenv("OBJDB_TEST_TMP");
  std::filesystem::path dir = std::filesystem::path(base != nullptr && base[0] != '\0'
                                                        ? base
                                                        : std::filesystem::temp_directory_path()
                                                              .string()) /
                              "qelista" / "header_c";
  std::filesystem::create_directories(dir);
  std::string source = (dir / "caller.c").string();
  std::FILE* file = std::fopen(source.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(kCaller, file);
  std::fclose(file);
  std::string command = "cc -std=c99 -pedantic -Wall -Wextra -Werror -fsyntax-only -I'" + root +
                        "/include' '" + source + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
