// The base of fixtures whose tests work in a scratch directory of their own: made when the
// fixture is constructed, checked in SetUp, and removed after the fixture's TearDown has run.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/scratch_dir.h"

struct ScratchTest : ::testing::Test {
  scratch_dir scratch;
  std::string dir;  // the directory, without a trailing slash

  explicit ScratchTest(const char* prefix = "test") : scratch(prefix), dir(scratch.str()) {}

  void SetUp() override { ASSERT_TRUE(scratch.ok()); }

  // The path of name inside the directory.
  std::string path(const std::string& name) const { return dir + "/" + name; }
};
