// The base of the fixtures of tests that drive the engine directly: every process-wide engine
// state reset before and after each test, a scratch directory per test, and one open session.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "objdb/rec_data.h"
#include "support/engine_reset.h"
#include "support/scratch_dir.h"

struct EngineSessionTest : ::testing::Test {
  scratch_dir scratch{"engine"};  // removed after TearDown has closed the engine's files
  std::string dir;
  int session = -1;

  void SetUp() override {
    reset_engine_state();
    ASSERT_TRUE(scratch.ok());
    dir = scratch.str();
    session = rec_open_session();
    ASSERT_GE(session, 0);
  }

  void TearDown() override { reset_engine_state(); }

  std::string path(const char* name) const { return dir + "/" + name; }
};
