// The public header compiles as C (C99, warnings as errors), with a C caller of the slot-tree
// walk: a C callback reading the pair through the C accessors.
#include <gtest/gtest.h>

#include <string>

#include "support/c_header_check.h"
#include "support/scratch_dir.h"

namespace {

const char* kCaller = R"(#include <string.h>
#include "objdb/qelista.h"
static void count_long_values(const CPairNode* pair, void* context) {
  if (strlen(cpairnode_value(pair)) > 3 && cpairnode_info(pair) != 0) ++*(int*)context;
}
int caller(char* list, char* element) {
  int count = 0;
  int32_t tree = slottree_create();
  slottree_add_value(tree, "key", "value", 0);
  slottree_for_each(tree, count_long_values, &count);
  slottree_delete(tree);
  if (list_pop_first_n(list, element, QELISTA_VALUE_SIZE) != QELISTA_DONE) return -1;
  return count;
}
)";

TEST(Header, CompilesAsC) {
  scratch_dir scratch{"qelista"};
  expect_compiles_as_c(scratch.str(), kCaller);
}

}  // namespace
