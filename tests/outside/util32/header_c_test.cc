// The public header compiles as C (C99, warnings as errors), with a C caller of the calls whose
// C form needs care: the double passed in two halves and a message sink.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/c_header_check.h"
#include "support/scratch_dir.h"

namespace {

const char* kCaller = R"(#include <string.h>
#include "objdb/util32.h"
static void sink(const char* text, void* context) { (void)text; (void)context; }
int caller(double value, char* buffer) {
  uint64_t bits;
  int32_t handle;
  void* block = qe_falloc(6144, &handle);
  memcpy(&bits, &value, sizeof bits);
  m_set_message_sink(sink, 0);
  m_printf("LO%d", 4);
  qe_ffree(handle);
  (void)block;
  return compiler_float_to_string((uint32_t)bits, (uint32_t)(bits >> 32), buffer);
}
)";

TEST(Header, CompilesAsC) {
  scratch_dir scratch{"util32"};
  expect_compiles_as_c(scratch.str(), kCaller);
}

}  // namespace
