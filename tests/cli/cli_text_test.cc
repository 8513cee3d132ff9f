// Import, export and show through the tool: the example round trip, the error report of a bad
// text, the refusal to overwrite an object file by accident, standard input and output.
#include "cli_runner.h"

namespace {

// `ls` prints these names in this order, which is not alphabetical (valve comes before pump-1).
// Two tests compare the whole output with this text, so a change to the objects of the example
// text has to be made here too.
const char* const example_objects = "machine\npump\nvalve\npump-1\npump-2\nvalve-7\n";

TEST_F(CliTest, ImportOfTheExampleThenExportReadsBackTheSameObjects) {
  cli_result r = run({"import", "plant", example_text()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress bar when standard error is no terminal
  EXPECT_NE(r.out.find("imported"), std::string::npos);
  EXPECT_EQ(run({"ls", "plant"}).out, example_objects);

  cli_result exported = run({"export", "plant", "-"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  // rfind with position 0 tests for a prefix: it gives 0 only if the export begins with these
  // bytes, so the two empty lines before the first object are part of the format.
  EXPECT_EQ(exported.out.rfind("\n\nObject: machine\n", 0), 0u) << exported.out;
  // The object text writes the number with six decimals, while `get` prints the same value as
  // 12.5.
  EXPECT_NE(exported.out.find("\n        flow : 12.500000"), std::string::npos);

  ASSERT_EQ(run({"export", "plant", "copy.txt"}).status, 0);
  EXPECT_EQ(read_file("copy.txt"), exported.out);  // "-" writes exactly the file's text
  ASSERT_EQ(run({"import", "again", "copy.txt"}).status, 0);
  // Export and import write each object's attributes in opposite orders, so a second round trip
  // gives the first text back.
  ASSERT_EQ(run({"export", "again", "again.txt"}).status, 0);
  ASSERT_EQ(run({"import", "third", "again.txt"}).status, 0);
  EXPECT_EQ(run({"export", "third", "-"}).out, exported.out);
  EXPECT_EQ(run({"get", "--inherit", "again", "pump-1", "maker"}).out, "Acme Works\n");
}

TEST_F(CliTest, ExportOfNamedObjectsAndShow) {
  ASSERT_EQ(run({"import", "plant", example_text()}).status, 0);
  cli_result r = run({"export", "plant", "-", "valve-7", "pump"});
  ASSERT_EQ(r.status, 0);
  // In the object file pump comes before valve-7, so the reversed order can only come from the
  // arguments. The newline after "pump" keeps "Object: pump-1" from matching.
  EXPECT_LT(r.out.find("Object: valve-7"), r.out.find("Object: pump\n"));  // the order given
  EXPECT_EQ(r.out.find("Object: machine"), std::string::npos);

  cli_result shown = run({"show", "plant", "valve"});
  ASSERT_EQ(shown.status, 0);
  // The whole output is compared: unlike an export, show puts no empty lines before the object,
  // and the type stands among the attributes.
  EXPECT_EQ(shown.out, "Object: valve\n        Type : machine\n        kind : ball\n");
}

TEST_F(CliTest, ExportOfAMissingObjectFailsWithResultOneAndLeavesNoFile) {
  ASSERT_EQ(run({"import", "plant", example_text()}).status, 0);
  // pump-1 exists and pump-9 does not, so the fault lies behind a good name. Even then no partly
  // written out.txt may stay.
  cli_result r = run({"export", "plant", "out.txt", "pump-1", "pump-9"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("result 1 (no such object"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[ZEL - error 1.]"), std::string::npos) << r.err;
  EXPECT_FALSE(exists("out.txt"));
  EXPECT_EQ(run({"show", "plant", "nothing"}).status, 1);
}

TEST_F(CliTest, ABadLineFailsTheImportAndItsReportIsShown) {
  write_file("bad.txt", "Object: a\n  x : 1\n\n/* comment */\n  y : 2\n  no colon here\n  z : 3\n");
  cli_result r = run({"import", "bad", "bad.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("result 29 (a line without a colon outside a list value)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("FATAL ERROR in the following line: (line number 6)"), std::string::npos);
  // The report quotes the line without the two blanks it starts with.
  EXPECT_NE(r.err.find(">>>no colon here<<<"), std::string::npos);
  EXPECT_NE(r.err.find("no object file was made"), std::string::npos);
  EXPECT_FALSE(exists("bad.obe"));  // nothing is written beside the text
  // One part left behind would be enough to fail here, and the last import of this test relies on
  // there being none, since it uses the same name without --replace.
  for (int part = 1; part <= 5; ++part) EXPECT_FALSE(exists("bad.d0" + std::to_string(part)));
  // A report file only where asked; the import can be tried again at once.
  cli_result asked = run({"import", "--report", "report.txt", "bad", "bad.txt"});
  // Asking for a report does not change the outcome: the import still fails, and the report is
  // written all the same.
  EXPECT_EQ(asked.status, 1);
  EXPECT_NE(read_file("report.txt").find(">>>no colon here<<<"), std::string::npos);
  write_file("bad.txt", "Object: a\n  x : 1\n");
  EXPECT_EQ(run({"import", "bad", "bad.txt"}).status, 0);
  EXPECT_EQ(run({"get", "bad", "a", "x"}).out, "1\n");
}

TEST_F(CliTest, AFailedImportIntoAnExistingObjectFileLeavesItAsItWas) {
  ASSERT_EQ(run({"import", "plant", example_text()}).status, 0);
  std::string before = run({"export", "plant", "-"}).out;
  // The new object stands before the duplicate, so a good object has been read when the import
  // fails. If pump-3 stayed behind, the comparison of the two exports would show it.
  write_file("more.txt", "Object: pump-3\n  flow : 3\nObject: pump-1\n  flow : 1\n");
  cli_result r = run({"import", "--existing", "plant", "more.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("result 10 (the object exists already)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("as it was"), std::string::npos);
  // This compares the exported text, so it checks the objects and their values, not the bytes of
  // the five files.
  EXPECT_EQ(run({"export", "plant", "-"}).out, before);

  write_file("good.txt", "Object: pump-3\n  flow : 3\n");
  ASSERT_EQ(run({"import", "-e", "plant", "good.txt"}).status, 0);
  EXPECT_EQ(run({"get", "plant", "pump-3", "flow"}).out, "3\n");
}

TEST_F(CliTest, ImportKeepsAnExistingObjectFileUnlessTold) {
  ASSERT_EQ(run({"import", "plant", example_text()}).status, 0);
  write_file("one.txt", "Object: solo\n");
  // With neither --replace nor --existing, a name already in use is a failure, and the old objects
  // stay.
  cli_result r = run({"import", "plant", "one.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("exists"), std::string::npos);
  EXPECT_EQ(run({"ls", "plant"}).out, example_objects);
  // --replace does not merge: afterwards solo is the only object, and none of the example's
  // objects is left.
  ASSERT_EQ(run({"import", "--replace", "plant", "one.txt"}).status, 0);
  EXPECT_EQ(run({"ls", "plant"}).out, "solo\n");
}

TEST_F(CliTest, ImportFromStandardInputAndOfAMissingText) {
  // The second argument of run is the tool's standard input. The comma at the end of "a," carries
  // the list on to the next line, so tags gets two elements, which `get` prints one to a line.
  cli_result r = run({"import", "piped", "-"}, "Object: p\n  tags : a,\n  b\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(run({"get", "piped", "p", "tags"}).out, "a\nb\n");
  // The same text without its last line ends while the list still waits for an element, which
  // gives result 27. Input from a pipe gets the error report as well.
  cli_result bad = run({"import", "piped2", "-"}, "Object: p\n  tags : a,\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("result 27"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("FATAL ERROR"), std::string::npos) << bad.err;

  cli_result missing = run({"import", "x", "nowhere.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no text file 'nowhere.txt'"), std::string::npos);
  EXPECT_FALSE(exists("x.d01"));
}

TEST_F(CliTest, ATextInADirectoryThatCannotBeWrittenIsImported) {
  ASSERT_EQ(::mkdir(path("ro").c_str(), 0755), 0);
  write_file("ro/t.txt", "Object: a\n  x : 1\n");
  // Mode 0555 allows reading and entering the directory but no new files in it, so an import that
  // needed a work file beside the text would fail.
  ASSERT_EQ(::chmod(path("ro").c_str(), 0555), 0);
  cli_result r = run({"import", "f", "ro/t.txt"});
  ::chmod(path("ro").c_str(), 0755);
  // The mode is put back before this check because a failing ASSERT_EQ leaves the test at once,
  // and files in a directory without write permission cannot be removed by an ordinary user.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(run({"get", "f", "a", "x"}).out, "1\n");
  // The mode bits do not hold back root, so for such a run this line is what would show a leftover
  // ro/t.p0.
  EXPECT_FALSE(exists("ro/t.p0"));
}

TEST_F(CliTest, ExportOfAMissingObjectFileNamesTheMissingFile) {
  cli_result r = run({"export", "nothing", "-"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("result 21 (.d01 is missing"), std::string::npos) << r.err;
}

// The export reads the objects one after another into the same place: an object with fewer
// attributes than the one before it is named for its own values only, and one without any for
// none.
TEST_F(CliTest, TheTextExportNamesEachObjectsOwnLossyValues) {
  // Object a has three attributes with the lossy one in the middle, b has one harmless value, c
  // has none, and d has one lossy value. Anything carried over from a would show up as a message
  // naming b or c.
  const std::vector<std::vector<std::string>> steps = {
      {"create", "f"},
      {"new", "f", "a"},
      {"set", "f", "a", "n", "1"},
      {"set", "--text", "f", "a", "note", " padded "},
      {"set", "f", "a", "m", "2"},
      {"new", "f", "b"},
      {"set", "f", "b", "x", "3"},
      {"new", "f", "c"},
      {"new", "f", "d"},
      {"set", "--text", "f", "d", "code", "007"},
  };
  for (const std::vector<std::string>& step : steps) ASSERT_EQ(run(step).status, 0) << step[0];
  cli_result r = run({"export", "f", "f.txt"});
  // Lossy values are only warnings: the export still ends with status 0.
  ASSERT_EQ(r.status, 0) << r.err;
  // The whole of standard error is compared, so one message too many fails as surely as a missing
  // one. "007" is named because it would come back as the number 7.
  EXPECT_EQ(r.err,
            "objdb export: object \"a\", attribute \"note\" does not survive the object text: a "
            "text with blanks at its ends or a control character\n"
            "objdb export: object \"d\", attribute \"code\" does not survive the object text: a "
            "text that reads as a number comes back as the number\n"
            "objdb export: 'export --json' keeps them exactly\n");
}

}  // namespace
