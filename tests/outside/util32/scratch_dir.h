// A fresh directory per test under OBJDB_TEST_TMP (or the system's temporary directory), named
// after the test, emptied first.
#ifndef UTIL32_TEST_SCRATCH_DIR_H
#define UTIL32_TEST_SCRATCH_DIR_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string scratch_dir() {
  const char* base = std::getenv("OBJDB_TEST_TMP");
  std::filesystem::path root = base != nullptr && base[0] != '\0'
                                   ? std::filesystem::path(base)
                                   : std::filesystem::temp_directory_path();
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path dir =
      root / "util32" / (std::string(info->test_suite_name()) + "." + info->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

#endif
