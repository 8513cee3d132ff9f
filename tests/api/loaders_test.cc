// The list loaders through the calls a host makes: the messages of the two reporters, exact and
// within their 512-byte text; the slot value read as a number and a text; the trim of pairs
// without value; the unloaders replacing an object and storing numbers, texts, lists and empty
// values, refusing handles that name nothing, and stopping with their messages; the slot-tree
// unload; the loaders of names, of names and values and of a slot tree, also for an object that
// exists only in a parent object file.
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/data/record_cache_off.h"
#include "api/api_fixture.h"
#include "api/lo_report.h"
#include "engine/data/rec_file_io.h"
#include "objstore/obj_codes.h"
#include "qelista.h"
#include "util32.h"
#include "objdb/objdb_calls.h"

namespace {

// Collects every message that m_printf shows while it is installed.
struct message_capture {
  std::vector<std::string> texts;
  message_capture() { m_set_message_sink(take, this); }
  ~message_capture() { m_set_message_sink(nullptr, nullptr); }
  static void take(const char* text, void* context) {
    static_cast<message_capture*>(context)->texts.push_back(text);
  }
};

std::string obj_message(const std::string& code, const std::string& path, const std::string& tag,
                        const std::string& name, int error) {
  return "Error '" + code + "' occurred in processing file '" + path + "'.\n Tag='" + tag +
         "', Name='" + name + "', Error='" + std::to_string(error) +
         "'.\nAdditional Information=''";
}

// ---- Reporters ------------------------------------------------------------------------------

TEST(LoReporters, MessagesAreShownExactlyAsFinishedTexts) {
  message_capture messages;
  lo_report_obj_error("LO4", "/data/shop", "rose", "colour", "more", 3);
  lo_report_list_error("LO2", "petals", "");
  // A '%' in a text is shown as it is, never read as a directive; null texts are empty.
  lo_report_obj_error("LO6", "/data/100%s", "50%d", nullptr, nullptr, -1);
  lo_report_list_error("LO13", nullptr, "%n");
  const std::vector<std::string> expected = {
      "Error 'LO4' occurred in processing file '/data/shop'.\n Tag='rose', Name='colour', "
      "Error='3'.\nAdditional Information='more'",
      "Error 'LO2' occurred in processing a list.\n Item='petals'\nAdditional Information=''",
      "Error 'LO6' occurred in processing file '/data/100%s'.\n Tag='50%d', Name='', "
      "Error='-1'.\nAdditional Information=''",
      "Error 'LO13' occurred in processing a list.\n Item=''\nAdditional Information='%n'",
  };
  EXPECT_EQ(messages.texts, expected);
}

TEST(LoReporters, LongTextsAreShortenedSoTheMessageFitsItsText) {
  message_capture messages;
  const std::string name(6143, 'n');
  lo_report_obj_error("LO16", "/data/shop", "rose", name.c_str(), "", 14);
  // One long text takes all the room the others leave: the message fills its 511 characters.
  const std::string head =
      "Error 'LO16' occurred in processing file '/data/shop'.\n Tag='rose', Name='";
  const std::string tail = "', Error='14'.\nAdditional Information=''";
  const size_t shown = 511 - head.size() - tail.size() - 3;
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], head + name.substr(0, shown) + "..." + tail);

  // Two long texts share the room; every fixed word and the error number still show.
  const std::string path(507, 'p');
  lo_report_obj_error("LO11", path.c_str(), "rose", name.c_str(), "", 5);
  ASSERT_EQ(messages.texts.size(), 2u);
  const std::string& both = messages.texts[1];
  EXPECT_EQ(both.size(), 511u);
  EXPECT_EQ(both.find("Error 'LO11' occurred in processing file 'ppp"), 0u);
  EXPECT_NE(both.find("p...'.\n Tag='rose', Name='nnn"), std::string::npos);
  EXPECT_NE(both.find("n...', Error='5'.\nAdditional Information=''"), std::string::npos);
  const size_t path_shown = both.find("...") - both.find('p');
  EXPECT_GT(path_shown, 150u);  // an even share, not a few characters

  const std::string item(1000, 'i');
  lo_report_list_error("LO13", item.c_str(), item.c_str());
  ASSERT_EQ(messages.texts.size(), 3u);
  EXPECT_EQ(messages.texts[2].size(), 511u);
  EXPECT_EQ(messages.texts[2].find("Error 'LO13' occurred in processing a list.\n Item='iii"), 0u);
  EXPECT_NE(messages.texts[2].find("i...'\nAdditional Information='iii"), std::string::npos);
  EXPECT_EQ(messages.texts[2].substr(507), "...'");
}

// ---- Lists the tests make -------------------------------------------------------------------

using Strings = std::vector<std::string>;

// Makes list2 lists for a test and deletes them (and those it adopts) at its end.
struct list_keeper {
  std::vector<int32_t> made;
  ~list_keeper() {
    for (int32_t list : made) list2_delete(list);
  }
  int32_t list_of(std::initializer_list<const char*> items) {
    int32_t list = list2_create();
    EXPECT_NE(list, 0);
    for (const char* item : items) EXPECT_EQ(list2_append_to_end(list, item, 0), 1);
    made.push_back(list);
    return list;
  }
  int32_t adopt(int32_t list) {
    if (list != 0) made.push_back(list);
    return list;
  }
  static Strings items(int32_t list) {
    Strings out;
    for (int32_t i = 0; i < list2_length(list); ++i) {
      out.push_back(list2_get_item(list, i, nullptr));
    }
    return out;
  }
};

struct Lists : ::testing::Test, list_keeper {};

TEST_F(Lists, SlotValueReadAsNumberAndText) {
  const std::string longest = "1\n" + std::string(297, 'x');  // 299 characters
  const std::string too_long = longest + "y";
  int32_t keys = list_of({"size", "one", "word", "long", "too long"});
  int32_t values =
      list_of({"12.5\nmiddle\nmm", "7", "abc\nx", longest.c_str(), too_long.c_str()});
  const struct {
    const char* key;
    int ok;
    double number;  // 99 where the number out stays untouched
    const char* text;  // "<untouched>" where the text out stays untouched
  } cases[] = {
      {"size", 1, 12.5, "mm"},         // first element the number, last the text
      {"one", 1, 7, ""},               // one element: the text is empty
      {"word", 0, 99, "x"},            // not a number: 0, the text is still taken
      {"long", 1, 1, longest.c_str() + 2},
      {"too long", 0, 99, "<untouched>"},  // refused rather than cut
      {"missing", 0, 99, "<untouched>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    double number = 99;
    char text[300] = "<untouched>";
    EXPECT_EQ(list2_get_slot_value_n(keys, values, c.key, &number, text), c.ok);
    EXPECT_EQ(number, c.number);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(Lists, TrimRemovesExactlyThePairsWithoutValue) {
  int32_t names = list_of({"a", "b", "c", "d", "e"});
  int32_t values = list_of({"1", "", "x", "", " "});  // a blank is a value
  lo_load_list2_trim(&names, &values);
  EXPECT_EQ(items(names), (Strings{"a", "c", "e"}));
  EXPECT_EQ(items(values), (Strings{"1", "x", " "}));
}

// ---- Unloaders --------------------------------------------------------------------------------

struct Loaders : ApiFixture, list_keeper {
  std::string of;
  message_capture* messages = nullptr;

  void SetUp() override {
    ApiFixture::SetUp();
    messages = new message_capture;
    of = path("shop");
    ASSERT_EQ(objdb_create_file(of.c_str()), 1);
  }
  void TearDown() override {
    delete messages;
    ApiFixture::TearDown();
  }

  // What lo_load_list2_all_aux gave: its flag and the items of both lists (adopted).
  struct loaded {
    int ok;
    Strings names;
    Strings values;
  };
  loaded load_all(const std::string& objfile, const char* object, int sorted) {
    int32_t names = -1;
    int32_t values = -1;
    int ok = lo_load_list2_all_aux(objfile.c_str(), object, &names, &values, sorted);
    EXPECT_NE(values, 0);
    adopt(names);
    adopt(values);
    return {ok, items(names), items(values)};
  }

  // The pairs of a tree as "name=value", in the walk's order; the tree is deleted.
  static Strings tree_pairs(int32_t tree) {
    Strings pairs;
    slottree_for_each(
        tree,
        [](const CPairNode* pair, void* context) {
          static_cast<Strings*>(context)->push_back(std::string(pair->Info()) + "=" +
                                                    pair->Value());
        },
        &pairs);
    slottree_delete(tree);
    return pairs;
  }

  // An object with a type text, a number, a text and a list.
  void make_rose(const std::string& objfile) {
    ASSERT_EQ(objdb_create_object(objfile.c_str(), "rose", "flower"), 1);
    ASSERT_EQ(objdb_add_number(objfile.c_str(), "rose", "height", 1.25), 1);
    ASSERT_EQ(objdb_add_text(objfile.c_str(), "rose", "colour", "red"), 1);
    ASSERT_EQ(objdb_add_text(objfile.c_str(), "rose", "tags", "a\nb"), 1);
  }

  // Read-only copy of the object file holding rose.
  std::string read_only_rose() {
    std::string ro = path("ro");
    EXPECT_EQ(objdb_create_file(ro.c_str()), 1);
    make_rose(ro);
    EXPECT_EQ(objdb_close_file(ro.c_str()), 1);
    EXPECT_EQ(objdb_open_file_read_only(ro.c_str()), 1);
    return ro;
  }

  // One attribute as an unloader should have stored it: a number in number, else text.
  struct stored {
    const char* name;
    char kind;
    const char* text;
    double number;
  };
  void expect_stored(const char* object, std::initializer_list<stored> attributes) {
    for (const stored& a : attributes) {
      SCOPED_TRACE(a.name);
      auto read = read_value(of, object, a.name);
      ASSERT_EQ(read.ok, 1);
      EXPECT_EQ(read.kind, a.kind);
      if (a.kind == 'f') {
        EXPECT_DOUBLE_EQ(read.number, a.number);
      } else {
        EXPECT_EQ(read.text, a.text);
      }
    }
    // Nothing of the object before the unload is left: not even its type text.
    EXPECT_EQ(read_value(of, object, "type").ok, 0);
  }

  void expect_rose_unchanged(const std::string& objfile) {
    EXPECT_EQ(read_value(objfile, "rose", "colour").text, "red");
    EXPECT_EQ(read_value(objfile, "rose", "type").text, "flower");
    EXPECT_DOUBLE_EQ(read_value(objfile, "rose", "height").number, 1.25);
  }
};

TEST_F(Loaders, UnloadNamesReplacesTheObjectWithEmptyTexts) {
  make_rose(of);
  ASSERT_EQ(lo_unload_list2(of.c_str(), "rose", list_of({"scent", "colour"})), 1);
  expect_stored("rose", {{"scent", 'c', "", 0}, {"colour", 'c', "", 0}});
  EXPECT_EQ(read_value(of, "rose", "height").ok, 0);  // the old attributes are gone
  // An object that did not exist is created.
  ASSERT_EQ(lo_unload_list2(of.c_str(), "tulip", list_of({"scent"})), 1);
  expect_stored("tulip", {{"scent", 'c', "", 0}});
  EXPECT_TRUE(messages->texts.empty());
}

TEST_F(Loaders, UnloadValuesStoresNumbersTextsListsAndEmptyValues) {
  make_rose(of);
  int32_t names = list_of({"height", "colour", "tags", "note", "code", "padded"});
  int32_t values = list_of({"12.5", "white", "x\ny\nz", "", "12.5 m", " 7 "});
  ASSERT_EQ(lo_unload_list2_all(of.c_str(), "rose", names, values), 1);
  expect_stored("rose", {
                            {"height", 'f', "", 12.5},
                            {"colour", 'c', "white", 0},
                            {"tags", 'x', "x\ny\nz", 0},
                            {"note", 'c', "", 0},        // an empty value is an empty text
                            {"code", 'c', "12.5 m", 0},  // not a number
                            {"padded", 'f', "", 7},      // blanks around a number
                        });
  EXPECT_TRUE(messages->texts.empty());
}

TEST_F(Loaders, UnloadRefusesHandlesThatNameNothingAndKeepsTheObject) {
  make_rose(of);
  int32_t names = list_of({"colour", "scent"});
  int32_t short_values = list_of({"blue"});
  int32_t deleted = list2_create();
  ASSERT_EQ(list2_delete(deleted), 1);
  int32_t tree = slottree_create();
  ASSERT_EQ(slottree_delete(tree), 1);
  EXPECT_EQ(lo_unload_list2(of.c_str(), "rose", 0), 0);
  EXPECT_EQ(lo_unload_list2(of.c_str(), "rose", deleted), 0);
  EXPECT_EQ(lo_unload_list2(of.c_str(), nullptr, names), 0);
  EXPECT_EQ(lo_unload_list2_all(of.c_str(), "rose", names, short_values), 0);
  EXPECT_EQ(lo_unload_list2_all(of.c_str(), "rose", names, 0), 0);
  EXPECT_EQ(lo_unload_list2_all(of.c_str(), "rose", 0, names), 0);
  EXPECT_EQ(lo_tree_unload(of.c_str(), "rose", tree), 0);
  EXPECT_EQ(lo_tree_unload(of.c_str(), "rose", names), 0);  // a list is no tree
  expect_rose_unchanged(of);
}

TEST_F(Loaders, UnloadsThatCannotCreateTheObjectReportAndChangeNothing) {
  const std::string ro = read_only_rose();
  int32_t names = list_of({"scent"});
  int32_t values = list_of({"sweet"});
  int32_t tree = slottree_create();
  EXPECT_EQ(lo_unload_list2(ro.c_str(), "rose", names), 0);
  EXPECT_EQ(lo_unload_list2_all(ro.c_str(), "rose", names, values), 0);
  EXPECT_EQ(lo_tree_unload(ro.c_str(), "rose", tree), 0);  // no message
  const Strings expected = {obj_message("LO5", ro, "rose", "", OBJ_R_READ_ONLY),
                            obj_message("LO15", ro, "rose", "", OBJ_R_READ_ONLY)};
  EXPECT_EQ(messages->texts, expected);
  expect_rose_unchanged(ro);
  slottree_delete(tree);
}

TEST_F(Loaders, UnloadsStopAtTheFirstFailingAttributeAndKeepWhatWasStored) {
  ASSERT_EQ(lo_unload_list2(of.c_str(), "rose", list_of({"a", "b", "a", "c"})), 0);
  EXPECT_EQ(read_value(of, "rose", "a").ok, 1);
  EXPECT_EQ(read_value(of, "rose", "b").ok, 1);
  EXPECT_EQ(read_value(of, "rose", "c").ok, 0);

  const std::string long_name(6144, 'n');
  int32_t names = list_of({"size", long_name.c_str(), "after"});
  int32_t values = list_of({"3", "v", "w"});
  ASSERT_EQ(lo_unload_list2_all(of.c_str(), "tulip", names, values), 0);
  EXPECT_DOUBLE_EQ(read_value(of, "tulip", "size").number, 3);
  EXPECT_EQ(read_value(of, "tulip", "after").ok, 0);

  ASSERT_EQ(messages->texts.size(), 2u);
  EXPECT_EQ(messages->texts[0], obj_message("LO6", of, "rose", "a", OBJ_R_ATTRIBUTE_EXISTS));
  // The long name is shortened in the message; the code and error number show whole.
  const std::string head =
      "Error 'LO16' occurred in processing file '" + of + "'.\n Tag='tulip', Name='nnn";
  EXPECT_EQ(messages->texts[1].find(head), 0u);
  EXPECT_NE(messages->texts[1].find("n...', Error='14'.\nAdditional Information=''"),
            std::string::npos);
}

TEST_F(Loaders, TreeUnloadStoresEachPairByItsValue) {
  make_rose(of);
  int32_t tree = slottree_create();
  ASSERT_NE(tree, 0);
  const char* pairs[][2] = {
      {"height", "42"}, {"colour", "white"}, {"note", ""}, {"tags", "p\nq"}};
  for (auto& pair : pairs) ASSERT_EQ(slottree_add_value(tree, pair[0], pair[1], 0), 1);
  ASSERT_EQ(lo_tree_unload(of.c_str(), "rose", tree), 1);
  slottree_delete(tree);
  expect_stored("rose", {{"height", 'f', "", 42},
                         {"colour", 'c', "white", 0},
                         {"note", 'c', "", 0},
                         {"tags", 'x', "p\nq", 0}});
  EXPECT_TRUE(messages->texts.empty());
}

// ---- Loaders ------------------------------------------------------------------------------------

TEST_F(Loaders, NamesComeInWrittenOrderOrSorted) {
  ASSERT_EQ(objdb_create_object(of.c_str(), "rose", ""), 1);
  for (const char* name : {"scent", "colour", "height"}) {
    ASSERT_EQ(objdb_add_attribute(of.c_str(), "rose", name), 1);
  }
  EXPECT_EQ(items(adopt(lo_load_list2(of.c_str(), "rose"))),
            (Strings{"scent", "colour", "height"}));
  EXPECT_EQ(items(adopt(lo_load_list2_sorted(of.c_str(), "rose"))),
            (Strings{"colour", "height", "scent"}));
  EXPECT_TRUE(messages->texts.empty());
}

TEST_F(Loaders, AnObjectWithoutAttributesGivesEmptyLists) {
  ASSERT_EQ(objdb_create_object(of.c_str(), "bare", ""), 1);
  int32_t names = adopt(lo_load_list2(of.c_str(), "bare"));
  ASSERT_NE(names, 0);
  EXPECT_EQ(list2_length(names), 0);
  auto all = load_all(of, "bare", 0);
  EXPECT_EQ(all.ok, 1);
  EXPECT_EQ(all.names, Strings{});
  EXPECT_EQ(all.values, Strings{});
  int32_t tree = lo_tree_load(of.c_str(), "bare");
  ASSERT_NE(tree, 0);
  EXPECT_EQ(tree_pairs(tree), Strings{});
  EXPECT_TRUE(messages->texts.empty());
}

TEST_F(Loaders, NamesAndValuesGiveNumbersAsText) {
  make_rose(of);
  ASSERT_EQ(objdb_add_text(of.c_str(), "rose", "note", ""), 1);
  auto written = load_all(of, "rose", 0);
  EXPECT_EQ(written.ok, 1);
  EXPECT_EQ(written.names, (Strings{"height", "colour", "tags", "note"}));
  EXPECT_EQ(written.values, (Strings{"1.25", "red", "a\nb", ""}));
  auto sorted = load_all(of, "rose", 1);
  EXPECT_EQ(sorted.ok, 1);
  EXPECT_EQ(sorted.names, (Strings{"colour", "height", "note", "tags"}));
  EXPECT_EQ(sorted.values, (Strings{"red", "1.25", "", "a\nb"}));

  // The values go back through the unloader with their kinds.
  int32_t names = 0;
  int32_t values = 0;
  ASSERT_EQ(lo_load_list2_all(of.c_str(), "rose", &names, &values), 1);
  adopt(names);
  adopt(values);
  ASSERT_EQ(lo_unload_list2_all(of.c_str(), "copy", names, values), 1);
  EXPECT_DOUBLE_EQ(read_value(of, "copy", "height").number, 1.25);
  EXPECT_EQ(read_value(of, "copy", "tags").kind, 'x');
  EXPECT_EQ(read_value(of, "copy", "note").text, "");
  EXPECT_TRUE(messages->texts.empty());
}

TEST_F(Loaders, TreeLoadGivesEveryAttributeWithNumbersAsEmptyTexts) {
  make_rose(of);
  ASSERT_EQ(objdb_add_text(of.c_str(), "rose", "note", ""), 1);
  objdb_set_search_mode("INHERIT");  // the tree load reads with the mode the last call left
  int32_t tree = lo_tree_load(of.c_str(), "rose");
  ASSERT_NE(tree, 0);
  EXPECT_EQ(tree_pairs(tree), (Strings{"colour=red", "height=", "note=", "tags=a\nb"}));
  EXPECT_TRUE(messages->texts.empty());
}

TEST_F(Loaders, AnObjectFoundOnlyInAParentIsLoadedFromIt) {
  const std::string parent = path("parent");
  ASSERT_EQ(objdb_create_file(parent.c_str()), 1);
  make_rose(parent);
  ASSERT_EQ(objdb_close_file(parent.c_str()), 1);  // the search opens it
  ASSERT_EQ(objdb_set_parents(of.c_str(), parent.c_str()), 1);

  EXPECT_EQ(items(adopt(lo_load_list2(of.c_str(), "rose"))),
            (Strings{"height", "colour", "tags"}));
  auto sorted = load_all(of, "rose", 1);
  EXPECT_EQ(sorted.ok, 1);
  EXPECT_EQ(sorted.names, (Strings{"colour", "height", "tags"}));
  EXPECT_EQ(sorted.values, (Strings{"red", "1.25", "a\nb"}));
  // The tree load reads the object file named, where the object has no attributes.
  int32_t tree = lo_tree_load(of.c_str(), "rose");
  ASSERT_NE(tree, 0);
  EXPECT_EQ(tree_pairs(tree), Strings{});
  EXPECT_TRUE(messages->texts.empty());
}

// Failing engine reads, made one at a time at every read a load makes: a loader that stops
// shows exactly one message, for the step that failed, with the result code left at that time.
TEST_F(Loaders, FailingReadsStopTheLoadersWithTheMessageOfTheirStep) {
  const record_cache_off reads_reach_the_file;  // each read can be made to fail
  make_rose(of);
  auto reads_of = [](auto load) {
    const int64_t before = rec_io_call_count(REC_IO_OP_READ);
    load();
    return rec_io_call_count(REC_IO_OP_READ) - before;
  };
  int32_t names = 0;
  int32_t values = 0;
  auto load_both = [&] {
    names = -1;
    values = -1;
    int ok = lo_load_list2_all(of.c_str(), "rose", &names, &values);
    adopt(names);
    adopt(values);
    return ok;
  };
  ASSERT_EQ(load_both(), 1);  // the engine's first reads of the files are behind us now
  const int64_t name_reads = reads_of([&] { adopt(lo_load_list2(of.c_str(), "rose")); });
  ASSERT_GT(reads_of(load_both), name_reads);  // the names, then the values

  bool walk_broken = false;
  for (int64_t n = 1; n <= name_reads; ++n) {
    SCOPED_TRACE(n);
    messages->texts.clear();
    rec_io_fail_nth(REC_IO_OP_READ, static_cast<int>(n), REC_IO_FAULT_FAIL);
    const int32_t list = adopt(lo_load_list2(of.c_str(), "rose"));
    rec_io_clear_faults();
    if (list != 0) {
      EXPECT_TRUE(messages->texts.empty());
      continue;
    }
    if (messages->texts.empty()) continue;  // the object itself was not found: no message
    ASSERT_EQ(messages->texts.size(), 1u);
    const std::string& text = messages->texts[0];
    const bool first = text == obj_message("LO1", of, "rose", "", objdb_result());
    const bool next = text == obj_message("LO4", of, "rose", "", objdb_result());
    EXPECT_TRUE(first || next) << text;
    walk_broken = walk_broken || next;
  }
  EXPECT_TRUE(walk_broken);

  // The first value read fails: the names are all there, the values list stays empty.
  messages->texts.clear();
  rec_io_fail_nth(REC_IO_OP_READ, static_cast<int>(name_reads + 1), REC_IO_FAULT_FAIL);
  EXPECT_EQ(load_both(), 0);
  rec_io_clear_faults();
  EXPECT_EQ(items(names), (Strings{"height", "colour", "tags"}));
  EXPECT_EQ(items(values), Strings{});
  EXPECT_EQ(messages->texts, (Strings{obj_message("LO11", of, "rose", "height", objdb_result())}));
}

TEST_F(Loaders, AMissingObjectGivesNothing) {
  EXPECT_EQ(lo_load_list2(of.c_str(), "ghost"), 0);
  EXPECT_EQ(lo_load_list2_sorted(of.c_str(), "ghost"), 0);
  EXPECT_EQ(lo_tree_load(of.c_str(), "ghost"), 0);
  EXPECT_TRUE(messages->texts.empty());
  // The names and values loader reports the names it could not load.
  int32_t names = -1;
  int32_t values = -1;
  EXPECT_EQ(lo_load_list2_all(of.c_str(), "ghost", &names, &values), 0);
  EXPECT_EQ(names, 0);
  EXPECT_NE(values, 0);  // handed out even so: the caller deletes it
  adopt(values);
  EXPECT_EQ(messages->texts, (Strings{obj_message("LO11011", of, "ghost", "", OBJ_R_NO_OBJECT)}));
}

TEST_F(Loaders, BeforeTheLibraryStartsEveryCallFailsCleanly) {
  int32_t names = list_of({"a"});
  int32_t tree = slottree_create();
  objdb_end();
  EXPECT_EQ(lo_load_list2(of.c_str(), "rose"), 0);
  EXPECT_EQ(lo_tree_load(of.c_str(), "rose"), 0);
  EXPECT_EQ(lo_tree_unload(of.c_str(), "rose", tree), 0);
  EXPECT_TRUE(messages->texts.empty());
  int32_t all_names = 0;
  int32_t all_values = 0;
  EXPECT_EQ(lo_load_list2_all(of.c_str(), "rose", &all_names, &all_values), 0);
  adopt(all_values);
  EXPECT_EQ(lo_unload_list2(of.c_str(), "rose", names), 0);
  EXPECT_EQ(messages->texts,
            (Strings{obj_message("LO11011", of, "rose", "", OBJ_R_NOT_STARTED),
                     obj_message("LO5", of, "rose", "", OBJ_R_NOT_STARTED)}));
  slottree_delete(tree);
}

}  // namespace
