// The lookup memo: point reads and sets of known objects read their records where the memo saw
// them instead of looking the keys up, and whatever changes the object file - sets, deletions,
// re-creations, other operations, reopening, another object file, a memo too small to hold
// everything - never makes a read answer anything but what the key lookups would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/rec_file_io.h"
#include "engine/data/rec_record_change.h"
#include "objdb/rec_data.h"
#include "engine/data/record_cache_off.h"
#include "object_calls.h"
#include "objstore/obj_lookup_memo.h"
#include "objstore/obj_write.h"

namespace {

struct LookupMemo : ObjectCalls {
  void TearDown() override {
    ObjectCalls::TearDown();
    unsetenv(OBJ_LOOKUP_MEMO_VARIABLE);
    obj_memo_free();
  }

  // The memo takes its size from kb (null: unset) at its next use.
  static void use_memo_setting(const char* kb) {
    if (kb == nullptr) {
      unsetenv(OBJ_LOOKUP_MEMO_VARIABLE);
    } else {
      setenv(OBJ_LOOKUP_MEMO_VARIABLE, kb, 1);
    }
    obj_memo_free();
  }
};

TEST_F(LookupMemo, SettingGivesTheSize) {
  const struct {
    const char* text;
    int32_t kb;
  } settings[] = {
      {nullptr, OBJ_LOOKUP_MEMO_DEFAULT_KB}, {"0", 0}, {"64", 64},
      {"12x", OBJ_LOOKUP_MEMO_DEFAULT_KB}, {"-1", OBJ_LOOKUP_MEMO_DEFAULT_KB},
      {"99999999999", OBJ_LOOKUP_MEMO_DEFAULT_KB},
  };
  for (const auto& s : settings) {
    use_memo_setting(s.text);
    EXPECT_EQ(obj_memo_setting_kb(), s.kb) << (s.text == nullptr ? "unset" : s.text);
  }
}

// A read of an object's first attribute, among five, with every record read a transfer of the
// file layer: with the memo it reads the object record and that attribute record only; without
// it the key lookup walks the newer attribute records first.
TEST_F(LookupMemo, AReadOfAKnownAttributeReadsOnlyItsTwoRecords) {
  const record_cache_off reads_reach_the_file;
  const struct {
    const char* setting;
    int64_t reads;  // -1: more than with the memo
  } cases[] = {{nullptr, 2}, {"0", -1}};
  int64_t with_memo = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "memo on" : "memo off");
    use_memo_setting(c.setting);
    const std::string object = c.setting == nullptr ? "on" : "off";
    ASSERT_EQ(create(object.c_str()), OBJ_OK);
    for (const char* a : {"colour", "shape", "label", "size", "weight"})
      ASSERT_EQ(set_value(object.c_str(), a, a), OBJ_OK);
    const int64_t before = rec_io_call_count(REC_IO_OP_READ);
    EXPECT_EQ(text_of(object.c_str(), "colour"), "colour");
    const int64_t reads = rec_io_call_count(REC_IO_OP_READ) - before;
    if (c.reads >= 0) {
      EXPECT_EQ(reads, c.reads);
      with_memo = reads;
    } else {
      EXPECT_GT(reads, with_memo);
    }
  }
}

// Reads of one attribute of each of many objects, with every record read a transfer of the file
// layer: the number of transfers each read took.
struct read_costs {
  std::vector<int64_t> per_object;
  bool all_right = true;  // every read gave the object's own value
};

// Many objects, each with three attributes (the first holding the object's name), made in order;
// the first attribute of each is read back, newest object first. A key lookup of it walks the two
// newer attribute records first, so it takes more transfers than a read through the memo (two).
read_costs fill_and_read(LookupMemo& t, int objects) {
  read_costs costs;
  for (int i = 0; i < objects; ++i) {
    const std::string name = "object-" + std::to_string(i);
    EXPECT_EQ(t.create(name.c_str()), OBJ_OK);
    EXPECT_EQ(t.set_value(name.c_str(), "a", name.c_str()), OBJ_OK);
    EXPECT_EQ(t.set_value(name.c_str(), "b", "b"), OBJ_OK);
    EXPECT_EQ(t.set_value(name.c_str(), "c", "c"), OBJ_OK);
  }
  for (int i = objects - 1; i >= 0; --i) {
    const std::string name = "object-" + std::to_string(i);
    const int64_t before = rec_io_call_count(REC_IO_OP_READ);
    if (t.text_of(name.c_str(), "a") != name) costs.all_right = false;
    costs.per_object.push_back(rec_io_call_count(REC_IO_OP_READ) - before);
  }
  return costs;
}

// The tables start small and double as entries come: an entry noted before a doubling is found
// after it, so that with the default size the reads of thousands of objects read only their
// object record and attribute record, but for the few whose entry met a bucket that filled
// while its table was still small (without the doublings most would be looked up again).
TEST_F(LookupMemo, EntriesNotedBeforeTheTablesGrowAreFoundAfterIt) {
  const record_cache_off reads_reach_the_file;
  use_memo_setting(nullptr);
  const read_costs costs = fill_and_read(*this, 3000);
  EXPECT_TRUE(costs.all_right);
  int looked_up = 0;
  for (int64_t c : costs.per_object) looked_up += c > 2 ? 1 : 0;
  EXPECT_LT(looked_up, static_cast<int>(costs.per_object.size()) / 100);
}

// A memo of 1 KiB holds a few dozen entries: the oldest of a full bucket gives way, its object is
// then looked up through the keys (more transfers) with the same answer, and the newest entries
// are still found.
TEST_F(LookupMemo, ATinyMemoGivesUpItsOldestEntriesAndStillAnswersRight) {
  const record_cache_off reads_reach_the_file;
  use_memo_setting("1");
  const int objects = 400;
  const read_costs costs = fill_and_read(*this, objects);
  EXPECT_TRUE(costs.all_right);
  int looked_up = 0;
  for (int64_t c : costs.per_object) looked_up += c > 2 ? 1 : 0;
  EXPECT_GT(looked_up, objects / 2) << "most entries gave way";
  EXPECT_EQ(costs.per_object.front(), 2) << "the newest entries stay";
}

// An attribute record cut short where it lies, its length field now shorter than its name and
// value lengths claim, with the work area still holding the whole record from the read before:
// a read through the memo recognises it as damaged, as the key lookup does, instead of taking
// the old bytes past its end for its value.
TEST_F(LookupMemo, ARecordCutShortInPlaceIsDamagedThroughTheMemoAsThroughTheKeys) {
  const std::string value(300, 'v');
  std::vector<int> outcomes[2];
  int run_number = 0;
  for (int memo_on = 0; memo_on < 2; ++memo_on) {
    SCOPED_TRACE(memo_on ? "memo on" : "memo off");
    use_memo_setting(memo_on ? nullptr : "0");
    base = dir + "/cut" + std::to_string(run_number++);
    ASSERT_EQ(objfile_open(base.c_str(), OBJ_OP_CREATE_FILE), 1);
    ASSERT_EQ(create("o"), OBJ_OK);
    ASSERT_EQ(set_value("o", "a", value.c_str()), OBJ_OK);
    ASSERT_EQ(text_of("o", "a"), value);
    ASSERT_EQ(text_of("o", "a"), value);
    // The newest record of .d02 is the value's; its first 40 bytes are written back as the
    // whole record.
    const int file = desc()->attr_file_no;
    int32_t address = -1;
    ASSERT_EQ(rec_current_address(file, &address, request->session), 0);
    std::vector<uint8_t> head(request->attribute_rec, request->attribute_rec + 40);
    ASSERT_EQ(rec_write_record_at(file, head.data(), 40, address, request->session), 0);
    const int rc = read("o", "a");
    outcomes[memo_on].push_back(rc);
    EXPECT_NE(rc, OBJ_OK);
  }
  EXPECT_EQ(outcomes[1], outcomes[0]);
}

// Changing an object's type rewrites its object record (in place when the length stays, else
// elsewhere): reads through the memo, before and after, give the new type and the object's
// attributes, whatever the change.
TEST_F(LookupMemo, ATypeChangeIsReadBackThroughTheMemo) {
  const struct {
    const char* what;
    int32_t op;
    const char* value;
    const char* type_after;  // as read back
  } cases[] = {
      {"set to a type of the same length", OBJ_OP_SET_VALUE, "t2", "t2"},
      {"set to a longer type", OBJ_OP_SET_VALUE, "a much longer type", "a much longer type"},
      {"added to as a list", OBJ_OP_ADD_VALUE, "t3", "t1\nt3"},
      {"emptied", OBJ_OP_EMPTY_VALUE, "", nullptr},
  };
  int run_number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    base = dir + "/type" + std::to_string(run_number++);
    ASSERT_EQ(objfile_open(base.c_str(), OBJ_OP_CREATE_FILE), 1);
    ASSERT_EQ(create("o", "t1"), OBJ_OK);
    ASSERT_EQ(create("p", "t1"), OBJ_OK);
    for (const char* object : {"o", "p"}) ASSERT_EQ(set_value(object, "a", object), OBJ_OK);
    ASSERT_EQ(text_of("o", "type"), "t1");
    ASSERT_EQ(text_of("o", "a"), "o");
    ASSERT_EQ(run(c.op, "o", "type", c.value), OBJ_OK);
    const std::string type_after =
        c.type_after == nullptr ? "<" + std::to_string(OBJ_R_NO_ATTRIBUTE) + ">" : c.type_after;
    for (int again = 0; again < 2; ++again) {
      EXPECT_EQ(text_of("o", "type"), type_after);
      EXPECT_EQ(text_of("o", "a"), "o");
      EXPECT_EQ(text_of("p", "type"), "t1");
      EXPECT_EQ(text_of("p", "a"), "p");
    }
  }
}

// A model of what reads must give, driven through a fixed sequence of operations on a few
// objects and attributes (names that differ in letter case only among them), read back in full
// after every step, with the memo at its default, at a size that holds only some entries, and
// off.
TEST_F(LookupMemo, ReadsAlwaysGiveWhatTheKeysHold) {
  const char* objects[] = {"a", "b", "c"};
  const char* attributes[] = {"x", "X", "y", "z"};
  auto folded = [](const char* attribute) {
    std::string s(attribute);
    for (char& ch : s) ch = obj_fold_char(ch);
    return s;
  };
  int run_number = 0;
  for (const char* setting : {static_cast<const char*>(nullptr), "1", "0"}) {
    SCOPED_TRACE(setting == nullptr ? "default" : setting);
    use_memo_setting(setting);
    // Each setting starts from a new object file.
    base = dir + "/model" + std::to_string(run_number++);
    ASSERT_EQ(objfile_open(base.c_str(), OBJ_OP_CREATE_FILE), 1);
    // Per live object and attribute, the values of its live records, the newest last.
    std::map<std::string, std::map<std::string, std::vector<std::string>>> model;
    auto check_all = [&](int step) {
      for (const char* o : objects) {
        for (const char* a : attributes) {
          std::string expected = "<" + std::to_string(OBJ_R_NO_OBJECT) + ">";
          auto object = model.find(o);
          if (object != model.end()) {
            auto values = object->second.find(folded(a));
            expected = values != object->second.end() && !values->second.empty()
                           ? values->second.back()
                           : "<" + std::to_string(OBJ_R_NO_ATTRIBUTE) + ">";
          }
          ASSERT_EQ(text_of(o, a), expected) << "step " << step << " " << o << "." << a;
        }
      }
    };
    unsigned state = 12345;
    for (int step = 0; step < 400; ++step) {
      state = state * 1103515245u + 12345u;
      const unsigned pick = state >> 8;
      const char* o = objects[pick % 3];
      const char* a = attributes[(pick / 3) % 4];
      const std::string value = "v" + std::to_string(step);
      const bool exists = model.count(o) != 0;
      const bool has = exists && !model[o][folded(a)].empty();
      std::vector<std::string>* values = exists ? &model[o][folded(a)] : nullptr;
      switch ((pick / 12) % 8) {
        case 0:
          EXPECT_EQ(create(o), exists ? OBJ_R_OBJECT_EXISTS : OBJ_OK);
          if (!exists) model[o];
          break;
        case 1:
          EXPECT_EQ(run(OBJ_OP_DELETE_OBJECT, o), exists ? OBJ_OK : OBJ_R_NO_OBJECT);
          model.erase(o);
          break;
        case 2:
          EXPECT_EQ(run(OBJ_OP_DELETE_ATTRIBUTE, o, a),
                    !exists ? OBJ_R_NO_OBJECT : has ? OBJ_OK : OBJ_R_NO_ATTRIBUTE);
          if (has) values->pop_back();
          break;
        case 3:
          EXPECT_EQ(run(OBJ_OP_EMPTY_VALUE, o, a),
                    !exists ? OBJ_R_NO_OBJECT : has ? OBJ_OK : OBJ_R_NO_ATTRIBUTE);
          if (has) values->back() = "";
          break;
        case 4:
          if (step % 5 == 0) {
            reopen(step % 10 == 0 ? OBJ_OP_CLOSE_REBUILD : OBJ_OP_CLOSE);
          } else if (exists) {
            // A newer record of the name written outside the operations, the old one left live:
            // the newest one is the attribute's value.
            ASSERT_NE(id_of(o), 0);
            ASSERT_EQ(obj_write_attribute(request, a, value.c_str(), OBJ_KIND_TEXT, 0.0, 1), OBJ_OK);
            values->push_back(value);
          }
          break;
        default:
          EXPECT_EQ(set_value(o, a, value.c_str()), exists ? OBJ_OK : OBJ_R_NO_OBJECT);
          if (has) values->pop_back();
          if (exists) values->push_back(value);
          break;
      }
      ASSERT_NO_FATAL_FAILURE(check_all(step));
    }
  }
}

// Two object files holding the same names: each read gives its own file's value, however the
// calls alternate between them.
TEST_F(LookupMemo, TwoObjectFilesWithTheSameNamesKeepTheirOwnValues) {
  const std::string first = base;
  const std::string second = dir + "/other";
  ASSERT_EQ(objfile_open(second.c_str(), OBJ_OP_CREATE_FILE), 1);
  for (int round = 0; round < 3; ++round) {
    for (const std::string* file : {&first, &second}) {
      base = *file;
      if (round == 0) {
        ASSERT_EQ(create("o"), OBJ_OK);
      }
      ASSERT_EQ(set_value("o", "a", (*file + std::to_string(round)).c_str()), OBJ_OK);
    }
    for (const std::string* file : {&first, &second, &first}) {
      base = *file;
      EXPECT_EQ(text_of("o", "a"), *file + std::to_string(round));
    }
  }
  base = first;
}

// A set whose record write fails leaves the old value, and reads keep giving it (before and
// after the repair that the failed write calls for).
TEST_F(LookupMemo, AFailedSetLeavesReadsOnTheOldValue) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(set_value("o", "a", "old"), OBJ_OK);
  ASSERT_EQ(text_of("o", "a"), "old");
  rec_io_fail_nth(REC_IO_OP_WRITE, 1, REC_IO_FAULT_FAIL);
  EXPECT_NE(set_value("o", "a", "new"), OBJ_OK);
  rec_io_clear_faults();
  EXPECT_EQ(text_of("o", "a"), "old");
  EXPECT_EQ(set_value("o", "a", "newer"), OBJ_OK);
  EXPECT_EQ(text_of("o", "a"), "newer");
}

// The walk to the next attribute goes on from where the last value read left the attribute key.
// A read that finds its attribute through the memo does not move the key, so the next
// operation must find it where the key lookup would have put it: every sequence gives the same
// walk with the memo on and off.
TEST_F(LookupMemo, TheNextAttributeFollowsTheLastReadAsWithoutTheMemo) {
  struct step {
    char what;  // 'r' read, 's' set, 'f' first attribute, 'n' next attribute
    const char* object;
    const char* attribute;
  };
  const std::vector<std::vector<step>> sequences = {
      // A second read of p.c comes from the memo after the key moved to pq.x.
      {{'f', "p", ""}, {'n', "p", ""}, {'r', "p", "c"}, {'r', "pq", "x"}, {'r', "p", "c"},
       {'n', "p", ""}, {'n', "p", ""}},
      // Reads through the memo, then a set of another attribute, then the walk.
      {{'r', "p", "b"}, {'r', "p", "b"}, {'s', "p", "d"}, {'n', "p", ""}},
      // A set found through the memo: its write places the key.
      {{'r', "p", "a"}, {'s', "p", "a"}, {'n', "p", ""}, {'r', "p", "c"}, {'r', "p", "c"},
       {'n', "p", ""}},
  };
  int run_number = 0;
  for (size_t k = 0; k < sequences.size(); ++k) {
    std::vector<std::string> outcomes[2];
    for (int memo_on = 0; memo_on < 2; ++memo_on) {
      SCOPED_TRACE("sequence " + std::to_string(k) + (memo_on ? ", memo on" : ", memo off"));
      use_memo_setting(memo_on ? nullptr : "0");
      base = dir + "/walk" + std::to_string(run_number++);
      ASSERT_EQ(objfile_open(base.c_str(), OBJ_OP_CREATE_FILE), 1);
      ASSERT_EQ(create("p"), OBJ_OK);
      ASSERT_EQ(create("pq"), OBJ_OK);
      for (const char* a : {"a", "b", "c", "d"}) ASSERT_EQ(set_value("p", a, a), OBJ_OK);
      ASSERT_EQ(set_value("pq", "x", "x"), OBJ_OK);
      for (const step& st : sequences[k]) {
        int rc = 0;
        switch (st.what) {
          case 'r':
            rc = read(st.object, st.attribute);
            break;
          case 's':
            rc = set_value(st.object, st.attribute, "new");
            break;
          case 'f':
            rc = run(OBJ_OP_FIRST_ATTRIBUTE, st.object, "");
            break;
          default:
            rc = run(OBJ_OP_NEXT_ATTRIBUTE, st.object, "");
            break;
        }
        outcomes[memo_on].push_back(std::string(1, st.what) + std::to_string(rc) + ":" +
                                    (st.what == 'f' || st.what == 'n' ? request->attribute_name
                                                                      : ""));
      }
    }
    EXPECT_EQ(outcomes[1], outcomes[0]) << "sequence " << k;
  }
}

}  // namespace
