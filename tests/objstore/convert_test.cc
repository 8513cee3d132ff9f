// Tests of the conversion of object files of the earlier version: the text transform, names and
// texts turned back (whole, and list elements each by itself), numbers bit for bit, scrambled
// data files afterwards and the version 7839, the copies ".b01"-".b05", an empty old object
// file, a failed conversion retried from the intact copies, copies that cannot be made or belong
// to another object file, and the codes of the record copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/data/rec_file_io.h"
#include "object_calls.h"
#include "objstore/obj_convert.h"
#include "objstore/objfile_header_format.h"
#include "old_objfile_writer.h"

namespace {

constexpr const char* PARTS[] = {"d01", "d02", "d03", "d04", "d05"};
constexpr const char* COPIES[] = {"b01", "b02", "b03", "b04", "b05"};

// ---- The transform ------------------------------------------------------------------------

TEST(ReverseHalves, TurnsBothHalvesAndIsItsOwnInverse) {
  struct row {
    const char* plain;
    const char* stored;
  } rows[] = {
      {"abcdef", "dcbafe"}, {"abcde", "cbaed"}, {"ab", "ba"}, {"abc", "bac"},
      {"a", "a"},           {"", ""},           {"abcdefg", "dcbagfe"},
  };
  for (const row& r : rows) {
    std::string text = r.plain;
    obj_reverse_halves(text.data(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(text, r.stored) << r.plain;
    EXPECT_EQ(earlier_form(r.plain), r.stored) << "test writer's own rule, " << r.plain;
    obj_reverse_halves(text.data(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(text, r.plain);
  }
}

TEST(ReverseHalves, ListElementsTurnEachByItselfInTheirOrder) {
  struct row {
    const char* stored;
    const char* plain;
  } rows[] = {
      {"ba\ndc", "ab\ncd"},
      {"dcbafe", "abcdef"},          // no newline: the whole text
      {"ba\n\nq\n", "ab\n\nq\n"},    // empty and one-character elements stay
      {"", ""},
  };
  for (const row& r : rows) {
    std::string text = r.stored;
    obj_reverse_elements(text.data());
    EXPECT_EQ(text, r.plain);
  }
}

// ---- Conversion on open -------------------------------------------------------------------

struct ConvertTest : ObjectCalls {
  std::string old;  // base path of the object file of the earlier version

  void SetUp() override {
    ObjectCalls::SetUp();
    old = dir + "/old";
  }

  void write_old(const std::vector<old_object>& objects, int32_t last_id, const std::string& at) {
    write_old_objfile(request->session, at, objects, last_id);
  }

  // Opens the object file at with op: the request's result.
  int open(const std::string& at, int32_t op = OBJ_OP_OPEN_WRITE) {
    objfile_open(at.c_str(), op);
    return request->result;
  }

  std::vector<std::vector<uint8_t>> bytes_of(const std::string& at, const char* const (&exts)[5]) {
    std::vector<std::vector<uint8_t>> out;
    for (const char* ext : exts) out.push_back(file_bytes(part(at, ext)));
    return out;
  }

  static bool contains(const std::vector<uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
  }

  objfile_header header_of(const std::string& at) {
    std::vector<uint8_t> bytes = file_bytes(part(at, "d05"));
    EXPECT_GE(bytes.size(), static_cast<size_t>(OBJFILE_HEADER_BYTES));
    if (bytes.size() < OBJFILE_HEADER_BYTES) return {0, 0, 0};
    return objfile_header_get(bytes.data());
  }

  // The type text of a live object of the object file base, or "<missing>".
  std::string type_of(const char* object) {
    return id_of(object) != 0 ? std::string(obj_record_type(request->object_rec)) : "<missing>";
  }

  // A small old object file: abcdef with a text, a list and a number; its stored form.
  static std::vector<old_object> sample() {
    return {{1, "dcbafe", earlier_form("machine\npart", true),
             {{earlier_form("colour"), 'c', earlier_form("dark red"), 0.0},
              {earlier_form("parts"), 'x', earlier_form("axle\nwheel\nbolt", true), 0.0},
              {earlier_form("mass"), 'f', "", 12.5}}},
            {2, earlier_form("machine"), "", {}},
            {3, earlier_form("part"), "", {}}};
  }

  // The sample's content, read through the lookups of the object file at.
  void expect_sample(const std::string& at) {
    base = at;
    EXPECT_EQ(id_of("abcdef"), 1);
    EXPECT_EQ(type_of("abcdef"), "machine\npart");
    EXPECT_EQ(text_of("abcdef", "colour"), "dark red");
    EXPECT_EQ(text_of("abcdef", "parts"), "axle\nwheel\nbolt");
    ASSERT_EQ(read("abcdef", "mass"), OBJ_OK);
    EXPECT_EQ(request->number_value, 12.5);
    EXPECT_EQ(id_of("machine"), 2);
    EXPECT_EQ(id_of("part"), 3);
    EXPECT_EQ(id_of("dcbafe"), 0);
  }
};

TEST_F(ConvertTest, ReadOnlyOpenConvertsOnDiskKeepingCopiesAndSetsVersion7839) {
  write_old(sample(), 3, old);
  const auto originals = bytes_of(old, PARTS);
  ASSERT_TRUE(contains(originals[0], "dcbafe"));  // the writer stored it plain, unscrambled

  ASSERT_EQ(open(old, OBJ_OP_OPEN_READ), OBJ_OK);
  expect_sample(old);

  const objfile_header h = header_of(old);
  EXPECT_EQ(h.version, OBJFILE_VERSION);
  EXPECT_EQ(h.last_id, 3);
  EXPECT_EQ(h.free_id_count, 0);
  // The copies hold the files as they were; the new data files are scrambled.
  EXPECT_EQ(bytes_of(old, COPIES), originals);
  const std::vector<uint8_t> objects = file_bytes(part(old, "d01"));
  EXPECT_FALSE(contains(objects, "abcdef"));
  EXPECT_FALSE(contains(objects, "dcbafe"));
  EXPECT_FALSE(contains(file_bytes(part(old, "d02")), "dark red"));

  // Converted once: later opens go the usual way, and new ids follow last_id.
  ASSERT_EQ(objfile_close(old.c_str(), OBJ_OP_CLOSE), 1);
  const auto converted = bytes_of(old, PARTS);
  ASSERT_EQ(open(old), OBJ_OK);
  EXPECT_EQ(create("fresh"), OBJ_OK);
  EXPECT_EQ(id_of("fresh"), 4);
  ASSERT_EQ(objfile_close(old.c_str(), OBJ_OP_CLOSE_REBUILD), 1);
  EXPECT_EQ(bytes_of(old, COPIES), originals);
  ASSERT_EQ(open(old), OBJ_OK);
  expect_sample(old);
  EXPECT_NE(converted[0], file_bytes(part(old, "d01")));  // "fresh" went in
}

TEST_F(ConvertTest, ShortAndEmptyTextsStayAndLongerOnesTurnBack) {
  struct row {
    const char* stored;
    const char* plain;
    char kind;
  } rows[] = {
      {"dcbafe", "abcdef", 'c'}, {"cbaed", "abcde", 'c'}, {"q", "q", 'c'},
      {"", "", 'c'},             {"ba\ndc", "ab\ncd", 'x'}, {"a\n\ncb", "a\n\nbc", 'x'},
      {"ba", "ab", 'c'},
  };
  old_object holder{1, "a", "ba\ndc", {}};
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    const std::string name = "value" + std::to_string(i);
    holder.attributes.push_back({earlier_form(name), rows[i].kind, rows[i].stored, 0.0});
  }
  holder.attributes.push_back({"z", 'c', "dcbafe", 0.0});  // a one-character name
  write_old({holder, {2, "cbaed", "dcbafe", {}}, {3, "", "", {}}}, 3, old);

  ASSERT_EQ(open(old), OBJ_OK);
  base = old;
  EXPECT_EQ(type_of("a"), "ab\ncd");       // elements turned each by itself, order kept
  EXPECT_EQ(type_of("abcde"), "abcdef");   // a type without newline: the whole text
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    const std::string name = "value" + std::to_string(i);
    EXPECT_EQ(text_of("a", name.c_str()), rows[i].plain) << rows[i].stored;
  }
  EXPECT_EQ(text_of("a", "z"), "abcdef");
  EXPECT_EQ(id_of(""), 3);  // an empty name stays empty
}

TEST_F(ConvertTest, NumbersKeepTheirBitsAndTheirKindLetter) {
  const uint64_t patterns[] = {
      0x8000000000000000u,  // -0.0
      0x3FD5555555555555u,  // 1/3
      0x0000000000000001u,  // the smallest subnormal
      0x7FF8000000ABCDEFu,  // a quiet NaN with a payload
      0x7FEFFFFFFFFFFFFFu,  // the largest double
      0xC00921FB54442D18u,  // -pi
  };
  old_object holder{1, "n", "", {}};
  for (size_t i = 0; i < std::size(patterns); ++i)
    holder.attributes.push_back({earlier_form("number" + std::to_string(i)), i == 5 ? 'q' : 'f',
                                 "", std::bit_cast<double>(patterns[i])});
  write_old({holder}, 1, old);

  ASSERT_EQ(open(old), OBJ_OK);
  base = old;
  for (size_t i = 0; i < std::size(patterns); ++i) {
    const std::string name = "number" + std::to_string(i);
    ASSERT_EQ(read("n", name.c_str()), OBJ_OK) << name;
    EXPECT_EQ(std::bit_cast<uint64_t>(request->number_value), patterns[i]) << name;
    EXPECT_EQ(request->value_type, i == 5 ? 'q' : 'f');
  }
}

TEST_F(ConvertTest, AnEmptyOldObjectFileGetsEmptyIndexFilesAndWorks) {
  write_old({}, 0, old);
  ASSERT_EQ(open(old), OBJ_OK);
  EXPECT_EQ(header_of(old).version, OBJFILE_VERSION);
  base = old;
  EXPECT_EQ(id_of("anything"), 0);
  EXPECT_EQ(create("first"), OBJ_OK);
  EXPECT_EQ(set_value("first", "colour", "blue"), OBJ_OK);
  reopen();
  EXPECT_EQ(id_of("first"), 1);
  EXPECT_EQ(text_of("first", "colour"), "blue");
}

TEST_F(ConvertTest, AFailedConversionIsRetriedFromTheIntactCopies) {
  const int conversion_codes[] = {9, 35, 37, 38, 39, 41, 42, 43, 44, 45};
  int run_no = 0;
  for (int kind : {REC_IO_OP_WRITE, REC_IO_OP_READ, REC_IO_OP_OPEN, REC_IO_OP_SEEK}) {
    // A fault-free conversion of the same content first, to know how many calls there are.
    const std::string measure = dir + "/measure" + std::to_string(kind);
    write_old(sample(), 3, measure);
    const int64_t before = rec_io_call_count(kind);
    ASSERT_EQ(open(measure), OBJ_OK);
    const int64_t calls = rec_io_call_count(kind) - before;
    ASSERT_EQ(objfile_close(measure.c_str(), OBJ_OP_CLOSE), 1);

    for (int64_t nth = 1; nth <= calls; ++nth) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", failing call " + std::to_string(nth) +
                   " of " + std::to_string(calls));
      const std::string at = dir + "/fail" + std::to_string(++run_no);
      write_old(sample(), 3, at);
      const auto originals = bytes_of(at, PARTS);

      const int files_before = open_data_files();
      rec_io_fail_nth(kind, static_cast<int>(nth), REC_IO_FAULT_FAIL);
      const int first = open(at);
      rec_io_clear_faults();
      SCOPED_TRACE("result " + std::to_string(first));
      EXPECT_EQ(open_data_files(), files_before + (first == OBJ_OK ? 2 : 0));
      if (std::find(std::begin(conversion_codes), std::end(conversion_codes), first) !=
          std::end(conversion_codes)) {
        EXPECT_EQ(objfile_find(at.c_str()), -1);
        EXPECT_EQ(bytes_of(at, PARTS), originals);  // put back whole, still the earlier version
      } else if (first != OBJ_OK) {
        // The conversion went through; the open of the converted files failed after it.
        EXPECT_GE(first, OBJ_R_FILE_D01);
        EXPECT_LE(first, OBJ_R_FILE_D05);
        EXPECT_EQ(header_of(at).version, OBJFILE_VERSION);
      }
      EXPECT_EQ(bytes_of(at, COPIES), originals);

      // A later open converts again from the copies, which it leaves as they were.
      if (first != OBJ_OK) {
        ASSERT_EQ(open(at), OBJ_OK);
      }
      expect_sample(at);
      EXPECT_EQ(bytes_of(at, COPIES), originals);
      ASSERT_EQ(objfile_close(at.c_str(), OBJ_OP_CLOSE), 1);
    }
  }
}

TEST_F(ConvertTest, ExistingCopiesAreConvertedFromAndNeverOverwritten) {
  // The state a failed attempt leaves when its engine files could not be put back: the copies
  // of the first attempt beside files that hold something else.
  write_old(sample(), 3, old);
  const auto originals = bytes_of(old, PARTS);
  for (int i = 0; i < 5; ++i) write_file_bytes(part(old, COPIES[i]), originals[i]);
  write_file_bytes(part(old, "bcv"), {});  // the attempt's marker
  const std::string other = dir + "/other";
  write_old({{1, earlier_form("stranger"), "", {{earlier_form("colour"), 'c', "neerg", 0.0}}}}, 3,
            other);
  for (int i = 0; i < 4; ++i)
    write_file_bytes(part(old, PARTS[i]), file_bytes(part(other, PARTS[i])));

  ASSERT_EQ(open(old), OBJ_OK);
  expect_sample(old);
  EXPECT_EQ(id_of("stranger"), 0);
  EXPECT_EQ(bytes_of(old, COPIES), originals);
}

TEST_F(ConvertTest, ACopyThatCannotBeMadeStopsTheConversionBeforeAnythingChanges) {
  struct row {
    const char* blocked;  // a directory stands where this copy would go
    int code;
  } rows[] = {{"b01", 41}, {"b02", 42}, {"b04", 42}, {"b05", 41}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.blocked);
    const std::string at = dir + "/blocked_" + r.blocked;
    write_old(sample(), 3, at);
    const auto originals = bytes_of(at, PARTS);
    std::filesystem::create_directory(part(at, r.blocked));

    EXPECT_EQ(open(at), r.code);
    EXPECT_EQ(bytes_of(at, PARTS), originals);

    std::filesystem::remove(part(at, r.blocked));
    ASSERT_EQ(open(at), OBJ_OK);
    expect_sample(at);
    ASSERT_EQ(objfile_close(at.c_str(), OBJ_OP_CLOSE), 1);
  }
}

TEST_F(ConvertTest, CopiesLeftByAFinishedConversionAreMadeAnewForTheNextOne) {
  write_old(sample(), 3, old);
  ASSERT_EQ(open(old), OBJ_OK);
  ASSERT_EQ(objfile_close(old.c_str(), OBJ_OP_CLOSE), 1);
  EXPECT_FALSE(std::filesystem::exists(part(old, "bcv")));

  // Another object file of the earlier version put in its place, with the same header: the
  // copies of the first conversion must neither be converted from nor kept.
  write_old({{1, earlier_form("other"), "", {}}}, 3, old);
  const auto second = bytes_of(old, PARTS);
  ASSERT_EQ(open(old), OBJ_OK);
  base = old;
  EXPECT_EQ(id_of("other"), 1);
  EXPECT_EQ(id_of("abcdef"), 0);
  EXPECT_EQ(bytes_of(old, COPIES), second);
  EXPECT_FALSE(std::filesystem::exists(part(old, "bcv")));
}

TEST_F(ConvertTest, ScrambledFilesUnderAnEarlierHeaderFailAndStayAsTheyWere) {
  // The fixture's object file is of the current version; only its header claims the earlier.
  ASSERT_EQ(create("pump"), OBJ_OK);
  ASSERT_EQ(set_value("pump", "colour", "red"), OBJ_OK);
  ASSERT_EQ(objfile_close(base.c_str(), OBJ_OP_CLOSE), 1);
  std::vector<uint8_t> header(OBJFILE_HEADER_BYTES);
  objfile_header_put(header.data(), {OBJFILE_VERSION_EARLIER, 1, 0});
  write_file_bytes(part("d05"), header);
  const auto originals = bytes_of(base, PARTS);

  EXPECT_EQ(open(base), OBJ_R_CONVERT_OBJECTS);
  EXPECT_EQ(bytes_of(base, PARTS), originals);
  EXPECT_EQ(open(base, OBJ_OP_OPEN_READ), OBJ_R_CONVERT_OBJECTS);
  EXPECT_EQ(bytes_of(base, PARTS), originals);
  EXPECT_EQ(bytes_of(base, COPIES), originals);
}

TEST_F(ConvertTest, CopyRecordsNamesTheStepThatFailed) {
  write_old(sample(), 3, old);
  const std::string d01 = part(old, "d01"), d03 = part(old, "d03"), out = dir + "/out.n01";
  struct row {
    std::string data, index, target;
    int code;
  } rows[] = {
      {d01, d03, dir + "/no/such/dir.n01", OBJ_R_COPY_CREATE},
      {dir + "/missing.d01", d03, out, OBJ_R_COPY_SOURCE_OPEN},
      {d01, dir + "/missing.d03", out, OBJ_R_COPY_INDEX_OPEN},
      {d01, d03, out, OBJ_OK},
  };
  for (const row& r : rows) {
    std::remove(out.c_str());
    EXPECT_EQ(obj_copy_records(request, r.data.c_str(), r.index.c_str(), r.target.c_str(),
                               OBJ_COPY_OBJECTS, 1),
              r.code)
        << r.data << " " << r.index << " " << r.target;
  }
  // The engine holds no file of the failed copies: a further copy and build still work.
  EXPECT_EQ(obj_index_file(request, out.c_str(), (dir + "/out.n03").c_str(), OBJ_COPY_OBJECTS),
            OBJ_OK);
  EXPECT_EQ(obj_index_file(request, (dir + "/missing.d01").c_str(), (dir + "/x.n03").c_str(),
                           OBJ_COPY_OBJECTS),
            OBJ_R_REBUILD_OPEN);
}

TEST_F(ConvertTest, ARecordWhoseLengthsRunPastItStopsTheCopy) {
  write_old(sample(), 3, old);
  // An attribute record whose name_len claims more bytes than the record holds.
  int file = rec_open_data_file(part(old, "d02").c_str(), request->session);
  ASSERT_GE(file, 0);
  char flags[] = "y";
  ASSERT_GE(rec_open_index_file(file, part(old, "d04").c_str(), flags, request->session), 0);
  std::vector<uint8_t> rec(OBJ_ATTRIBUTE_REC_BYTES, 0);
  attr_record_build(rec.data(), 3, 1, 'c', "ab", "cd", 0.0);
  rec_put_u16(&rec[ATTR_RECORD_NAME_LEN], 40);
  ASSERT_EQ(rec_write_record(file, rec.data(), 27, 'y', request->session), 0);
  ASSERT_EQ(rec_close_file(file, request->session), 0);
  const auto originals = bytes_of(old, PARTS);

  EXPECT_EQ(open(old), OBJ_R_CONVERT_ATTRIBUTES);
  EXPECT_EQ(file_bytes(part(old, "d05")), originals[4]);
  EXPECT_EQ(bytes_of(old, COPIES), originals);
}

}  // namespace
