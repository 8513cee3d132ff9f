// The base of the fixtures of tests that drive the engine directly: every process-wide engine
// state reset before and after each test, a scratch directory per test, and one open session.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "objdb/rec_data.h"
#include "support/engine_reset.h"
#include "support/scratch_test.h"

struct EngineSessionTest : ScratchTest {
  int session = -1;

  EngineSessionTest() : ScratchTest("engine") {}

  void SetUp() override {
    reset_engine_state();
    ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
    session = rec_open_session();
    ASSERT_GE(session, 0);
  }

  // The scratch directory goes after this, once the engine has closed its files.
  void TearDown() override { reset_engine_state(); }
};
