// The list-string utilities of the convenience family on the caller's texts: white space trimmed
// with 107 for nothing left, non-empty elements counted, the first element taken (an empty
// leading one losing only its newline, 112 for the empty list), the first line read, splitting
// at a separator, an element or every prefixed element removed with newlines written after the
// kept ones, and the membership test; and every fixed text refused rather than overrun when a
// list, element or prefix does not fit it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/af3_limits.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"
#include "objstore/obj_codes.h"

namespace {

// A writable text holding s in exactly the bytes it needs plus room extra bytes, so that
// AddressSanitizer sees a write past what the call may use.
struct text_buffer {
  std::vector<char> bytes;
  text_buffer(const std::string& s, size_t room) : bytes(s.size() + 1 + room, '\0') {
    std::memcpy(bytes.data(), s.c_str(), s.size() + 1);
  }
  char* data() { return bytes.data(); }
  std::string text() const { return bytes.data(); }
};

TEST(Af3Trim, WhiteSpaceGoesFromBothEnds) {
  const struct {
    const char* text;
    int code;
    const char* left;
  } cases[] = {
      {"  ab  ", OBJ_OK, "ab"},
      {"\t\n ab c\r\n", OBJ_OK, "ab c"},  // inner blanks stay
      {"ab", OBJ_OK, "ab"},
      {"\v\fx", OBJ_OK, "x"},
      {"   ", OBJDB_AF3_BLANK, ""},
      {" \t\n\v\f\r", OBJDB_AF3_BLANK, ""},
      {"", OBJDB_AF3_BLANK, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    text_buffer text(c.text, 0);
    EXPECT_EQ(objdb_text_trim(text.data()), c.code);
    EXPECT_EQ(text.text(), c.left);
  }
  EXPECT_EQ(objdb_text_trim(nullptr), OBJDB_AF3_BLANK);
}

TEST(Af3Count, OnlyNonEmptyElementsCount) {
  const struct {
    const char* list;
    int count;
  } cases[] = {
      {"", 0},         {"\n\n\n", 0},  // newlines alone
      {"a\n\nb", 2},   // the empty element between does not count
      {"a", 1},        {"\na\n", 1},       {"ab\ncd\nef", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(objdb_list_count(c.list), c.count);
  }
  EXPECT_EQ(objdb_list_count(nullptr), 0);
}

TEST(Af3TakeFirst, ElementsComeOffTheFront) {
  const struct {
    const char* list;
    int code;
    const char* element;
    const char* rest;
  } cases[] = {
      {"\nabc\ndef", OBJ_OK, "", "abc\ndef"},  // only the leading newline goes
      {"\n\n", OBJ_OK, "", "\n"},
      {"a\nb", OBJ_OK, "a", "b"},
      {"a\n\nb", OBJ_OK, "a", "\nb"},
      {"a", OBJ_OK, "a", ""},
      {"a\n", OBJ_OK, "a", ""},
      {"", OBJDB_AF3_EMPTY, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    text_buffer list(c.list, 0);
    text_buffer element("stale", 0);
    EXPECT_EQ(objdb_list_take_first(list.data(), element.data()), c.code);
    EXPECT_EQ(element.text(), c.element);
    EXPECT_EQ(list.text(), c.rest);
  }
  char element[8] = "stale";
  EXPECT_EQ(objdb_list_take_first(nullptr, element), OBJDB_AF3_EMPTY);
  EXPECT_STREQ(element, "");
}

TEST(Af3TakeFirst, RepeatedTakesWalkEveryElementThenReport112) {
  char list[] = "a\n\nb\n\n";
  char element[sizeof list];
  std::vector<std::string> taken;
  while (objdb_list_take_first(list, element) == OBJ_OK) taken.push_back(element);
  EXPECT_EQ(taken, (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_STREQ(list, "");
  EXPECT_EQ(objdb_list_take_first(list, element), OBJDB_AF3_EMPTY);
}

TEST(Af3FirstLine, ReadsTheFirstLineAndLeavesTheList) {
  const struct {
    const char* list;
    int code;
    const char* line;
  } cases[] = {
      {"ab\ncd", OBJ_OK, "ab"},
      {"abc", OBJ_OK, "abc"},
      {"\nabc", OBJ_OK, ""},
      {"", OBJDB_AF3_EMPTY, ""},
      {nullptr, OBJDB_AF3_EMPTY, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list != nullptr ? c.list : "<null>");
    const std::string before = c.list != nullptr ? c.list : "";
    char line[16] = "stale";
    EXPECT_EQ(objdb_list_first(c.list, line), c.code);
    EXPECT_STREQ(line, c.line);
    if (c.list != nullptr) {
      EXPECT_EQ(std::string(c.list), before);
    }
  }
  EXPECT_EQ(objdb_list_first("abc", nullptr), OBJDB_AF3_EMPTY);
}

TEST(Af3Split, EverySeparatorEndsAToken) {
  char text[] = "a,b,,c";
  char* cursor = text;
  char* token = nullptr;
  std::vector<std::string> tokens;
  for (int i = 0; i < 4; ++i) {
    _qe_af3_26(&cursor, &token, ',');
    tokens.push_back(token);
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(cursor, text + std::strlen("a,b,,c"));  // at the terminating zero
  _qe_af3_26(&cursor, &token, ',');
  EXPECT_STREQ(token, "");
  EXPECT_EQ(cursor, text + std::strlen("a,b,,c"));
}

TEST(Af3Split, ASeparatorOfZeroNeverMovesPastTheText) {
  char text[] = "abc";
  char* cursor = text;
  char* token = nullptr;
  _qe_af3_26(&cursor, &token, '\0');
  EXPECT_EQ(token, text);
  EXPECT_EQ(cursor, text + 3);
  _qe_af3_26(&cursor, &token, '\0');
  EXPECT_EQ(cursor, text + 3);
}

TEST(Af3RemoveElement, FirstEqualElementGoesKeptOnesGainNewlines) {
  const struct {
    const char* list;
    const char* element;
    const char* after;
  } cases[] = {
      {"a\nb\nc", "b", "a\nc"},
      {"b\nc\nb", "b", "c\nb"},      // only the first; the rest stays as it was
      {"a\nb\nb", "b", "a\nb"},
      {"a\nb\nc", "x", "a\nb\nc\n"},  // not there: a newline after every element
      {"a\nb\n", "x", "a\nb\n"},
      {"a\n\nb", "", "a\nb"},        // the empty element is an element
      {"ab\nabc", "ab", "abc"},      // exact comparison
      {"abc", "ab", "abc\n"},
      {"", "a", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + "|" + c.element);
    text_buffer list(c.list, 1);
    EXPECT_EQ(objdb_list_remove(list.data(), c.element), OBJ_OK);
    EXPECT_EQ(list.text(), c.after);
  }
}

TEST(Af3RemovePrefixed, EveryElementWithThePrefixGoes) {
  const struct {
    const char* list;
    const char* prefix;
    const char* after;
  } cases[] = {
      {"apple\napricot\nbanana", "ap", "banana\n"},
      {"a\nab\nabc", "ab", "a\n"},        // shorter than the prefix: kept
      {"apple\nbanana", "z", "apple\nbanana\n"},
      {"x\n\ny", "x", "\ny\n"},           // a kept empty element is written as its newline
      {"a\nb\n\nc", "", ""},              // the empty prefix empties the list
      {"", "a", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + "|" + c.prefix);
    text_buffer list(c.list, 1);
    EXPECT_EQ(objdb_list_remove_prefixed(list.data(), c.prefix), OBJ_OK);
    EXPECT_EQ(list.text(), c.after);
  }
}

// A list of total characters made of elements of width characters, separated by newlines.
std::string list_of(size_t total, size_t width, char fill) {
  std::string list;
  while (list.size() < total) {
    if (!list.empty()) list += '\n';
    list += std::string(std::min(width, total - list.size()), fill);
  }
  return list;
}

TEST(Af3EditLimits, ListsElementsAndPrefixesThatDoNotFitAreRefusedUnchanged) {
  const std::string longest_element(AF3_EDIT_ELEMENT_BYTES - 1, 'e');
  const std::string longest_list = list_of(AF3_EDIT_LIST_BYTES - 1, 100, 'l');
  const struct {
    const char* why;
    std::string list;
    std::string pattern;
    bool prefix;  // _qe_af3_28 instead of _qe_af3_27
    int code;
    std::string after;  // when done
  } cases[] = {
      {"list of 4095 with the element", longest_list + "", std::string(100, 'l'), false, OBJ_OK,
       longest_list.substr(101)},
      {"list of 4096", longest_list + "l", "x", false, OBJ_R_TOO_LONG, ""},
      {"4095 and a newline to add", longest_list, "x", false, OBJ_R_TOO_LONG, ""},
      {"4094 and a newline to add", longest_list.substr(1), "x", false, OBJ_OK,
       longest_list.substr(1) + "\n"},
      {"element of 511", "a\n" + longest_element, longest_element, false, OBJ_OK, "a\n"},
      {"element of 512", "a", longest_element + "e", false, OBJ_R_TOO_LONG, ""},
      {"list element of 512", "a\n" + longest_element + "e", "a", false, OBJ_R_TOO_LONG, ""},
      {"prefix of 127", "a\nb", std::string(AF3_EDIT_PREFIX_BYTES - 1, 'p'), true, OBJ_OK,
       "a\nb\n"},
      {"prefix of 128", "a\nb", std::string(AF3_EDIT_PREFIX_BYTES, 'p'), true, OBJ_R_TOO_LONG, ""},
      {"list of 4096, prefix", longest_list + "l", "l", true, OBJ_R_TOO_LONG, ""},
      {"list element of 512, prefix", longest_element + "e", "", true, OBJ_R_TOO_LONG, ""},
      {"4095 kept, prefix", longest_list, "x", true, OBJ_R_TOO_LONG, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    text_buffer list(c.list, 1);
    const int code = c.prefix ? objdb_list_remove_prefixed(list.data(), c.pattern.c_str())
                              : objdb_list_remove(list.data(), c.pattern.c_str());
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(list.text(), c.code == OBJ_OK ? c.after : c.list);
  }
  char list[] = "a";
  EXPECT_EQ(objdb_list_remove(list, nullptr), OBJ_R_TOO_LONG);
  EXPECT_EQ(objdb_list_remove_prefixed(nullptr, "a"), OBJ_R_TOO_LONG);
  EXPECT_STREQ(list, "a");
}

TEST(Af3Contains, ExactElementsWithinTheLimits) {
  const std::string longest_list = list_of(AF3_CONTAINS_LIST_BYTES - 1, 50, 'l');
  const std::string longest_element(AF3_CONTAINS_ELEMENT_BYTES - 1, 'e');
  const struct {
    std::string list;
    std::string element;
    int found;
  } cases[] = {
      {"a\nb\nc", "b", 1},
      {"a\nb", "c", 0},
      {"ab", "a", 0},                    // exact comparison
      {"a\n\nb", "", 1},                 // an empty element between two
      {"", "", 0},                       // the empty list holds nothing
      {longest_list, std::string(50, 'l'), 1},
      {longest_list + "\nx", std::string(50, 'l'), 0},  // 400 or more: not looked at
      {"x\n" + std::string(397, 'e'), std::string(397, 'e'), 1},
      {longest_element, longest_element, 1},
      {longest_element + "e", longest_element + "e", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list.size());
    EXPECT_EQ(objdb_list_has(c.list.c_str(), c.element.c_str()), c.found);
  }
  EXPECT_EQ(objdb_list_has(nullptr, "a"), 0);
  EXPECT_EQ(objdb_list_has("a", nullptr), 0);
}

}  // namespace
