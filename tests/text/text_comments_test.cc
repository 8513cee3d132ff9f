// Comment blanking: comments become blanks of the same length with their line ends kept, a
// slash that opens no comment passes unchanged, and the work text ends with the character 26.
// A comment the text never closes stops the import at the line where it opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "objstore/obj_codes.h"
#include "text/text_comments.h"
#include "text/text_fixture.h"
#include "text/text_format.h"
#include "objdb/objdb_calls.h"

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
  const char* note = nullptr;  // what follows the character 26 (a comment left open)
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
    {"/* open", "       ", "a comment left open runs to the end, and where it opened is noted",
     "\x1a/*open comment at line 1\n/* open"},
    {"a\nb /* x\r\nc", "a\nb     \r\n ",
     "the note names the line of the opening, and that line as the source has it",
     "\x1a/*open comment at line 2\nb /* x\r"},
    {"", "", "an empty text"},
};

TEST(TextComments, BlanksCommentsKeepingLineEnds) {
  for (const blank_case& c : cases) {
    EXPECT_EQ(blank(c.source), std::string(c.work) + '\x1a' + (c.note != nullptr ? c.note : ""))
        << c.why;
  }
}

struct open_comment_case {
  const char* text;
  int code;
  int line_number;
  const char* line;  // as the report shows it
  const char* why;
};

using TextOpenComment = TextFixture;

TEST_F(TextOpenComment, StopsTheImportAtTheLineWhereItOpened) {
  const open_comment_case cases[] = {
      {"Object: a\nx: 1 /* open\ny: 2\n", OBJ_R_TEXT_COMMENT_OPEN, 2, "x: 1 /* open",
       "a comment opened after a value"},
      {"Object: a\n/* closed */\n/* open\n\nObject: b\n", OBJ_R_TEXT_COMMENT_OPEN, 3, "/* open",
       "a closed comment before it does not count"},
      {"Object: a\nx: 1\n/*", OBJ_R_TEXT_COMMENT_OPEN, 3, "/*", "a bare opening at the end"},
      {"Object: a\nbad\n/* open", OBJ_R_TEXT_NO_COLON, 2, "bad",
       "a bad line before it stops first"},
      {"Object: a\ntags: a,\n/* open", OBJ_R_TEXT_COMMENT_OPEN, 3, "/* open",
       "an open comment is named before the open list it cut short"},
  };
  for (const open_comment_case& c : cases) {
    EXPECT_EQ(import_new(c.text), 0) << c.why;
    EXPECT_EQ(objdb_result(), c.code) << c.why;
    EXPECT_EQ(read_file(path("objects.obe")),
              "\nFATAL ERROR in the following line: (line number " + std::to_string(c.line_number) +
                  ")\n>>>" + c.line + "<<<\n     ZEL - error " + std::to_string(c.code) + ".")
        << c.why;
  }
}

TEST_F(TextOpenComment, TextAfterACharacter26IsNotRead) {
  // The text ends at its first character 26: a comment opened after it is no part of the text.
  EXPECT_EQ(import_new(std::string("Object: a\nx: 1\n\x1a/* open")), 1) << objdb_result();
  EXPECT_EQ(read_value(objfile, "a", "x").number, 1);
}

TEST_F(TextOpenComment, AnObjectLineWithoutANameIsRefused) {
  for (const char* text : {"Object:\nx: 1\n", "Object: a\nobject :   \n"}) {
    EXPECT_EQ(import_new(text), 0) << text;
    EXPECT_EQ(objdb_result(), OBJ_R_TEXT_NO_OBJECT_NAME) << text;
  }
}

}  // namespace
