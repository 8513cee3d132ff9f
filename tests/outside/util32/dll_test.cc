// Loading functions of other libraries: the test plugin by path, a library the loader finds by
// name, missing libraries and functions, and refused handles.
#include <gtest/gtest.h>

#include <cstring>

#include "util32.h"

namespace {

TEST(Dll, LoadsAndCallsAFunctionByPath) {
  int32_t handle = 0;
  util32_dll_function answer =
      QeDllGetFunction(OBJDB_TEST_PLUGIN_PATH, "objdb_test_plugin_answer", &handle);
  ASSERT_NE(answer, nullptr);
  EXPECT_GT(handle, 0);
  char record[768] = "x";
  EXPECT_EQ(answer(record), 42);
  EXPECT_EQ(QeDllFree(handle), UTIL32_OK);
  // A handle is good for one release; the second is refused with an error code.
  EXPECT_EQ(QeDllFree(handle), UTIL32_E_UNKNOWN_HANDLE);
}

TEST(Dll, TheFunctionGetsTheCallersRecord) {
  int32_t handle = 0;
  util32_dll_function mark =
      QeDllGetFunction(OBJDB_TEST_PLUGIN_PATH, "objdb_test_plugin_mark", &handle);
  ASSERT_NE(mark, nullptr);
  char record[768] = "Q";
  // The function returns the first byte of the record and then writes "called" over it. Seeing
  // both effects here shows that it works on the caller's own memory and not on a copy.
  EXPECT_EQ(mark(record), 'Q');
  EXPECT_STREQ(record, "called");
  EXPECT_EQ(QeDllFree(handle), UTIL32_OK);
}

TEST(Dll, TwoLoadsHaveTheirOwnHandles) {
  int32_t first = 0, second = 0;
  ASSERT_NE(QeDllGetFunction(OBJDB_TEST_PLUGIN_PATH, "objdb_test_plugin_answer", &first), nullptr);
  ASSERT_NE(QeDllGetFunction(OBJDB_TEST_PLUGIN_PATH, "objdb_test_plugin_mark", &second), nullptr);
  // Loading the same library twice gives two handles, each of which has to be freed by itself.
  EXPECT_NE(first, second);
  EXPECT_EQ(QeDllFree(first), UTIL32_OK);
  // The library stays loaded for the other handle.
  int32_t again = 0;
  util32_dll_function answer =
      QeDllGetFunction(OBJDB_TEST_PLUGIN_PATH, "objdb_test_plugin_answer", &again);
  ASSERT_NE(answer, nullptr);
  // This function does not need a record: it returns 42 for a null pointer too.
  EXPECT_EQ(answer(nullptr), 42);
  EXPECT_EQ(QeDllFree(second), UTIL32_OK);
  EXPECT_EQ(QeDllFree(again), UTIL32_OK);
}

TEST(Dll, FindsALibraryByNameThroughTheLoader) {
  int32_t handle = 0;
  // This is the name of the C library on Linux with glibc. It has no slash, so the loader searches
  // its usual places instead of opening a path.
  EXPECT_NE(QeDllGetFunction("libc.so.6", "strlen", &handle), nullptr);
  EXPECT_GT(handle, 0);
  EXPECT_EQ(QeDllFree(handle), UTIL32_OK);
}

TEST(Dll, MissingLibraryOrFunctionGivesNullAndHandleZero) {
  const struct {
    const char* library;
    const char* function;
    const char* why;
  } cases[] = {
      {OBJDB_TEST_PLUGIN_PATH, "no_such_function", "function missing"},
      {OBJDB_TEST_PLUGIN_PATH, "", "empty function name"},
      {OBJDB_TEST_PLUGIN_PATH, nullptr, "null function name"},
      {"/no/such/library.so", "objdb_test_plugin_answer", "library missing"},
      {"libobjdb_no_such_library.so", "f", "name the loader cannot find"},
      {"", "objdb_test_plugin_answer", "empty library name"},
      {nullptr, "objdb_test_plugin_answer", "null library name"},
  };
  for (const auto& c : cases) {
    // Starts at a value other than 0 to show that each failure resets the handle, so a caller
    // never keeps an old number that looks usable.
    int32_t handle = 99;
    EXPECT_EQ(QeDllGetFunction(c.library, c.function, &handle), nullptr) << c.why;
    EXPECT_EQ(handle, 0) << c.why;
  }
  // Library and function both exist here, yet the call is refused: without a place for the handle
  // the caller could never free the library.
  EXPECT_EQ(QeDllGetFunction(OBJDB_TEST_PLUGIN_PATH, "objdb_test_plugin_answer", nullptr),
            nullptr);
}

TEST(Dll, UnknownHandlesAreRefused) {
  // Includes positive numbers such as 1, so being greater than 0 is not enough for a handle to be
  // accepted.
  const int32_t handles[] = {0, -1, 1, UTIL32_MAX_LIBRARIES, 123456, INT32_MIN};
  for (int32_t handle : handles) EXPECT_EQ(QeDllFree(handle), UTIL32_E_UNKNOWN_HANDLE) << handle;
}

TEST(Dll, FullTableRefusesAndRecovers) {
  // The limit counts handles and not distinct libraries, as every entry here comes from the same
  // plugin. Filling the table completely also relies on the earlier tests having freed all their
  // handles.
  int32_t handles[UTIL32_MAX_LIBRARIES];
  for (int i = 0; i < UTIL32_MAX_LIBRARIES; ++i) {
    ASSERT_NE(QeDllGetFunction(OBJDB_TEST_PLUGIN_PATH, "objdb_test_plugin_answer", &handles[i]),
              nullptr);
  }
  int32_t extra = 5;
  EXPECT_EQ(QeDllGetFunction(OBJDB_TEST_PLUGIN_PATH, "objdb_test_plugin_answer", &extra), nullptr);
  // A full table reports failure like a missing library does: null and handle 0.
  EXPECT_EQ(extra, 0);
  for (int32_t handle : handles) EXPECT_EQ(QeDllFree(handle), UTIL32_OK);
  // Loading works again once entries are released, so the refusal leaves no lasting state.
  EXPECT_NE(QeDllGetFunction(OBJDB_TEST_PLUGIN_PATH, "objdb_test_plugin_answer", &extra), nullptr);
  EXPECT_EQ(QeDllFree(extra), UTIL32_OK);
}

}  // namespace
