// The fixture of the host-facing tests: a fresh folder under OBJDB_TEST_TMP per test, removed
// afterwards, and object-file paths inside it.
#ifndef OBJDB_TESTS_HOSTS_FIXTURE_H
#define OBJDB_TESTS_HOSTS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class HostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("OBJDB_TEST_TMP");
    const std::filesystem::path root = base != nullptr && base[0] != '\0'
                                           ? std::filesystem::path(base)
                                           : std::filesystem::temp_directory_path();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = root / "hosts" / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }
  // The path of name inside the test's folder.
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

#endif
