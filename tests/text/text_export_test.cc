// The export (`_qe_ld_51`, op 17): its exact layout, the choice and order of objects, the
// failures that leave no output file, and an export read back by an import into a new object
// file with exactly the documented differences.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "objdb/objdb_progress.h"
#include "objstore/obj_codes.h"
#include "engine/data/rec_file_io.h"
#include "text/text_fixture.h"
#include "objdb/objdb_calls.h"

namespace {

const std::string sep = ",\n                       ";  // comma, newline, 23 blanks

// A text of n characters that is no number, has no blank or comma at either end, and whose
// every position can be told from its neighbours': letters with blanks among them, and colons
// when colon is set (a list element's line must not hold one: it would read as a key).
std::string patterned(size_t n, char first, bool colon) {
  std::string text;
  for (size_t i = 0; i < n; ++i)
    text += i % 41 == 17 ? ' '
            : colon && i % 53 == 29 ? ':'
                                    : static_cast<char>(first + i % 23);
  text.back() = 'z';
  return text;
}

struct TextExport : TextFixture {
  std::string out;

  void SetUp() override {
    TextFixture::SetUp();
    out = path("out.txt");
    ASSERT_EQ(objdb_create_file(objfile.c_str()), 1);
  }

  int export_names(const char* names) {
    return objdb_export(objfile.c_str(), out.c_str(), names);
  }

  // The object P of the layout example: attributes are walked newest first, so l, t, f are
  // written in this order to come out as f, t, l.
  void make_p() {
    ASSERT_EQ(objdb_create_object(objfile.c_str(), "P", "A\nB"), 1);
    ASSERT_EQ(objdb_set_list(objfile.c_str(), "P", "l", "p\nq"), 1);
    ASSERT_EQ(objdb_set_text(objfile.c_str(), "P", "t", "hi"), 1);
    ASSERT_EQ(objdb_set_number(objfile.c_str(), "P", "f", 1.5), 1);
  }
};

TEST_F(TextExport, LayoutExampleCharacterForCharacter) {
  make_p();
  ASSERT_EQ(export_names(""), 1) << objdb_result();
  EXPECT_EQ(read_file(out),
            "\n\nObject: P"
            "\n        Type : A" + sep + "B"
            "\n        f : 1.500000"
            "\n        t : hi"
            "\n        l : p" + sep + "q");
  EXPECT_EQ(slot_of(objfile), -1);  // the object file is closed again
}

TEST_F(TextExport, NumbersEmptyValuesAndBareObjects) {
  ASSERT_EQ(objdb_create_object(objfile.c_str(), "bare", ""), 1);
  ASSERT_EQ(objdb_create_object(objfile.c_str(), "v", "one"), 1);
  ASSERT_EQ(objdb_set_list(objfile.c_str(), "v", "gap", "p\n\nq"), 1);
  ASSERT_EQ(objdb_add_attribute(objfile.c_str(), "v", "empty"), 1);
  ASSERT_EQ(objdb_set_number(objfile.c_str(), "v", "neg", -0.5), 1);
  ASSERT_EQ(objdb_set_number(objfile.c_str(), "v", "two", 2), 1);
  ASSERT_EQ(export_names(""), 1) << objdb_result();
  EXPECT_EQ(read_file(out),
            "\n\nObject: bare"
            "\n\nObject: v"
            "\n        Type : one"
            "\n        two : 2.000000"
            "\n        neg : -0.500000"
            "\n        empty : "
            "\n        gap : p" + sep + sep + "q");
}

TEST_F(TextExport, EmptyObjectFileGivesAnEmptyText) {
  ASSERT_EQ(export_names(""), 1) << objdb_result();
  EXPECT_TRUE(path_exists(out));
  EXPECT_EQ(read_file(out), "");
}

TEST_F(TextExport, ListedObjectsComeInTheOrderOfTheList) {
  for (const char* name : {"a", "b", "c"}) ASSERT_EQ(objdb_create_object(objfile.c_str(), name, ""), 1);
  ASSERT_EQ(objdb_delete_object(objfile.c_str(), "b"), 1);
  ASSERT_EQ(export_names(""), 1);
  EXPECT_EQ(read_file(out), "\n\nObject: a\n\nObject: c");  // key order, deleted ones left out
  ASSERT_EQ(export_names("c\na"), 1);
  EXPECT_EQ(read_file(out), "\n\nObject: c\n\nObject: a");
}

TEST_F(TextExport, FailuresLeaveNoOutputFile) {
  ASSERT_EQ(objdb_create_object(objfile.c_str(), "a", ""), 1);
  EXPECT_EQ(export_names("a\nmissing"), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_NO_OBJECT);
  EXPECT_FALSE(path_exists(out));
  EXPECT_EQ(export_names(std::string(200, 'n').c_str()), 0);  // no name that long exists
  EXPECT_EQ(objdb_result(), OBJ_R_NO_OBJECT);
  EXPECT_FALSE(path_exists(out));
  EXPECT_EQ(objdb_export(objfile.c_str(), path("no-dir/out.txt").c_str(), ""), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_OUTPUT_CREATE);
  ASSERT_EQ(std::remove((objfile + ".d02").c_str()), 0);
  EXPECT_EQ(export_names(""), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_FILE_D02);
}

TEST_F(TextExport, ExportThenImportGivesTheSameObjectsWithTheDocumentedDifferences) {
  make_p();
  ASSERT_EQ(objdb_create_object(objfile.c_str(), "Q", "P"), 1);
  ASSERT_EQ(objdb_set_text(objfile.c_str(), "Q", "Code", "12"), 1);
  ASSERT_EQ(objdb_set_list(objfile.c_str(), "Q", "gap", "p\n\nq"), 1);
  ASSERT_EQ(objdb_add_attribute(objfile.c_str(), "Q", "empty"), 1);
  ASSERT_EQ(export_names(""), 1) << objdb_result();
  const std::string copy = path("copy");
  ASSERT_EQ(objdb_import_new(copy.c_str(), out.c_str()), 1) << objdb_result();

  struct same {
    const char* object;
    const char* attribute;
    char kind;
    const char* text;
    double number;
    const char* why;
  };
  const same rows[] = {
      {"P", "type", 0, "A\nB", 0, "type list"},
      {"P", "f", 'f', "", 1.5, "number"},
      {"P", "t", 'c', "hi", 0, "text"},
      {"P", "l", 'x', "p\nq", 0, "list"},
      {"Q", "type", 0, "P", 0, "type text of one element"},
      {"Q", "Code", 'f', "", 12, "a text that reads as a number comes back as a number"},
      {"Q", "gap", 'x', "p\n \nq", 0, "an empty list element comes back as one blank"},
      {"Q", "empty", 'c', "", 0, "empty text"},
  };
  for (const same& row : rows) {
    value_read got = read_value(copy, row.object, row.attribute);
    EXPECT_EQ(got.ok, 1) << row.why;
    EXPECT_EQ(got.text, row.text) << row.why;
    if (row.kind != 0) {
      EXPECT_EQ(got.kind, row.kind) << row.why;
    }
    if (row.kind == 'f') {
      EXPECT_EQ(got.number, row.number) << row.why;
    }
  }
  // Attribute names keep their case, and the attributes of each object are walked in the
  // opposite order after the import.
  const std::string again = path("again.txt");
  ASSERT_EQ(objdb_export(copy.c_str(), again.c_str(), "P"), 1);
  EXPECT_EQ(read_file(again),
            "\n\nObject: P"
            "\n        Type : A" + sep + "B"
            "\n        l : p" + sep + "q"
            "\n        t : hi"
            "\n        f : 1.500000");
  ASSERT_EQ(objdb_export(copy.c_str(), again.c_str(), "Q"), 1);
  EXPECT_NE(read_file(again).find("\n        Code : 12.000000"), std::string::npos);
}

// Values far longer than 255 characters: the export writes each text value and each list
// element on one line, a number with all its digits, and the import reads those lines whole.
TEST_F(TextExport, LongValuesComeBackWholeFromTheirExport) {
  const std::string e1 = patterned(2000, 'a', false), e2 = patterned(2000, 'b', false),
                    e3 = patterned(2000, 'c', false);
  const struct {
    const char* attribute;
    char kind;
    std::string text;  // kinds c and x
    double number;     // kind f
    const char* why;
  } rows[] = {
      {"t300", 'c', patterned(300, 'a', true), 0, "a text of 300 characters"},
      {"t6000", 'c', patterned(6000, 'b', true), 0, "a text of 6000 characters"},
      {"full", 'c', patterned(6143 - 4, 'c', true), 0, "name and text fill the 6143 bytes"},
      {"big", 'f', "", 1e300, "1e300 is written with 301 digits"},
      {"most", 'f', "", -DBL_MAX, "the most negative number: 317 characters"},
      {"list", 'x', e1 + "\n" + e2 + "\n" + e3, 0, "a list of three 2000-character elements"},
      {"l2", 'x', patterned(6143 - 2 - 2, 'd', false) + "\nq", 0, "a list filling 6143 bytes"},
  };
  ASSERT_EQ(objdb_create_object(objfile.c_str(), "L", ""), 1);
  for (const auto& row : rows) {
    const char* const o = objfile.c_str();
    const int ok = row.kind == 'f'   ? objdb_set_number(o, "L", row.attribute, row.number)
                   : row.kind == 'c' ? objdb_set_text(o, "L", row.attribute, row.text.c_str())
                                     : objdb_set_list(o, "L", row.attribute, row.text.c_str());
    ASSERT_EQ(ok, 1) << row.why << ": " << objdb_result();
  }
  ASSERT_EQ(export_names(""), 1) << objdb_result();
  // The longest text is on one line of the export.
  ASSERT_NE(read_file(out).find("\n        full : " + rows[2].text + "\n"), std::string::npos);
  const std::string copy = path("copy");
  ASSERT_EQ(objdb_import_new(copy.c_str(), out.c_str()), 1) << objdb_result();
  EXPECT_FALSE(path_exists(path("out.obe")));
  for (const auto& row : rows) {
    value_read got = read_value(copy, "L", row.attribute);
    EXPECT_EQ(got.ok, 1) << row.why;
    EXPECT_EQ(got.kind, row.kind) << row.why;
    if (row.kind == 'f') {
      EXPECT_EQ(got.number, row.number) << row.why;
    } else {
      EXPECT_EQ(got.text.size(), row.text.size()) << row.why;
      EXPECT_TRUE(got.text == row.text) << row.why;  // not printed: thousands of characters
    }
  }
}

}  // namespace

namespace {

struct number_case {
  double number;
  const char* written;  // the text after "n : "
  const char* why;
};

// Every stored double comes back bit for bit from its export: in six decimals where they read
// back exactly, else in the shortest text that does.
TEST_F(TextExport, NumbersComeBackBitForBit) {
  const number_case cases[] = {
      {2, "2.000000", "six decimals that read back exactly stay"},
      {-0.5, "-0.500000", "a negative number"},
      {12.5, "12.500000", "a number of the example"},
      {-0.0, "-0.000000", "a negative zero keeps its sign"},
      {1e-07, "1e-07", "too small for six decimals"},
      {0.1234567, "0.1234567", "more digits than six decimals"},
      {3.14159265358979, "3.14159265358979", "fifteen digits"},
      {1.0 / 3.0, "0.3333333333333333", "a fraction without an end"},
      {1e300, nullptr, "a large number reads back from its six decimals"},
      {DBL_MAX, nullptr, "the largest double"},
      {5e-324, "5e-324", "the smallest denormal"},
      {-DBL_MIN, "-2.2250738585072014e-308", "the smallest normal, negative"},
  };
  for (const number_case& c : cases) {
    ASSERT_EQ(objdb_create_file(objfile.c_str()), 1);
    ASSERT_EQ(objdb_create_object(objfile.c_str(), "v", ""), 1);
    ASSERT_EQ(objdb_set_number(objfile.c_str(), "v", "n", c.number), 1) << c.why;
    ASSERT_EQ(export_names(""), 1) << c.why;
    const std::string written = read_file(out);
    const std::string head = "\n\nObject: v\n        n : ";
    ASSERT_EQ(written.rfind(head, 0), 0u) << c.why;
    if (c.written != nullptr) {
      EXPECT_EQ(written.substr(head.size()), c.written) << c.why;
    }
    const std::string copy = path("copy");
    ASSERT_EQ(objdb_import_new(copy.c_str(), out.c_str()), 1) << c.why << " " << objdb_result();
    value_read got = read_value(copy, "v", "n");
    EXPECT_EQ(got.kind, 'f') << c.why;
    EXPECT_EQ(std::memcmp(&got.number, &c.number, sizeof got.number), 0)
        << c.why << ": " << got.number;
    ASSERT_EQ(objdb_close_file(copy.c_str()), 1);
  }
}

}  // namespace

namespace {

struct progress_seen {
  std::string work;
  int64_t reports = 0;
  int64_t last_done = -1;
  int64_t last_total = -1;
  bool backwards = false;
};

void note_progress(void* context, const char* work, int64_t done, int64_t total) {
  progress_seen* seen = static_cast<progress_seen*>(context);
  seen->work = work;
  if (done < seen->last_done) seen->backwards = true;
  seen->reports += 1;
  seen->last_done = done;
  seen->last_total = total;
}

// The import reports the bytes of its text read, ending at the whole; the export counts the
// objects it has written; nothing is reported once the function is taken away.
TEST_F(TextExport, LongWorkReportsItsProgressToTheHostsFunction) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "Object: o" + std::to_string(i) + "\n  n : 1\n";
  progress_seen imported;
  objdb_set_progress(note_progress, &imported);
  const std::string copy = path("copy");
  write_file(path("in.txt"), text);
  ASSERT_EQ(objdb_import_new(copy.c_str(), path("in.txt").c_str()), 1) << objdb_result();
  EXPECT_EQ(imported.work, "import");
  EXPECT_GT(imported.reports, 2);
  EXPECT_FALSE(imported.backwards);
  EXPECT_EQ(imported.last_done, imported.last_total);
  EXPECT_GE(imported.last_total, static_cast<int64_t>(text.size()));

  progress_seen exported;
  objdb_set_progress(note_progress, &exported);
  ASSERT_EQ(objdb_export(copy.c_str(), out.c_str(), ""), 1);
  EXPECT_EQ(exported.work, "export");
  EXPECT_EQ(exported.reports, 1000);
  EXPECT_EQ(exported.last_done, 1000);

  objdb_set_progress(nullptr, nullptr);
  progress_seen none;
  ASSERT_EQ(objdb_export(copy.c_str(), out.c_str(), ""), 1);
  EXPECT_EQ(none.reports, 0);
  EXPECT_EQ(exported.reports, 1000);
}

// A read that fails anywhere in an export, also in a later batch after text was written,
// gives either the whole text, the same as the key walk writes (the batches give way to the key
// walk, which then reads without the fault), or a failed export without an output file.
TEST_F(TextExport, AFailedReadGivesTheWholeTextOrNone) {
  for (int i = 0; i < 120; ++i) {
    const std::string o = "o" + std::to_string((i * 37) % 120);
    ASSERT_EQ(objdb_create_object(objfile.c_str(), o.c_str(), i % 2 ? "t" : ""), 1);
    ASSERT_EQ(objdb_set_text(objfile.c_str(), o.c_str(), "colour", i % 3 ? "red" : "blue"), 1);
    ASSERT_EQ(objdb_set_number(objfile.c_str(), o.c_str(), "size", i), 1);
  }
  ASSERT_EQ(objdb_close_file_compacting(objfile.c_str()), 1);
  ::setenv("OBJDB_EXPORT_CACHE_KB", "0", 1);
  ASSERT_EQ(export_names(""), 1);
  const std::string expected = read_file(out);
  ::setenv("OBJDB_EXPORT_CACHE_KB", "2", 1);  // many batches
  const int64_t before = rec_io_call_count(REC_IO_OP_READ);
  ASSERT_EQ(export_names(""), 1);
  ASSERT_EQ(read_file(out), expected);
  const int64_t reads = rec_io_call_count(REC_IO_OP_READ) - before;
  int whole_after_a_fault = 0;
  for (int n = 1; n <= reads; ++n) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads) + " fails");
    std::remove(out.c_str());
    rec_io_fail_nth(REC_IO_OP_READ, n, REC_IO_FAULT_FAIL);
    const int ok = export_names("");
    rec_io_clear_faults();
    if (ok == 1) {
      EXPECT_EQ(read_file(out), expected);
      ++whole_after_a_fault;
    } else {
      EXPECT_FALSE(path_exists(out));
    }
  }
  EXPECT_GT(whole_after_a_fault, 0);
  ::unsetenv("OBJDB_EXPORT_CACHE_KB");
}

// A read that fails late in an export made in many batches, after a part of the text has gone
// to the file, makes the batches give way to the key walk: the text is written anew, whole.
TEST_F(TextExport, AReadFailingInALaterBatchStillGivesTheWholeText) {
  const std::string remark(100, 'r');
  for (int i = 0; i < 3000; ++i) {
    const std::string o = "o" + std::to_string((i * 37) % 3000);
    ASSERT_EQ(objdb_create_object(objfile.c_str(), o.c_str(), ""), 1);
    ASSERT_EQ(objdb_set_text(objfile.c_str(), o.c_str(), "remark", remark.c_str()), 1);
    ASSERT_EQ(objdb_set_text(objfile.c_str(), o.c_str(), "note", remark.c_str()), 1);
    ASSERT_EQ(objdb_set_number(objfile.c_str(), o.c_str(), "size", i), 1);
  }
  ASSERT_EQ(objdb_close_file_compacting(objfile.c_str()), 1);
  ::setenv("OBJDB_EXPORT_CACHE_KB", "0", 1);
  ASSERT_EQ(export_names(""), 1);
  const std::string expected = read_file(out);
  ASSERT_GT(expected.size(), 2 * 256 * 1024u);  // more than the text buffer holds
  ::setenv("OBJDB_EXPORT_CACHE_KB", "64", 1);
  const int64_t before = rec_io_call_count(REC_IO_OP_READ);
  ASSERT_EQ(export_names(""), 1);
  const int64_t reads = rec_io_call_count(REC_IO_OP_READ) - before;
  for (const int64_t n : {reads * 3 / 4, reads * 9 / 10}) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads) + " fails");
    std::remove(out.c_str());
    rec_io_fail_nth(REC_IO_OP_READ, static_cast<int>(n), REC_IO_FAULT_FAIL);
    EXPECT_EQ(export_names(""), 1) << objdb_result();
    rec_io_clear_faults();
    EXPECT_TRUE(read_file(out) == expected) << read_file(out).size() << " bytes";
  }
  ::unsetenv("OBJDB_EXPORT_CACHE_KB");
}

}  // namespace
