// The fixture of the host-facing tests: a fresh folder per test (support/scratch_test.h), removed
// afterwards unless the test failed, and object-file paths inside it.
#ifndef OBJDB_TESTS_HOSTS_FIXTURE_H
#define OBJDB_TESTS_HOSTS_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "support/scratch_test.h"

class HostsTest : public ScratchTest {
 protected:
  HostsTest() : ScratchTest("hosts") {}
  void TearDown() override {
    if (HasFailure()) scratch.keep();
  }
};

#endif
