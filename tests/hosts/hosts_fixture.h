// The fixture of the host-facing tests: a fresh folder per test (support/scratch_dir.h), removed
// afterwards unless the test failed, and object-file paths inside it.
#ifndef OBJDB_TESTS_HOSTS_FIXTURE_H
#define OBJDB_TESTS_HOSTS_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "support/scratch_dir.h"

class HostsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
  void TearDown() override {
    if (HasFailure()) scratch_.keep();
  }
  // The path of name inside the test's folder.
  std::string path(const std::string& name) const { return scratch_.path(name); }

 private:
  scratch_dir scratch_{"hosts"};
};

#endif
