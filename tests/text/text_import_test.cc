// The import of object text into a new object file (`_qe_ld_50`, op 15) and into an existing
// one (`_qe_ld_53`, op 16): what a text creates, the codes and report of a bad line, the work
// file and report left or removed, and the restore of an existing object file after a failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "objstore/obj_codes.h"
#include "text/text_attribute_names.h"
#include "text/text_fixture.h"
#include "util32.h"
#include "objdb/objdb_calls.h"
#include "objdb/objdb_check.h"

namespace {

using TextImport = TextFixture;

const char report_head[] = "\nFATAL ERROR in the following line: (line number ";

std::string report(int line_number, const std::string& line, int code) {
  return report_head + std::to_string(line_number) + ")\n>>>" + line + "<<<\n     ZEL - error " +
         std::to_string(code) + ".";
}

TEST_F(TextImport, PumpExampleCreatesTypeNumberAndList) {
  ASSERT_EQ(import_new("Object: pump-1\n"
                       "        Type : pump,\n"
                       "               rotating\n"
                       "        flow : 12.5\n"
                       "        tags : a,\n"
                       "               b\n"),
            1)
      << objdb_result();
  value_read type = read_value(objfile, "pump-1", "type");
  EXPECT_EQ(type.ok, 1);
  EXPECT_EQ(type.text, "pump\nrotating");
  value_read flow = read_value(objfile, "pump-1", "flow");
  EXPECT_EQ(flow.ok, 1);
  EXPECT_EQ(flow.kind, 'f');
  EXPECT_EQ(flow.number, 12.5);
  value_read tags = read_value(objfile, "pump-1", "tags");
  EXPECT_EQ(tags.ok, 1);
  EXPECT_EQ(tags.kind, 'x');
  EXPECT_EQ(tags.text, "a\nb");
  // A good import leaves neither the work file nor the error report.
  EXPECT_FALSE(path_exists(path("objects.p0")));
  EXPECT_FALSE(path_exists(path("objects.obe")));
}

TEST_F(TextImport, ValueKindsKeywordsAndLineForms) {
  ASSERT_EQ(import_new("OBJECT: a\n"
                       "  number : -3e2\n"
                       "  unit : 12.5 m\n"
                       "  empty :\n"
                       "  url : http://x:80\n"
                       "  blank : ,\n"
                       "          z\n"
                       "  ends : p,\n"
                       "  :\n"
                       "  fed : kept\f dropped: text\n"
                       "\n"
                       "object: b\n"
                       "  tYpE : a\n"
                       "  type : c,\n"
                       "         d\n"),
            1)
      << objdb_result();
  struct expected {
    const char* object;
    const char* attribute;
    char kind;
    const char* text;
    double number;
    const char* why;
  };
  const expected rows[] = {
      {"a", "number", 'f', "", -300.0, "a value that reads as a number"},
      {"a", "unit", 'c', "12.5 m", 0, "a number with a unit is a text"},
      {"a", "empty", 'c', "", 0, "an empty value is an empty text"},
      {"a", "url", 'c', "http://x:80", 0, "the value runs past further colons"},
      {"a", "blank", 'x', " \nz", 0, "a lone comma is the element of one blank"},
      {"a", "ends", 'x', "p\n", 0, "a line that starts with a colon ends a list emptily"},
      {"a", "fed", 'c', "kept", 0, "a form feed ends the line's content"},
      {"b", "type", 'c', "a\nc\nd", 0, "type lines and a type list in any case append"},
  };
  for (const expected& row : rows) {
    value_read got = read_value(objfile, row.object, row.attribute);
    EXPECT_EQ(got.ok, 1) << row.why;
    if (std::string(row.attribute) != "type") {
      EXPECT_EQ(got.kind, row.kind) << row.why;
    }
    EXPECT_EQ(got.text, row.text) << row.why;
    if (row.kind == 'f') {
      EXPECT_EQ(got.number, row.number) << row.why;
    }
  }
}

struct bad_case {
  const char* text;
  int code;
  int line_number;
  const char* line;  // as shown in the report
  const char* why;
};

TEST_F(TextImport, BadLinesStopWithTheirCodeAndReport) {
  const std::string long_name = "Object: " + std::string(200, 'n') + "\n";
  const bad_case cases[] = {
      {"Object: a\n\n/* one\n two\n three */\nx: 1\nno colon here\nb: 2\n", 29, 7,
       "no colon here", "a line without colon, after a comment over three lines"},
      {"Object: a\n: ignored\n", 31, 2, ": ignored", "no key outside a list"},
      {"flow: 1\nObject: a\n", 31, 1, "flow: 1", "an attribute line before the first object"},
      {"\nType: pump\nObject: a\n", 31, 2, "Type: pump", "a type line before the first object"},
      {"Object: a\ntags: a,\nflow: 2\n", 32, 3, "flow: 2", "a key inside a list"},
      {"Object: a\ntags: a,\nb,\n\n", 27, 4, "", "the text ends inside a list (last line empty)"},
      {"Object: a\ntags: a,\n   b,   ", 27, 3, "b,", "the text ends inside a list"},
      {"Object: a\nflow: 1\nFLOW: 2\n", 8, 3, "FLOW: 2", "an attribute given twice"},
      {"Object: a\nflow: 1\nflow: a,\nb\n", 8, 3, "flow: a,", "a list for an attribute that exists"},
      {"Object: a\nObject: a\n", 10, 2, "Object: a", "an object given twice"},
      {long_name.c_str(), 14, 1, nullptr, "an object name longer than 127 bytes"},
  };
  for (const bad_case& c : cases) {
    EXPECT_EQ(import_new(c.text), 0) << c.why;
    EXPECT_EQ(objdb_result(), c.code) << c.why;
    std::string got = read_file(path("objects.obe"));
    if (c.line != nullptr) {
      EXPECT_EQ(got, report(c.line_number, c.line, c.code)) << c.why;
    } else {
      EXPECT_EQ(got.rfind(report_head + std::to_string(c.line_number) + ")", 0), 0u) << c.why;
      EXPECT_LT(got.size(), 255u + 100u) << c.why;
    }
    EXPECT_FALSE(path_exists(path("objects.p0"))) << c.why;
  }
}

TEST_F(TextImport, NewObjectFileKeepsWhatWasReadBeforeTheBadLine) {
  ASSERT_EQ(import_new("Object: a\nflow: 1\nObject: b\nbad\nObject: c\n"), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TEXT_NO_COLON);
  EXPECT_TRUE(object_exists("a"));
  EXPECT_TRUE(object_exists("b"));
  EXPECT_FALSE(object_exists("c"));
  EXPECT_EQ(read_value(objfile, "a", "flow").number, 1.0);
}

// An object with more attribute names than the reader keeps in memory (256 KiB): past them it
// asks the file whether a name exists, also after a type line, after which the import keeps no
// owner key until it needs one. A name given again past that point is refused, in any letter
// case, and the object file is whole either way.
TEST_F(TextImport, AnObjectWithMoreNamesThanTheReaderKeepsIsAskedOfTheFile) {
  auto long_name = [](int i) { return "n" + std::to_string(i) + "-" + std::string(1000, 'q'); };
  // The 300 names must pass what the reader keeps, or the file is never asked.
  ASSERT_GT(300 * 1000, TEXT_NAMES_MAX_BYTES);
  for (bool typed : {false, true}) {
    for (bool repeated : {false, true}) {
      SCOPED_TRACE(std::string(typed ? "after a type line" : "no type line") +
                   (repeated ? ", a name given again" : ""));
      std::string t = "Object: first\n";
      if (typed) t += "Type: kind\n";
      t += "Object: big\n";
      for (int i = 0; i < 300; ++i) t += long_name(i) + ": " + std::to_string(i) + "\n";
      if (repeated) t += "N0-" + std::string(1000, 'Q') + ": again\n";  // line 303 or 304
      t += "after: 1\nObject: last\nType: end\nsize: 2\n";
      const int line = typed ? 304 : 303;
      if (repeated) {
        EXPECT_EQ(import_new(t), 0);
        EXPECT_EQ(objdb_result(), OBJ_R_ATTRIBUTE_EXISTS);
        const std::string head = report_head + std::to_string(line) + ")";
        EXPECT_EQ(read_file(path("objects.obe")).rfind(head, 0), 0u);
        EXPECT_FALSE(object_exists("last"));
      } else {
        ASSERT_EQ(import_new(t), 1) << objdb_result();
        EXPECT_EQ(read_value(objfile, "big", "after").number, 1.0);
        EXPECT_EQ(read_value(objfile, "last", "size").number, 2.0);
        EXPECT_EQ(read_value(objfile, "last", "type").text, "end");
      }
      EXPECT_EQ(read_value(objfile, "big", long_name(299).c_str()).number, 299.0);
      EXPECT_EQ(read_value(objfile, "big", long_name(0).c_str()).number, 0.0);
      if (typed) {
        EXPECT_EQ(read_value(objfile, "first", "type").text, "kind");
      }
      objdb_check_summary summary{};
      ASSERT_EQ(objdb_check_file(objfile.c_str(), nullptr, nullptr, nullptr, &summary), 0);
      EXPECT_EQ(summary.problems, 0);
      ASSERT_EQ(objdb_close_file(objfile.c_str()), 1);
    }
  }
}

TEST_F(TextImport, BlanksAtTheEndsDoNotCountTowardsTheLineLimit) {
  const std::string indented = std::string(7000, ' ') + "flow : 7" + std::string(7000, '\t');
  ASSERT_EQ(import_new("Object: a\n" + indented + "\r\n"), 1) << objdb_result();
  EXPECT_EQ(read_value(objfile, "a", "flow").number, 7.0);
}

// A line is read whole while its name and value fit the 6143 bytes of an attribute's text and
// the line, trimmed, holds at most 6147 characters; any longer line is refused with 29 whole:
// nothing of it is written, and the rest of it is not read as further lines.
TEST_F(TextImport, LongLinesAreReadWholeOrRefusedWhole) {
  const std::string x6142(6142, 'x');
  const struct {
    std::string lines;  // after "Object: a"
    int code;
    int line_number;    // of the refused line
    char kind;          // of v when read
    std::string value;  // of v when read
    const char* why;
  } cases[] = {
      {"v: " + std::string(253, 'x'), 0, 0, 'c', std::string(253, 'x'),
       "a line of 256 characters (refused once)"},
      {"v : " + x6142, 0, 0, 'c', x6142, "name and value fill 6143 bytes"},
      {"v:" + x6142 + "y", 29, 2, 0, "", "name and value one byte over 6143"},
      {"v : " + std::string(6140, 'x') + ",\ny", 0, 0, 'x', std::string(6140, 'x') + "\ny",
       "a list whose name and elements fill 6143 bytes"},
      {"v : " + x6142 + "y,\nz", 29, 2, 0, "", "the first list line one byte over"},
      {"v : a,\n" + x6142 + "yz", 29, 3, 0, "", "an element line longer than 6143 bytes"},
      {"v" + std::string(6144, ' ') + ":w", 0, 0, 'c', "w", "a line of 6147 characters"},
      {"v" + std::string(6145, ' ') + ":w", 29, 2, 0, "", "a line of 6148 characters"},
      {"v: " + std::string(100000, 'x') + ":\fy", 29, 2, 0, "", "a line of 100000 characters"},
      {"Object: " + std::string(7000, 'o'), 29, 2, 0, "", "an object line longer than the limit"},
  };
  for (const auto& c : cases) {
    const std::string content = "Object: a\n" + c.lines + "\nObject: later\n";
    if (c.code == 0) {
      EXPECT_EQ(import_new(content), 1) << c.why << ": " << objdb_result();
      value_read got = read_value(objfile, "a", "v");
      EXPECT_EQ(got.kind, c.kind) << c.why;
      EXPECT_TRUE(got.text == c.value) << c.why << ": " << got.text.size() << " characters";
      EXPECT_TRUE(object_exists("later")) << c.why;
      continue;
    }
    EXPECT_EQ(import_new(content), 0) << c.why;
    EXPECT_EQ(objdb_result(), c.code) << c.why;
    // The report shows the refused line cut to its first 255 characters.
    size_t start = 0;
    for (int n = 1; n < c.line_number; ++n) start = content.find('\n', start) + 1;
    const std::string shown = content.substr(start, 255);
    EXPECT_EQ(read_file(path("objects.obe")), report(c.line_number, shown, c.code)) << c.why;
    EXPECT_EQ(read_value(objfile, "a", "v").ok, 0) << c.why;
    EXPECT_FALSE(object_exists("later")) << c.why;
    EXPECT_FALSE(path_exists(path("objects.p0"))) << c.why;
  }
}

// Every block the import takes is given back, also when one cannot be had (the reader's line
// buffer among them): the import then fails with a code and writes nothing of the text.
TEST_F(TextImport, AFailingAllocationEndsTheImportWithEveryBlockReleased) {
  const std::string content = "Object: a\nv: " + std::string(1000, 'x') + "\n";
  const int32_t blocks_before = qe_fblocks_in_use();
  bool reader_buffer_failed = false;
  int count = 0;
  for (;; ++count) {
    ASSERT_LT(count, 100) << "the import never succeeds";
    qe_falloc_fail_after(count);
    const int ok = import_new(content);
    const int code = objdb_result();
    qe_falloc_fail_after(-1);
    EXPECT_EQ(qe_fblocks_in_use(), blocks_before) << count;
    if (ok == 1) break;
    EXPECT_NE(code, 0) << count;
    EXPECT_FALSE(path_exists(path("objects.p0"))) << count;
    if (code == OBJ_R_TEXT_OPEN && path_exists(objfile + ".d01")) {
      EXPECT_EQ(read_file(path("objects.obe")), "") << count;  // the report closed unwritten
      EXPECT_FALSE(object_exists("a")) << count;
      reader_buffer_failed = true;
    }
  }
  EXPECT_TRUE(reader_buffer_failed);
  EXPECT_TRUE(read_value(objfile, "a", "v").text == std::string(1000, 'x'));
}

TEST_F(TextImport, WorkFileAndReportSitBesideTheTextCutAtTheLastDotOfItsName) {
  const std::string dotted = path("texts.d");
  ASSERT_EQ(::mkdir(dotted.c_str(), 0700), 0);
  const struct {
    std::string text;
    std::string base;
  } cases[] = {{dotted + "/plain", dotted + "/plain"}, {dotted + "/a.b.txt", dotted + "/a.b"}};
  for (const auto& c : cases) {
    write_file(c.text, "Object: a\nbad\n");
    EXPECT_EQ(objdb_import_new(objfile.c_str(), c.text.c_str()), 0) << c.text;
    EXPECT_EQ(read_file(c.base + ".obe"), report(2, "bad", OBJ_R_TEXT_NO_COLON)) << c.text;
    EXPECT_FALSE(path_exists(c.base + ".p0")) << c.text;
  }
}

TEST_F(TextImport, MissingTextFileLeavesTheResultAsItWas) {
  ASSERT_EQ(objdb_delete_object(path("none").c_str(), "x"), 0);  // a failing call sets a result
  const int before = objdb_result();
  ASSERT_NE(before, 0);
  EXPECT_EQ(objdb_import_new(objfile.c_str(), path("missing.txt").c_str()), 0);
  EXPECT_EQ(objdb_result(), before);
  EXPECT_EQ(objdb_import(objfile.c_str(), path("missing.txt").c_str()), 0);
  EXPECT_EQ(objdb_result(), before);
}

TEST_F(TextImport, ExistingImportNeedsAllFiveFiles) {
  ASSERT_EQ(objdb_create_file(objfile.c_str()), 1);
  ASSERT_EQ(objdb_close_file(objfile.c_str()), 1);
  ASSERT_EQ(std::remove((objfile + ".d03").c_str()), 0);
  write_file(text, "Object: a\n");
  EXPECT_EQ(objdb_import(objfile.c_str(), text.c_str()), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_FILE_D03);
}

struct TextImportExisting : TextFixture {
  void SetUp() override {
    TextFixture::SetUp();
    ASSERT_EQ(objdb_create_file(objfile.c_str()), 1);
    ASSERT_EQ(objdb_create_object(objfile.c_str(), "old", ""), 1);
    ASSERT_EQ(objdb_set_number(objfile.c_str(), "old", "n", 4.0), 1);
    ASSERT_EQ(objdb_close_file_compacting(objfile.c_str()), 1);
  }
  int import(const std::string& content) {
    write_file(text, content);
    return objdb_import(objfile.c_str(), text.c_str());
  }
  bool copies_left(const std::string& base) const {
    for (int i = 1; i <= 5; ++i) {
      const std::string n = std::to_string(i);
      if (path_exists(base + ".__tmp" + n) || path_exists(path("__tmp" + n))) return true;
    }
    return false;
  }
};

TEST_F(TextImportExisting, AddsObjectsAndDropsTheCopies) {
  ASSERT_EQ(import("Object: new\nType: old\nm: 5\n"), 1) << objdb_result();
  EXPECT_EQ(read_value(objfile, "old", "n").number, 4.0);
  EXPECT_EQ(read_value(objfile, "new", "m").number, 5.0);
  EXPECT_EQ(read_value(objfile, "new", "type").text, "old");
  EXPECT_FALSE(copies_left(objfile));
  EXPECT_FALSE(path_exists(path("objects.p0")));
  EXPECT_FALSE(path_exists(path("objects.obe")));
}

TEST_F(TextImportExisting, FailedImportLeavesTheFiveFilesAsTheyWere) {
  const std::string before = object_file_bytes();
  const std::string texts[] = {
      "Object: new\nm: 5\nType: old\nObject: old\n",   // an object that exists: 10
      "Object: new\nm: 5\nlist: a,\n",                 // the text ends in a list: 27
      "Object: new\nm: 5\nType: old\nno colon\n",      // 29 after a rewritten object
      "Object: new\nm: 5\nType: old\nv: " + std::string(7000, 'x'),  // 29: too long
  };
  const int codes[] = {OBJ_R_OBJECT_EXISTS, OBJ_R_TEXT_LIST_OPEN, OBJ_R_TEXT_NO_COLON,
                       OBJ_R_TEXT_NO_COLON};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(import(texts[i]), 0) << texts[i];
    EXPECT_EQ(objdb_result(), codes[i]) << texts[i];
    EXPECT_EQ(object_file_bytes(), before) << texts[i];
    EXPECT_FALSE(copies_left(objfile)) << texts[i];
    EXPECT_TRUE(path_exists(path("objects.obe"))) << texts[i];
  }
  EXPECT_FALSE(object_exists("new"));
}

TEST_F(TextImportExisting, CopiesLieBesideTheObjectFileNotInTheCurrentDirectory) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const std::string elsewhere = path("elsewhere");
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  // Copies already beside another object file in the current directory are not touched.
  write_file(elsewhere + "/__tmp1", "foreign");
  ASSERT_EQ(::chdir(elsewhere.c_str()), 0);
  const std::string before = object_file_bytes();
  const int ok = import("Object: new\nObject: old\n");
  const int code = objdb_result();
  ASSERT_EQ(::chdir(cwd), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(code, OBJ_R_OBJECT_EXISTS);
  EXPECT_EQ(object_file_bytes(), before);
  EXPECT_EQ(read_file(elsewhere + "/__tmp1"), "foreign");
}

TEST_F(TextImportExisting, NoImportWithoutAllFiveCopies) {
  // A directory where the copy of ".d03" belongs makes that copy fail.
  const std::string blocker = objfile + ".__tmp3";
  ASSERT_EQ(::mkdir(blocker.c_str(), 0700), 0);
  const std::string before = object_file_bytes();
  EXPECT_EQ(import("Object: new\n"), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_FILE_D03);
  EXPECT_EQ(object_file_bytes(), before);
  EXPECT_FALSE(path_exists(objfile + ".__tmp1"));
  EXPECT_FALSE(path_exists(objfile + ".__tmp2"));
  EXPECT_TRUE(path_exists(blocker));
  EXPECT_FALSE(path_exists(path("objects.p0")));
  EXPECT_FALSE(object_exists("new"));
}

TEST_F(TextImportExisting, AnOpenObjectFileIsClosedBeforeTheImport) {
  // Open with ids handed out in memory: a later close of that descriptor must not write its old
  // header over the imported objects' ids.
  ASSERT_EQ(objdb_open_file(objfile.c_str()), 1);
  ASSERT_EQ(objdb_create_object(objfile.c_str(), "open", ""), 1);
  ASSERT_EQ(import("Object: new\nb: 1\n"), 1) << objdb_result();
  EXPECT_EQ(slot_of(objfile), -1);
  ASSERT_EQ(objdb_create_object(objfile.c_str(), "later", ""), 1);
  EXPECT_EQ(read_value(objfile, "later", "b").ok, 0) << "a new object took an imported id";
  EXPECT_EQ(read_value(objfile, "new", "b").number, 1.0);
  EXPECT_TRUE(object_exists("open"));
}

}  // namespace

// A text named like one of its side files, or reached by a link from one, is only ever read:
// the work copy and the report take another name, both for a good import and for one that stops
// at a bad line (whose report is kept). A symbolic link planted where a side file goes is
// replaced, never written through.
TEST_F(TextImport, TheTextIsNeverItsOwnWorkFileOrReport) {
  const std::string good = "Object: a\nflow: 1\n";
  const std::string bad = "Object: a\nbad\n";
  struct side_case {
    const char* text;     // the text's name in the directory
    const char* link;     // a hard link to the text under this name, or null
    const char* report;   // where the report of the bad import is
  };
  const side_case cases[] = {
      {"notes.p0", nullptr, "notes.obe"},
      {"notes.obe", nullptr, "notes.obe.obe"},
      {"a.b.p0", nullptr, "a.b.obe"},
      {"linked.txt", "linked.p0", "linked.obe"},
      {"linked2.txt", "linked2.obe", "linked2.txt.obe"},
  };
  for (const side_case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text_path = path(c.text);
    for (const std::string& content : {good, bad}) {
      write_file(text_path, content);
      if (c.link != nullptr) {
        ::unlink(path(c.link).c_str());
        ASSERT_EQ(::link(text_path.c_str(), path(c.link).c_str()), 0);
      }
      const int ok = objdb_import_new(objfile.c_str(), text_path.c_str());
      EXPECT_EQ(ok, content == good ? 1 : 0);
      EXPECT_EQ(read_file(text_path), content);
      EXPECT_TRUE(object_exists("a"));
      if (content == bad) {
        EXPECT_EQ(read_file(path(c.report)), report(2, "bad", OBJ_R_TEXT_NO_COLON));
      }
    }
  }
  // A planted link at the work file's and the report's name points at files of someone else.
  const std::string victim_work = path("victim-work");
  const std::string victim_report = path("victim-report");
  write_file(victim_work, "keep me\n");
  write_file(victim_report, "keep me too\n");
  ASSERT_EQ(::symlink(victim_work.c_str(), path("planted.p0").c_str()), 0);
  ASSERT_EQ(::symlink(victim_report.c_str(), path("planted.obe").c_str()), 0);
  write_file(path("planted.txt"), bad);
  EXPECT_EQ(objdb_import_new(objfile.c_str(), path("planted.txt").c_str()), 0);
  EXPECT_EQ(read_file(victim_work), "keep me\n");
  EXPECT_EQ(read_file(victim_report), "keep me too\n");
  EXPECT_EQ(read_file(path("planted.obe")), report(2, "bad", OBJ_R_TEXT_NO_COLON));
}
