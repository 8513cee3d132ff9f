// List strings: taking elements off either end, appending (with empty elements kept), the
// bounded variants refusing without change, duplicates, splitting at a separator, and the
// containment test in the direction an attribute condition uses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qelista.h"

namespace {

// Checks lists kept as newline-separated text in plain char buffers, which the pop and append
// calls edit in place. The empty text holds no element, "\n" holds one empty element, and a final
// newline ends the element before it instead of starting another. Most tests run a table of cases;
// in this one a row gives the list before the call, the element taken off and the list left
// behind. The forms ending in _n also take the size of the buffer they write to, terminator
// included, and leave the list as it was when the result does not fit.
struct pop_case {
  const char* list;
  const char* element;
  const char* rest;
};

TEST(ListPop, FirstElement) {
  const pop_case cases[] = {
      {"a\nb\nc", "a", "b\nc"},
      {"one", "one", ""},
      {"\nb", "", "b"},     // a leading newline is an empty first element
      {"a\n", "a", ""},     // a final newline ends the last element
      {"a\n\n", "a", "\n"}, // "a" and an empty element: the empty one stays
      {"\n", "", ""},
  };
  for (const auto& c : cases) {
    char list[64], element[64];
    std::strcpy(list, c.list);
    // Filling the buffer with 'X' makes an element that was not written, or not terminated, show
    // up in the comparison.
    std::memset(element, 'X', sizeof element);
    EXPECT_EQ(list_pop_first(list, element), QELISTA_DONE) << '"' << c.list << '"';
    EXPECT_STREQ(element, c.element) << '"' << c.list << '"';
    EXPECT_STREQ(list, c.rest) << '"' << c.list << '"';
  }
}

TEST(ListPop, LastElement) {
  // What is left must still count the same elements. Taking "b" from "a\n\nb" leaves "a\n\n",
  // because "a\n" would mean "a" alone and lose the empty element. Likewise "\nb" leaves "\n",
  // because the empty text would mean no element at all.
  const pop_case cases[] = {
      {"a\nb\nc", "c", "a\nb"},
      {"a\nb\n", "b", "a"},
      {"one", "one", ""},
      {"\nb", "b", "\n"},       // the empty first element stays
      {"a\n\n", "", "a"},
      {"a\n\nb", "b", "a\n\n"}, // the empty middle element stays
      {"\n", "", ""},
  };
  for (const auto& c : cases) {
    char list[64], element[64];
    std::strcpy(list, c.list);
    std::memset(element, 'X', sizeof element);
    EXPECT_EQ(list_pop_last(list, element), QELISTA_DONE) << '"' << c.list << '"';
    EXPECT_STREQ(element, c.element) << '"' << c.list << '"';
    EXPECT_STREQ(list, c.rest) << '"' << c.list << '"';
  }
}

TEST(ListPop, EmptyListAndNullFail) {
  char list[8] = "", element[8] = "junk";
  EXPECT_EQ(list_pop_first(list, element), QELISTA_FAILED);
  // A failed pop on an empty list clears the element, so a caller does not go on with the previous
  // one.
  EXPECT_STREQ(element, "");
  std::strcpy(element, "junk");
  EXPECT_EQ(list_pop_last(list, element), QELISTA_FAILED);
  EXPECT_STREQ(element, "");
  EXPECT_EQ(list_pop_first(nullptr, element), QELISTA_FAILED);
  EXPECT_EQ(list_pop_last(list, nullptr), QELISTA_FAILED);
}

// An object name buffer is 128 bytes; a longer element must not overrun it.
TEST(ListPop, BoundedFormsRefuseAnElementThatDoesNotFit) {
  std::string long_name(200, 'n');
  std::string text = long_name + "\nshort";
  char list[512], element[128];
  std::strcpy(list, text.c_str());
  // The first element needs 200 + 1 bytes and the buffer has 128. The list must stay whole, or the
  // name would be lost.
  EXPECT_EQ(list_pop_first_n(list, element, sizeof element), QELISTA_FAILED);
  EXPECT_EQ(std::string(list), text);
  EXPECT_EQ(list_pop_last_n(list, element, sizeof element), QELISTA_DONE);
  EXPECT_STREQ(element, "short");
  // With "short" gone, the long name is also the last element, so this end refuses it too.
  EXPECT_EQ(list_pop_last_n(list, element, sizeof element), QELISTA_FAILED);
  EXPECT_EQ(std::string(list), long_name);
  char exact[4];
  std::strcpy(list, "abc\nd");
  EXPECT_EQ(list_pop_first_n(list, exact, sizeof exact), QELISTA_DONE);  // 3 + 1 fits
  EXPECT_STREQ(exact, "abc");
  // A size of 0 leaves no room even for the terminator, so "d" stays in the list.
  EXPECT_EQ(list_pop_first_n(list, exact, 0), QELISTA_FAILED);
  EXPECT_STREQ(list, "d");
}

TEST(ListAppend, Cases) {
  // An empty element needs a newline of its own to be seen: "a" plus "" gives "a\n\n", since "a\n"
  // reads as "a" alone. An element that contains a newline goes in as several elements.
  const struct {
    const char* list;
    const char* element;
    const char* result;
  } cases[] = {
      {"", "a", "a"},
      {"a", "b", "a\nb"},
      {"a\n", "b", "a\nb"},  // the final newline of the old list is the separator
      {"", "", "\n"},        // one empty element
      {"a", "", "a\n\n"},    // "a" and an empty element
      {"\n", "b", "\nb"},
      {"a", "b\nc", "a\nb\nc"},
  };
  for (const auto& c : cases) {
    char list[64];
    std::strcpy(list, c.list);
    EXPECT_EQ(list_append(list, c.element), QELISTA_DONE);
    EXPECT_STREQ(list, c.result) << '"' << c.list << "\" + \"" << c.element << '"';
  }
  char list[8] = "";
  EXPECT_EQ(list_append(list, nullptr), QELISTA_FAILED);
  EXPECT_EQ(list_append(nullptr, "a"), QELISTA_FAILED);
}

// Appending elements one by one and taking them off again gives the same elements, whatever
// mix of empty and non-empty ones.
TEST(ListAppend, ElementsRoundTripThroughBothEnds) {
  const std::vector<std::vector<std::string>> sequences = {
      {"a"}, {""}, {"", ""}, {"a", ""}, {"", "b"}, {"a", "", "c"}, {"", "", "x", "", ""},
      {"red", "green", "blue"},
  };
  for (const auto& elements : sequences) {
    char list[128] = "";
    for (const auto& e : elements) ASSERT_EQ(list_append(list, e.c_str()), QELISTA_DONE);
    // For {"a", "", "c"} the buffer grows from "a" to "a\n\n" to "a\n\nc", which counts as 3.
    EXPECT_EQ(list_count_elements(list), static_cast<int>(elements.size())) << '"' << list << '"';
    char copy[128], element[128];
    // Popping uses the list up, so the pass from the back needs its own copy. That pass meets the
    // elements in reverse and inserts each at the front to restore the order.
    std::strcpy(copy, list);
    std::vector<std::string> from_front, from_back;
    while (list_pop_first(list, element) == QELISTA_DONE) from_front.push_back(element);
    while (list_pop_last(copy, element) == QELISTA_DONE) from_back.insert(from_back.begin(), element);
    EXPECT_EQ(from_front, elements);
    EXPECT_EQ(from_back, elements);
  }
}

TEST(ListAppend, BoundedFormRefusesWithoutChange) {
  char list[8] = "abc";
  EXPECT_EQ(list_append_n(list, "def", sizeof list), QELISTA_DONE);  // "abc\ndef" + 0 = 8
  EXPECT_STREQ(list, "abc\ndef");
  EXPECT_EQ(list_append_n(list, "g", sizeof list), QELISTA_FAILED);
  EXPECT_STREQ(list, "abc\ndef");
  char small[3] = "";
  // Two characters and the terminator fill all 3 bytes.
  EXPECT_EQ(list_append_n(small, "ab", sizeof small), QELISTA_DONE);
  EXPECT_EQ(list_append_n(small, "", sizeof small), QELISTA_FAILED);  // needs "ab\n\n"
  EXPECT_STREQ(small, "ab");
}

TEST(ListAppendWithoutDuplicates, AddsOnlyNewElementsInOrder) {
  // Each new element is compared with the list as it grows: in the first row "c" is added once,
  // and its repeat then finds it there. An empty second list adds nothing here, whereas
  // list_append would add an empty element.
  const struct {
    const char* list;
    const char* more;
    const char* result;
  } cases[] = {
      {"a\nb", "b\nc\nc\na\nd", "a\nb\nc\nd"},
      {"", "x\ny\nx", "x\ny"},
      {"x", "", "x"},
      {"ab", "a\nb", "ab\na\nb"},  // whole elements compare, not substrings
      {"Type", "type", "Type\ntype"},
  };
  for (const auto& c : cases) {
    char list[64];
    std::strcpy(list, c.list);
    EXPECT_EQ(list_append_without_duplicates(list, c.more), QELISTA_DONE);
    EXPECT_STREQ(list, c.result) << '"' << c.list << "\" + \"" << c.more << '"';
  }
  char list[16] = "a\nb";
  // Source and destination are one buffer, so the call must not disturb the text it is still
  // reading.
  EXPECT_EQ(list_append_without_duplicates(list, list), QELISTA_DONE);  // the same buffer
  EXPECT_STREQ(list, "a\nb");
}

TEST(ListAppendWithoutDuplicates, BoundedFormIsAllOrNothing) {
  char list[8] = "a\nb";
  // Adding "c" and "d" alone would need exactly 8 bytes, but "e" brings it to 10. Neither of the
  // two that fit may remain.
  EXPECT_EQ(list_append_without_duplicates_n(list, "c\nd\ne", sizeof list), QELISTA_FAILED);
  EXPECT_STREQ(list, "a\nb");
  // "a" is already present and takes no room, so the result needs only 6 bytes.
  EXPECT_EQ(list_append_without_duplicates_n(list, "a\nc", sizeof list), QELISTA_DONE);
  EXPECT_STREQ(list, "a\nb\nc");
}

TEST(FirstElementLength, SplitsAtTheSeparator) {
  // The length counts the characters before the first separator, blanks included, so " colour "
  // gives 8. "a:" sets next to an empty text, which differs from the null of a text without
  // separator.
  const struct {
    const char* text;
    int separator;
    int length;
    const char* next;  // null: no separator
  } cases[] = {
      {"colour:red", ':', 6, "red"},
      {" colour : red ", ':', 8, " red "},
      {"novalue", ':', 7, nullptr},
      {":x", ':', 0, "x"},
      {"a:", ':', 1, ""},
      {"a:b:c", ':', 1, "b:c"},
      {"one\ntwo", '\n', 3, "two"},
      {"", '\n', 0, nullptr},
  };
  for (const auto& c : cases) {
    // Starting from a non-null value shows that the call itself sets next to null.
    char* next = reinterpret_cast<char*>(1);
    EXPECT_EQ(list_get_first_element_length(c.text, &next, c.separator), c.length) << c.text;
    if (c.next == nullptr) {
      EXPECT_EQ(next, nullptr) << c.text;
    } else {
      ASSERT_NE(next, nullptr) << c.text;
      EXPECT_STREQ(next, c.next) << c.text;
    }
  }
  char* next = reinterpret_cast<char*>(1);
  EXPECT_EQ(list_get_first_element_length(nullptr, &next, '\n'), 0);
  EXPECT_EQ(next, nullptr);
}

TEST(FirstElementLength, WalksEveryElement) {
  const char* text = "a\nbb\n\nccc";
  std::vector<std::string> parts;
  const char* at = text;
  for (;;) {
    char* next = nullptr;
    int length = list_get_first_element_length(at, &next, '\n');
    // The text is not cut at the separator, so the length is what bounds the element.
    parts.emplace_back(at, static_cast<size_t>(length));
    // The second test keeps a final newline from being read as one more, empty element.
    if (next == nullptr || *next == '\0') break;
    at = next;
  }
  EXPECT_EQ(parts, (std::vector<std::string>{"a", "bb", "", "ccc"}));
}

TEST(ListIs, MoreThanOneElement) {
  const struct {
    const char* text;
    int count;
  } cases[] = {
      {"", 0}, {"a", 1}, {"a\n", 1}, {"\n", 1}, {"a\nb", 2}, {"\na", 2}, {"a\n\n", 2},
      {"a\nb\nc\n", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list_count_elements(c.text), c.count) << '"' << c.text << '"';
    // Only zero or non-zero matters in the result. "a\n" is one element and so not a list, while
    // "\na" holds two.
    EXPECT_EQ(list_is(c.text) != 0, c.count > 1) << '"' << c.text << '"';
  }
  EXPECT_EQ(list_is(nullptr), 0);
  EXPECT_EQ(list_count_elements(nullptr), 0);
}

// list_is_sublist(stored, wanted): does the stored list hold every wanted element?
TEST(ListIsSublist, StoredListHoldsEveryWantedElement) {
  // Each wanted element must equal a whole stored one, and order and repeats do not matter. An
  // empty wanted text has no elements, so it holds whatever is stored.
  const struct {
    const char* stored;
    const char* wanted;
    bool holds;
  } cases[] = {
      {"red\ngreen\nblue", "green", true},
      {"red\ngreen\nblue", "blue\nred", true},  // any order
      {"red\ngreen", "green\ngreen", true},     // repeats ignored
      {"red", "red\ngreen", false},             // green is missing
      {"reddish\nblue", "red", false},          // elements, not substrings
      {"Red", "red", false},                    // exact comparison
      {"red\n\nblue", "", true},                // nothing wanted
      {"", "red", false},
      {"a\n", "a", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list_is_sublist(c.stored, c.wanted) != 0, c.holds)
        << '"' << c.stored << "\" holds \"" << c.wanted << '"';
  }
  // The two nulls act like empty lists: a null stored list lacks "a", and a null wanted list asks
  // for nothing.
  EXPECT_EQ(list_is_sublist(nullptr, "a"), 0);
  EXPECT_NE(list_is_sublist("a", nullptr), 0);
}

}  // namespace
