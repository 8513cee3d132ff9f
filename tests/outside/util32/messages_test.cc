// Messages: a sink receives exactly the formatted text, long messages arrive whole, and without a
// sink the text goes to the OBJDB_MESSAGES file or to standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "support/test_files.h"
#include "util32.h"

namespace {

// Copies each text into the vector, so the tests do not depend on how long the pointer stays
// valid.
void collect(const char* text, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(text);
}

// The sink and the environment variable are shared by the whole process, so both are cleared
// around each test. TearDown removes the sink while got still exists; afterwards the sink's
// context would point to a destroyed vector.
struct Messages : ::testing::Test {
  scratch_dir scratch{"util32"};
  std::vector<std::string> got;
  void SetUp() override { unsetenv("OBJDB_MESSAGES"); }
  void TearDown() override {
    m_set_message_sink(nullptr, nullptr);
    unsetenv("OBJDB_MESSAGES");
  }
};

TEST_F(Messages, SinkReceivesTheFormattedTextExactly) {
  ASSERT_EQ(m_set_message_sink(collect, &got), UTIL32_OK);
  EXPECT_EQ(m_printf("An error occurred in processing an object file LOBJ44-%d", 7), UTIL32_OK);
  // The text is an argument and not the format, so its percent signs arrive unchanged.
  EXPECT_EQ(m_printf("%s", "a finished text with 100% and %d in it"), UTIL32_OK);
  EXPECT_EQ(m_printf("no directives"), UTIL32_OK);
  // An empty message is still delivered, as an empty string.
  EXPECT_EQ(m_printf("%s", ""), UTIL32_OK);
  const std::vector<std::string> expected = {
      "An error occurred in processing an object file LOBJ44-7",
      "a finished text with 100% and %d in it",
      "no directives",
      "",
  };
  EXPECT_EQ(got, expected);
}

TEST_F(Messages, LongMessageArrivesWhole) {
  m_set_message_sink(collect, &got);
  std::string long_text(20000, 'x');
  long_text += "END";
  m_printf("Error '%s' occurred", long_text.c_str());
  ASSERT_EQ(got.size(), 1u);
  // The whole message has 7 + 20003 + 10 = 20020 characters. The END mark would be lost if a fixed
  // buffer cut the text, and the single entry shows that it was not split.
  EXPECT_EQ(got[0], "Error '" + long_text + "' occurred");
}

TEST_F(Messages, NullFormatIsRefusedAndShowsNothing) {
  m_set_message_sink(collect, &got);
  EXPECT_EQ(m_printf(nullptr), UTIL32_E_NULL_ARGUMENT);
  EXPECT_TRUE(got.empty());
}

TEST_F(Messages, EnvironmentFileGetsOneLinePerMessage) {
  std::string path = scratch.str() + "/messages.txt";
  setenv("OBJDB_MESSAGES", path.c_str(), 1);
  m_printf("LO%d failed", 4);
  m_printf("%s", "second");
  // The newline is added on the way to the file and is not part of the message: the sink tests see
  // none. The second message is appended and does not overwrite the first.
  EXPECT_EQ(read_file(path), "LO4 failed\nsecond\n");
}

TEST_F(Messages, SinkWinsOverEnvironmentAndClearingItRestoresTheDefault) {
  std::string path = scratch.str() + "/messages.txt";
  setenv("OBJDB_MESSAGES", path.c_str(), 1);
  m_set_message_sink(collect, &got);
  m_printf("to the sink");
  // A null function removes the sink even when a context is passed, so the context alone has no
  // effect.
  m_set_message_sink(nullptr, &got);
  m_printf("to the file");
  EXPECT_EQ(got, std::vector<std::string>{"to the sink"});
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "to the file");
}

TEST_F(Messages, DefaultIsStandardError) {
  ::testing::internal::CaptureStderr();
  m_printf("LOBJ%d-%d", 46, 3);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "LOBJ46-3\n");
}

TEST_F(Messages, UnwritableEnvironmentFileFallsBackToStandardError) {
  setenv("OBJDB_MESSAGES", (scratch.str() + "/no/such/dir/file").c_str(), 1);
  ::testing::internal::CaptureStderr();
  // A file that cannot be opened does not lose the message; it takes the same route as with no
  // variable set, newline included.
  m_printf("still shown");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "still shown\n");
}

}  // namespace
