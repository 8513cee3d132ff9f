// check through the tool: a sound object file passes; object files damaged through the record
// engine (a key entry taken away, a stray entry added, an attribute without its object, a
// scribbled index file) are reported with what disagrees and exit status 3, or 1 when the files
// cannot be read at all.
#include <cstring>

#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"

namespace {

constexpr int NAME_AT = 6;  // the object name in an object record, the ".d03" key
constexpr int NAME_BYTES = 128;
constexpr int TYPE_AT = 134;

// The four engine files of an object file, opened for writing in a session of the test's own.
struct engine_files {
  int session = -1;
  int d01 = -1, d02 = -1, i03 = -1, i04 = -1;
};

bool open_engine(const std::string& base, engine_files* e) {
  rec_set_write_opens(1);
  e->session = rec_open_session();
  if (e->session < 0) return false;
  e->d01 = rec_open_data_file((base + ".d01").c_str(), e->session);
  e->d02 = rec_open_data_file((base + ".d02").c_str(), e->session);
  if (e->d01 < 0 || e->d02 < 0) return false;
  rec_set_scrambling(e->d01, 1);
  rec_set_scrambling(e->d02, 1);
  char flags[2] = "y";
  e->i03 = rec_open_index_file(e->d01, (base + ".d03").c_str(), flags, e->session);
  e->i04 = rec_open_index_file(e->d02, (base + ".d04").c_str(), flags, e->session);
  return e->i03 >= 0 && e->i04 >= 0;
}

void close_engine(engine_files* e) {
  rec_close_file(e->d01, e->session);
  rec_close_file(e->d02, e->session);
  rec_close_session(e->session);
  rec_set_write_opens(0);
}

// Reads the object record of name into record; gives its address and body length.
bool find_object(const engine_files& e, const char* name, unsigned char* record, int32_t* address,
                 int32_t* length) {
  unsigned char key[NAME_BYTES] = {};
  std::memcpy(key, name, std::strlen(name));
  int deleted = 0;
  if (rec_find_key(e.d01, e.i03, 0, key, address, e.session) != 0) return false;
  if (rec_read_key(e.d01, e.i03, 0, key, record, &deleted, e.session) != 0) return false;
  *length =
      TYPE_AT + static_cast<int32_t>(std::strlen(reinterpret_cast<char*>(record + TYPE_AT))) + 1;
  return true;
}

struct CliCheck : CliTest {
  std::string base;
  void SetUp() override {
    CliTest::SetUp();
    ASSERT_EQ(run({"import", "plant", example_text()}).status, 0);
    base = path("plant");
  }
};

TEST_F(CliCheck, ASoundObjectFilePasses) {
  cli_result r = run({"check", "plant"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "plant: ok: 6 objects, 12 attributes (0 deleted records); .d03 and .d04 agree "
            "with .d01 and .d02\n");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(run({"del", "plant", "pump-2"}).status, 0);
  EXPECT_NE(run({"check", "plant"}).out.find("ok: 5 objects, 9 attributes"), std::string::npos);
}

TEST_F(CliCheck, ALiveRecordWithoutItsKeyEntryIsUnreachable) {
  engine_files e;
  ASSERT_TRUE(open_engine(base, &e));
  unsigned char record[8192] = {};
  int32_t address = 0, length = 0;
  ASSERT_TRUE(find_object(e, "valve", record, &address, &length));
  ASSERT_EQ(rec_remove_key_n(e.d01, e.i03, 0, record, length, address, e.session), 0);
  close_engine(&e);

  cli_result r = run({"check", "plant"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("(object 'valve'): not reachable through its key in .d03"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(".d03 holds 5 entries of live records, .d01 6 live records"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("disagreements found"), std::string::npos) << r.err;
}

TEST_F(CliCheck, AnEntryWhoseKeyValueIsNotItsRecordsIsNamed) {
  engine_files e;
  ASSERT_TRUE(open_engine(base, &e));
  unsigned char record[8192] = {};
  int32_t address = 0, length = 0;
  ASSERT_TRUE(find_object(e, "pump", record, &address, &length));
  // An entry under the name "zzz" that points at the record of "pump".
  std::memset(record + NAME_AT, 0, NAME_BYTES);
  std::memcpy(record + NAME_AT, "zzz", 3);
  ASSERT_EQ(rec_insert_key_n(e.d01, e.i03, 0, record, length, address, e.session), 0);
  close_engine(&e);

  cli_result r = run({"check", "plant"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(
      r.out.find(".d03: 2 entries point at .d01 record 2 (object 'pump'); one of them carries "
                 "another key value"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(".d03 holds 7 entries, .d01 6 records"), std::string::npos) << r.out;
}

TEST_F(CliCheck, AnAttributeOfNoLiveObjectIsReported) {
  engine_files e;
  ASSERT_TRUE(open_engine(base, &e));
  // An attribute record "x" (text "y") of object id 999: written with its key in ".d04".
  unsigned char record[32] = {};
  record[8] = 999 & 0xff;
  record[9] = 999 >> 8;
  record[14] = 1;  // name length
  record[16] = 1;  // value length
  record[18] = 'c';
  record[22] = 'x';
  record[23] = 'y';
  ASSERT_GE(rec_write_record(e.d02, record, 25, 'y', e.session), 0);
  close_engine(&e);

  cli_result r = run({"check", "plant"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("(attribute 'x' of object id 999): no live object has id 999"),
            std::string::npos)
      << r.out;
}

TEST_F(CliCheck, AFreeIdInUseIsReported) {
  // The free-id stack of ".d05" names id 1, which a live object holds.
  std::string header = read_file("plant.d05");
  ASSERT_GE(header.size(), 36u);
  header.resize(40);
  header[32] = 1;  // free_id_count
  header[36] = 1;  // entry 1: id 1
  header[37] = header[38] = header[39] = 0;
  write_file("plant.d05", header);
  cli_result r = run({"check", "plant"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find(".d05: free id 1 belongs to a live object"), std::string::npos) << r.out;
}

TEST_F(CliCheck, ScribbledFilesFailWithoutACrash) {
  // Bytes scribbled over the start of each file (its prefix and header), after it and in its
  // middle. A scribbled prefix makes the file unreadable (1); elsewhere the damage may hit bytes
  // that no check can see (a type text, free room in a key node), but the tool never crashes and
  // never reports a failure without saying why.
  const char* const parts[] = {"plant.d01", "plant.d02", "plant.d03", "plant.d04"};
  std::string saved[4];
  for (int i = 0; i < 4; ++i) saved[i] = read_file(parts[i]);
  for (int i = 0; i < 4; ++i) {
    for (size_t at : {size_t{0}, size_t{40}, saved[i].size() / 2}) {
      std::string damaged = saved[i];
      for (size_t k = at; k < damaged.size() && k < at + 64; ++k)
        damaged[k] = static_cast<char>(0xA5 ^ k);
      write_file(parts[i], damaged);
      cli_result r = run({"check", "plant"});
      EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 3) << parts[i] << " at " << at;
      if (at == 0) {
        EXPECT_EQ(r.status, 1) << parts[i];
        // The engine's code comes with its meaning: the first byte is the format version.
        EXPECT_NE(r.err.find("engine code -302 (the file is of another format version)"),
                  std::string::npos) << parts[i] << r.err;
      }
      if (r.status != 0) {
        EXPECT_NE(r.err, "") << parts[i] << " at " << at;
      }
      write_file(parts[i], saved[i]);
    }
  }
  EXPECT_EQ(run({"check", "plant"}).status, 0);
}

// The JSON document names every dangling type, laid out as every other document of the tool
// is (a parse and a new layout give the same text), for no, one and several of them, a name
// that is no UTF-8 among them, and an empty type name at the end of a list (stored as a
// trailing line end), which names no object either.
TEST_F(CliCheck, TheJsonDocumentNamesTheDanglingTypesInTheToolsLayout) {
  struct dangling_case {
    const char* what;
    std::vector<std::vector<std::string>> steps;  // after the import
    size_t dangling;
    int new_objects;
  };
  const dangling_case cases[] = {
      {"none", {}, 0, 0},
      {"one", {{"new", "plant", "orphan", "ghost"}}, 1, 1},
      {"several",
       {{"new", "plant", "orphan", "ghost", "pump"},
        {"new", "plant", "stray", "phantom"},
        {"set", "--list", "plant", "stray", "type", "phantom", "\xff\xfe"}},
       3, 2},
      {"an empty name last",
       {{"new", "plant", "stray"}, {"set", "--list", "plant", "stray", "type", "phantom", ""}},
       2, 1},
  };
  for (const dangling_case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(run({"import", "--replace", "plant", example_text()}).status, 0);
    for (const std::vector<std::string>& step : c.steps)
      ASSERT_EQ(run(step).status, 0) << step[0] << " " << step[2];
    cli_result r = run({"check", "--json", "plant"});
    EXPECT_EQ(r.status, 0) << r.err;
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(r.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << r.out;
    EXPECT_EQ(document.dump(2) + "\n", r.out);
    EXPECT_EQ(document["dangling_types"].size(), c.dangling) << r.out;
    EXPECT_EQ(document["objects"], 6 + c.new_objects);
  }
}

}  // namespace
