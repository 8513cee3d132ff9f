// The C++ faces of the library's newer exports: failures that say what their codes mean, the
// integrity check of a sound and of a damaged object file, and the progress function of the
// long calls (import, export, reorganisation, check).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts_fixture.h"
#include "objdb/objdb.hpp"

namespace {

using strings = std::vector<std::string>;

// The session is a member, so it is built after the HostsTest base and before each test body, and
// it ends before the base is torn down.
class CppFaces : public HostsTest {
 protected:
  objdb::session session;

  // An object text of count objects, each with a type, a number and a list.
  std::string object_text(int count) {
    // The name is fixed, so a second call in the same test overwrites the first text. The stream
    // closes on return, which puts the whole text on disk before the caller imports it. A count of
    // 3 gives pump-0 to pump-2 with flow 0 to 2.
    const std::string file = path("plant.txt");
    std::ofstream out(file);
    for (int i = 0; i < count; ++i) {
      out << "Object: pump-" << i << "\n  Type : machine\n  ports : in,\n    out\n"
          << "  flow : " << i << "\n\n";
    }
    return file;
  }
};

struct report {
  std::string work;
  std::int64_t done;
  std::int64_t total;
};

// Collects every report of the calls made while it lives.
struct recorder {
  // Declared before the scope on purpose: members are destroyed in reverse order, so the scope
  // ends before the vector its function writes to. That function holds this, so a recorder must
  // stay where it was built and not be copied.
  std::vector<report> reports;
  objdb::progress_scope scope{[this](const std::string& work, std::int64_t done,
                                     std::int64_t total) {
    reports.push_back({work, done, total});
  }};
};

// The figures only grow, and every report names work.
void expect_growing(const std::vector<report>& reports, const std::string& work) {
  ASSERT_FALSE(reports.empty());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i].work, work);
    if (i > 0) {
      // Strictly greater: two reports in a row with the same figure, such as 10 and 10, fail.
      EXPECT_GT(reports[i].done, reports[i - 1].done);
    }
  }
}

TEST_F(CppFaces, FailuresSayWhatTheirCodesMean) {
  auto of = objdb::object_file::create(path("plant"));
  of.create_object("pump");
  // The answer for a code taken to have no meaning of its own. Each code in the table must give a
  // different text, which shows that it has a real entry.
  const std::string unknown = objdb_code_meaning(-12345);
  const struct {
    // The calls run in table order and share one file. The first needs the handle open, the third
    // closes it, and the later ones open the file themselves or do not use it, so a new row that
    // uses the handle belongs before the third.
    const char* why;
    std::function<void()> call;
    int result;
  } cases[] = {
      {"an object made twice", [&] { of.create_object("pump"); }, OBJDB_OBJECT_EXISTS},
      {"an object file that is not there", [&] { objdb::object_file(path("missing")); },
       OBJDB_FILE_D01},
      {"a write to a read-only file",
       [&] {
         of.close();
         objdb::object_file reader(path("plant"), objdb::access::read_only);
         reader.set("pump", "flow", 1.0);
       },
       OBJDB_READ_ONLY},
      {"a value nothing holds", [&] { objdb::object_file(path("plant")).at("pump", "colour"); },
       OBJDB_NO_ATTRIBUTE},
      {"an import of a text that is not there",
       [&] { objdb::object_file::import_new(path("copy"), path("no-such.txt")); },
       OBJDB_TEXT_OPEN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      c.call();
      // Not a fatal failure, so the remaining rows still run.
      ADD_FAILURE() << "no error";
    } catch (const objdb::error& e) {
      EXPECT_EQ(e.result(), c.result);
      EXPECT_EQ(e.text(), "ZEL - error " + std::to_string(c.result) + ".");
      EXPECT_EQ(e.meaning(), objdb_code_meaning(c.result));
      EXPECT_NE(e.meaning(), unknown);
      const std::string what = e.what();
      EXPECT_NE(what.find(e.meaning()), std::string::npos) << what;
      // The bracket is left open in the search text because an engine code may follow the number,
      // as in "(result 21; engine code ...".
      EXPECT_NE(what.find("(result " + std::to_string(c.result)), std::string::npos) << what;
      // The engine's part is expected only when the engine reported something; a refusal decided
      // above it leaves this code at 0.
      if (e.engine_result() != 0) {
        EXPECT_NE(what.find("engine code " + std::to_string(e.engine_result())),
                  std::string::npos)
            << what;
      }
      if (!e.engine_meaning().empty()) {
        EXPECT_NE(what.find(e.engine_meaning()), std::string::npos) << what;
      }
    }
  }
}

TEST_F(CppFaces, AForeignDataFileNamesTheEngineCodeAndItsMeaning) {
  objdb::object_file::create(path("plant")).close();
  // The temporary stream is closed at the end of this statement, so the replaced contents are in
  // the file before it is opened below.
  std::ofstream(path("plant.d01"), std::ios::trunc) << "no records here";
  try {
    objdb::object_file foreign(path("plant"));
    FAIL() << "no error";
  } catch (const objdb::error& e) {
    EXPECT_EQ(e.result(), OBJDB_FILE_D01);
    // Fatal, because the full message compared below has its engine part only with a code other
    // than 0.
    ASSERT_LT(e.engine_result(), 0);
    EXPECT_EQ(e.engine_meaning(), objdb_engine_code_meaning(e.engine_result()));
    EXPECT_FALSE(e.engine_meaning().empty());
    // The whole message is fixed here, word for word: operation, path, meaning, then both codes in
    // brackets. The 21 is the number behind OBJDB_FILE_D01.
    EXPECT_EQ(std::string(e.what()),
              "objdb open " + path("plant") + ": " + e.meaning() + " (result 21; engine code " +
                  std::to_string(e.engine_result()) + ": " + e.engine_meaning() + ")");
  }
}

TEST_F(CppFaces, ASoundFileChecksCleanAndADamagedOneDoesNot) {
  {
    // The inner block destroys this handle before the index file is changed by hand further down.
    auto of = objdb::object_file::create(path("plant"));
    for (int i = 0; i < 40; ++i) {
      const std::string name = "pump-" + std::to_string(i);
      of.create_object(name);
      of.set(name, "flow", i);
    }
    of.delete_object("pump-7");
    const objdb::check_report sound = of.check();  // closes, walks, opens again
    // The problems are read only if the check fails, so front() is not called on an empty list
    // when the file is sound.
    EXPECT_TRUE(sound.sound()) << sound.problems.front();
    // 40 objects made and one deleted leave 39. Each had a single flow value, so 39 attributes
    // also shows that the deleted object took its value with it.
    EXPECT_EQ(sound.objects, 39);
    EXPECT_EQ(sound.attributes, 39);
    EXPECT_FALSE(sound.repaired);
    of.set("pump-1", "flow", 100.0);  // the handle works on
    EXPECT_EQ(of.at("pump-1", "flow").number, 100.0);
  }
  // One byte of the object index's key header changed: its keys can no longer be followed.
  constexpr std::streamoff key_header_byte = 22;
  std::fstream file(path("plant.d03"), std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(key_header_byte);
  char byte = 0;
  file.get(byte);
  // Reading the byte moved the position on to 23, so it is set back to 22. A file stream also
  // needs a seek between reading and writing.
  file.seekp(key_header_byte);
  // An exclusive or with a nonzero value changes the byte whatever it held before.
  file.put(static_cast<char>(byte ^ 0x5a));
  // Closed here so that the changed byte is on disk before the check reads the file.
  file.close();

  // Damage comes back as a report with problem lines, not as an exception; the next test has the
  // case that throws.
  const objdb::check_report damaged = objdb::check_file(path("plant"));
  EXPECT_FALSE(damaged.sound());
  for (const std::string& line : damaged.problems) {
    EXPECT_NE(line.find(".d03"), std::string::npos) << line;
  }
}

TEST_F(CppFaces, ACheckThatCannotRunThrowsItsCode) {
  objdb::object_file::create(path("plant")).close();
  // With one of its files gone the check cannot start, so there is no report to return and the
  // code arrives as an error.
  std::filesystem::remove(path("plant.d02"));
  try {
    objdb::check_file(path("plant"));
    FAIL() << "no error";
  } catch (const objdb::error& e) {
    EXPECT_EQ(e.result(), OBJDB_FILE_D02);
    EXPECT_NE(e.meaning(), objdb_code_meaning(-12345));
  }
}

TEST_F(CppFaces, AnImportReportsGrowingFiguresUpToTheWhole) {
  const std::string text = object_text(400);
  recorder r;
  auto of = objdb::object_file::import_new(path("plant"), text);
  expect_growing(r.reports, "import");
  // At least two reports are needed for the growth test to compare anything; 400 objects give a
  // text long enough for that.
  EXPECT_GE(r.reports.size(), 2u);
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(text));
  // Bytes of the text as the import reads it (its work copy may end with one more newline).
  const std::int64_t total = r.reports.back().total;
  EXPECT_GE(total, bytes);
  EXPECT_LE(total, bytes + 1);
  // The total is known from the first report on and does not change while the import runs.
  for (const report& each : r.reports) EXPECT_EQ(each.total, total);
  EXPECT_EQ(r.reports.back().done, total);
  EXPECT_EQ(of.objects().size(), 400u);
}

TEST_F(CppFaces, ExportReorganisationAndCheckReportTheirWork) {
  // Imported before any recorder exists, so the import's own reports do not mix with those of the
  // three calls below.
  auto of = objdb::object_file::import_new(path("plant"), object_text(300));
  const struct {
    const char* work;
    std::function<void()> call;
  } cases[] = {
      {"export", [&] { of.export_text(path("out.txt")); }},
      {"reorg", [&] { of.reorganise(); }},
      {"check", [&] { EXPECT_TRUE(of.check().sound()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.work);
    recorder r;
    c.call();
    expect_growing(r.reports, c.work);
    // For an export only growth is required; the other two must also end with done equal to total.
    if (std::string(c.work) != "export") {
      EXPECT_EQ(r.reports.back().done, r.reports.back().total);
    }
  }
  // The same handle still works after the reorganisation and the check, and no object was lost.
  EXPECT_EQ(of.objects().size(), 300u);
}

TEST_F(CppFaces, ScopesNestAndEndTheirReports) {
  const std::string text = object_text(300);
  // Lives outside the block so that it can still be read once the outer scope has ended.
  std::vector<std::string> outer_works;
  {
    objdb::progress_scope outer(
        [&](const std::string& work, std::int64_t, std::int64_t) { outer_works.push_back(work); });
    {
      // While it lives, this scope takes the reports instead of the outer one; its end at the
      // closing brace gives them back.
      recorder inner;
      objdb::object_file::import_new(path("a"), text);
      EXPECT_FALSE(inner.reports.empty());
    }
    EXPECT_TRUE(outer_works.empty());  // the inner scope had the reports
    objdb::object_file::import_new(path("b"), text);
    EXPECT_FALSE(outer_works.empty());
  }
  // Emptied because the import into b filled it; anything found after the next import would be
  // new.
  outer_works.clear();
  objdb::object_file::import_new(path("c"), text);
  EXPECT_TRUE(outer_works.empty());  // no scope, no reports
}

TEST_F(CppFaces, AThrowingProgressFunctionIsRethrownAfterTheWorkIsDone) {
  const std::string text = object_text(300);
  int calls = 0;
  objdb::progress_scope scope([&](const std::string&, std::int64_t, std::int64_t) {
    ++calls;
    throw std::runtime_error("stop");
  });
  // The exception replaces the returned handle, so the finished file has to be opened again below.
  EXPECT_THROW(objdb::object_file::import_new(path("plant"), text), std::runtime_error);
  EXPECT_EQ(calls, 1);  // the rest of the call's reports were dropped
  objdb::object_file of(path("plant"));
  EXPECT_EQ(of.objects().size(), 300u);  // the import ran to its end
  // The scope is still in place after its function threw. Starting from 0 again shows that the
  // check calls it once more and that dropping reports lasted only for the import.
  calls = 0;
  EXPECT_THROW(of.check(), std::runtime_error);  // the next call reports afresh
  EXPECT_EQ(calls, 1);
}

}  // namespace
