// The C compile check of the public headers, through the system's cc.
#include "support/c_header_check.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_files.h"

// Writes the caller's source to disk, has the shell run the compiler on it and takes exit status 0
// as success.
void expect_compiles_as_c(const std::string& dir, const char* caller) {
  if (std::system("command -v cc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C compiler (cc)";
  std::string root = __FILE__;
  // Cutting at the last match matters when a parent folder is also called tests:
  // /w/tests/p/tests/support/x.cc gives /w/tests/p.
  root = root.substr(0, root.rfind("/tests/"));
  const std::string source = dir + "/caller.c";
  write_file(source, caller);
  std::string command = "cc -std=c99 -pedantic -Wall -Wextra -Werror -fsyntax-only -I'" + root +
                        "/include' '" + source + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}
