// Comment blanking: comments become blanks of the same length with their line ends kept, a
// slash that opens no comment passes unchanged, and the work text ends with the character 26.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "text/text_comments.h"

namespace {

std::string blank(const std::string& source_text) {
  FILE* source = std::tmpfile();
  FILE* work = std::tmpfile();
  std::fputs(source_text.c_str(), source);
  std::rewind(source);
  EXPECT_EQ(obj_blank_comments(source, work), 0);
  std::rewind(work);
  std::string out;
  int c;
  while ((c = std::getc(work)) != EOF) out.push_back(static_cast<char>(c));
  std::fclose(source);
  std::fclose(work);
  return out;
}

struct blank_case {
  const char* source;
  const char* work;  // without the final character 26
  const char* why;
};

const blank_case cases[] = {
    {"a: 1 /* note */ x", "a: 1 " "          " " x", "a comment inside a line reads as blanks"},
    {"a/*1\n2\r\n3*/b", "a   \n \r\n   b", "newlines and carriage returns stay inside a comment"},
    {"a/b", "a/b", "a slash between two letters is text"},
    {"a//b", "a//b", "two slashes are no comment"},
    {"/*/x", "   x", "slash, asterisk, slash is a whole comment"},
    {"/**/x", "    x", "the shortest comment"},
    {"a */ b", "a */ b", "a closing delimiter outside a comment is text"},
    {"/* a /* b */ c */", "            " " c *", "comments do not nest; the final slash is dropped"},
    {"a/", "a", "a slash at the very end is dropped"},
    {"/* open", "       ", "a comment left open runs to the end"},
    {"", "", "an empty text"},
};

TEST(TextComments, BlanksCommentsKeepingLineEnds) {
  for (const blank_case& c : cases) {
    EXPECT_EQ(blank(c.source), std::string(c.work) + '\x1a') << c.why;
  }
}

}  // namespace
