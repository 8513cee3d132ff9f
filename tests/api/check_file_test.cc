// The integrity walk through its export: a sound object file walks clean with its counts, a
// damaged one reports each disagreement, an object file whose writer ended without closing it is
// repaired first (its records count), one that another process writes is refused, and missing
// parts give their codes; with the library started and not.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "engine/index/index_file_format.h"
#include "engine/index/rec_index_access.h"
#include "objdb/objdb_check.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"
#include "objdb/rec_record_ops.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_record_format.h"
#include "objdb/objdb_calls.h"

namespace {

struct found_problems {
  std::vector<std::string> lines;
  int64_t last_done = 0;
  int64_t last_total = 0;
  bool went_back = false;  // the progress fell back: a first pass over a sound file disagreed
  // Whether one of the lines holds text.
  bool holds(const char* text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

void collect(void* context, const char* problem) {
  static_cast<found_problems*>(context)->lines.push_back(problem);
}
void progress(void* context, int64_t done, int64_t total) {
  auto* f = static_cast<found_problems*>(context);
  if (done < f->last_done) f->went_back = true;
  f->last_done = done;
  f->last_total = total;
}

void put(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

struct CheckFile : ApiFixture {
  std::string of;
  void SetUp() override {
    ApiFixture::SetUp();
    of = path("shelf");
  }
  // Objects book1..bookN, each with a title; closed.
  void make_shelf(const std::string& base, int books) {
    ASSERT_EQ(objdb_create_file(base.c_str()), 1);
    for (int i = 1; i <= books; ++i) {
      std::string name = "book" + std::to_string(i);
      ASSERT_EQ(objdb_create_object(base.c_str(), name.c_str(), "book"), 1);
      ASSERT_EQ(objdb_add_text(base.c_str(), name.c_str(), "title", ("t" + name).c_str()), 1);
    }
    ASSERT_EQ(objdb_close_file(base.c_str()), 1);
  }
  int check(found_problems* f, objdb_check_summary* s) {
    return objdb_check_file(of.c_str(), collect, progress, f, s);
  }
};

TEST_F(CheckFile, SoundFileWalksCleanWithItsCounts) {
  make_shelf(of, 12);
  ASSERT_EQ(objdb_delete_object(of.c_str(), "book3"), 1);  // one object and its attribute deleted
  ASSERT_EQ(objdb_close_file(of.c_str()), 1);
  found_problems f;
  objdb_check_summary s;
  ASSERT_EQ(check(&f, &s), 0);
  EXPECT_TRUE(f.lines.empty()) << f.lines[0];
  EXPECT_EQ(s.problems, 0);
  EXPECT_EQ(s.objects, 11);
  EXPECT_EQ(s.attributes, 11);
  EXPECT_EQ(s.deleted_records, 2);
  EXPECT_EQ(s.repaired, 0);
  EXPECT_EQ(f.last_done, f.last_total);
  EXPECT_GT(f.last_total, 0);
  EXPECT_FALSE(f.went_back);  // one pass: nothing disagreed
}

TEST_F(CheckFile, ClosesAnOpenObjectFileFirstAndWorksWithoutTheLibrary) {
  make_shelf(of, 3);
  // Open and changed: the header on disk still counts three objects.
  ASSERT_EQ(objdb_create_object(of.c_str(), "book4", ""), 1);
  found_problems f;
  objdb_check_summary s;
  ASSERT_EQ(check(&f, &s), 0);
  EXPECT_EQ(s.problems, 0);
  EXPECT_EQ(s.objects, 4);
  EXPECT_EQ(objdb_file_is_open(of.c_str()), 0);
  objdb_end();
  f = {};
  ASSERT_EQ(check(&f, &s), 0);
  EXPECT_EQ(s.problems, 0);
  EXPECT_EQ(s.objects, 4);
  ASSERT_EQ(objdb_start(), 1);
}

// Each damage is reported with the part it concerns.
TEST_F(CheckFile, DamageIsReportedLineByLine) {
  struct damage_case {
    const char* what;
    void (*damage)(const std::string& of, const std::string& other);
    const char* expected;  // a text one of the lines holds
  };
  const damage_case cases[] = {
      {"header count raised",
       [](const std::string& of, const std::string&) {
         std::string d01 = read_file(of + ".d01");
         d01[4] = static_cast<char>(d01[4] + 1);  // record_count, little-endian
         put(of + ".d01", d01);
       },
       ".d01: the header counts"},
      {"index of another object file",
       [](const std::string& of, const std::string& other) {
         put(of + ".d03", read_file(other + ".d03"));
       },
       "not reachable through its key in .d03"},
      {"free id of a live object",
       [](const std::string& of, const std::string&) {
         std::string d05 = read_file(of + ".d05");
         d05[32] = 1;  // free_id_count 1
         d05 += std::string("\x02\x00\x00\x00", 4);
         put(of + ".d05", d05);
       },
       ".d05: free id 2 belongs to a live object"},
  };
  const std::string other = path("other");
  ASSERT_EQ(objdb_create_file(other.c_str()), 1);
  for (const char* name : {"zeta", "eta", "theta", "iota"})
    ASSERT_EQ(objdb_create_object(other.c_str(), name, ""), 1);
  ASSERT_EQ(objdb_close_file(other.c_str()), 1);
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.what);
    make_shelf(of, 4);
    c.damage(of, other);
    found_problems f;
    objdb_check_summary s;
    ASSERT_EQ(check(&f, &s), 0);
    EXPECT_GT(s.problems, 0);
    EXPECT_EQ(s.problems, static_cast<int64_t>(f.lines.size()));
    EXPECT_TRUE(f.holds(c.expected)) << (f.lines.empty() ? std::string("no lines") : f.lines[0]);
  }
}

// An object record as the key sees it: its body, length and address.
struct object_record {
  std::vector<unsigned char> body;
  int32_t length = 0;
  int32_t address = 0;
};

// The object file's ".d01" and ".d03" opened for writing in an engine session of the test's own,
// to damage the object key the way a faulty writer would.
struct object_key {
  int session = -1;
  int d01 = -1;
  int d03 = -1;
  bool open(const std::string& base) {
    rec_set_write_opens(1);
    session = rec_open_session();
    if (session < 0) return false;
    d01 = rec_open_data_file((base + ".d01").c_str(), session);
    if (d01 < 0) return false;
    rec_set_scrambling(d01, 1);
    char flags[2] = "y";
    d03 = rec_open_index_file(d01, (base + ".d03").c_str(), flags, session);
    return d03 >= 0;
  }
  void close() {
    rec_close_file(d01, session);
    rec_close_session(session);
    rec_set_write_opens(0);
  }
  // The object record of name.
  bool find(const char* name, object_record* r) {
    unsigned char key[OBJ_RECORD_NAME_BYTES] = {};
    std::memcpy(key, name, std::strlen(name));
    r->body.assign(8192, 0);  // more than an object record holds
    int deleted = 0;
    if (rec_find_key(d01, d03, 0, key, &r->address, session) != 0) return false;
    if (rec_read_key(d01, d03, 0, key, r->body.data(), &deleted, session) != 0) return false;
    int32_t at = r->address;
    return rec_read_record_header(d01, &at, &r->length, &deleted, session) == 0;
  }
  // Takes r's entry out of the key.
  bool remove_entry(const object_record& r) {
    return rec_remove_key_n(d01, d03, 0, r.body.data(), r.length, r.address, session) == 0;
  }
  // Puts an entry of r's key value into the key, pointing at address.
  bool insert_entry(const object_record& r, int32_t address) {
    return rec_insert_key_n(d01, d03, 0, r.body.data(), r.length, address, session) == 0;
  }
  // Changes the root of the key, a leaf while a few objects are stored, through edit (given the
  // node and the entry size) and writes it back.
  bool edit_root_leaf(void (*edit)(uint8_t* node, int entry_size)) {
    rec_key_ctx c;
    if (rec_key_context(d01, d03, 0, 1, session, &c) != 0) return false;
    const rec_key_header& h = c.ks->header;
    std::vector<uint8_t> node(h.node_size);
    if (rec_read_node(d01, d03, 0, h.root, node.data(), session) != 0) return false;
    if (rec_node_kind(node.data(), h.node_size) != REC_NODE_LEAF) return false;
    edit(node.data(), rec_entry_size(h));
    return rec_write_node(d01, d03, 0, node.data(), h.root, session) == 0;
  }
};

// Damage to the object key that leaves every record sound: each is named with its line, and
// the counts disagree where an entry is missing or extra.
TEST_F(CheckFile, KeyEntriesAstrayAreNamed) {
  struct key_case {
    const char* what;
    bool (*damage)(object_key* k);
    std::vector<const char*> expected;  // texts that lines hold
  };
  const key_case cases[] = {
      {"an entry taken away",
       [](object_key* k) {
         object_record r;
         return k->find("book2", &r) && k->remove_entry(r);
       },
       {".d01 record 2 (object 'book2'): not reachable through its key in .d03",
        ".d03 holds 3 entries of live records, .d01 4 live records"}},
      {"an entry twice",
       [](object_key* k) {
         object_record r;
         return k->find("book3", &r) && k->insert_entry(r, r.address);
       },
       {".d03: 2 entries point at .d01 record 3 (object 'book3')",
        ".d03 holds 5 entries, .d01 4 records"}},
      {"an entry with another key value",
       [](object_key* k) {
         object_record r;
         if (!k->find("book1", &r)) return false;
         std::memset(r.body.data() + OBJ_RECORD_NAME, 0, OBJ_RECORD_NAME_BYTES);
         std::memcpy(r.body.data() + OBJ_RECORD_NAME, "book0", 5);
         return k->insert_entry(r, r.address);
       },
       {".d03: 2 entries point at .d01 record 1 (object 'book1'); one of them carries another "
        "key value"}},
      {"an entry moved to another record's address",
       [](object_key* k) {
         object_record r1, r4;
         return k->find("book1", &r1) && k->find("book4", &r4) && k->remove_entry(r1) &&
                k->insert_entry(r1, r4.address);
       },
       {".d01 record 1 (object 'book1'): not reachable through its key in .d03",
        ".d03: 2 entries point at .d01 record 4 (object 'book4')"}},
      {"two live objects of one name",
       [](object_key* k) {
         object_record r;
         // A second record of "book2" written with its key: the same name and id.
         return k->find("book2", &r) &&
                rec_write_record(k->d01, r.body.data(), r.length, 'y', k->session) >= 0;
       },
       {".d03: two live objects named 'book2'", ".d01: two live objects have id 2"}},
      {"two entries with their record pointers swapped",
       [](object_key* k) {
         // The pointers of the first two entries change places, so each entry's record is read
         // as the other's while its key value stays.
         return k->edit_root_leaf([](uint8_t* node, int e) {
           int32_t first = rec_slot_pointer(node, e, 0);
           rec_set_slot_pointer(node, e, 0, rec_slot_pointer(node, e, 1));
           rec_set_slot_pointer(node, e, 1, first);
         });
       },
       {".d03 entry 1: points at address", ".d03 entry 2: points at address",
        "its key value was built for address"}},
      {"two entries that changed places",
       [](object_key* k) {
         // The first two entries swapped whole: key order breaks there.
         return k->edit_root_leaf([](uint8_t* node, int e) {
           std::vector<uint8_t> first(node, node + e);
           std::memmove(node, node + e, size_t(e));
           std::memcpy(node + e, first.data(), size_t(e));
         });
       },
       {".d03: entries out of key order: 1 lower than the entry before them"}},
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(c.what);
    make_shelf(of, 4);
    object_key k;
    ASSERT_TRUE(k.open(of));
    ASSERT_TRUE(c.damage(&k));
    k.close();
    found_problems f;
    objdb_check_summary s;
    ASSERT_EQ(check(&f, &s), 0);
    EXPECT_EQ(s.problems, static_cast<int64_t>(f.lines.size()));
    for (const char* expected : c.expected) {
      EXPECT_TRUE(f.holds(expected)) << expected << "\n" << (f.lines.empty() ? "no lines" : f.lines[0]);
    }
  }
}

// A deleted object keeps its entry beside the entry of the object made again under its name:
// one name, one live object, no problem; the counts take in the deleted records.
TEST_F(CheckFile, ANameMadeAgainAfterItsDeletionIsNoDuplicate) {
  make_shelf(of, 5);
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(objdb_delete_object(of.c_str(), "book2"), 1);
    ASSERT_EQ(objdb_create_object(of.c_str(), "book2", "book"), 1);
  }
  ASSERT_EQ(objdb_delete_object(of.c_str(), "book4"), 1);
  ASSERT_EQ(objdb_create_object(of.c_str(), "book4", ""), 1);
  ASSERT_EQ(objdb_close_file(of.c_str()), 1);
  found_problems f;
  objdb_check_summary s;
  ASSERT_EQ(check(&f, &s), 0);
  EXPECT_EQ(s.problems, 0) << f.lines[0];
  EXPECT_EQ(s.objects, 5);
  EXPECT_EQ(s.deleted_records, 4 + 2);  // four object records, the titles of book2 and book4
  EXPECT_FALSE(f.went_back);
}

// Branch pointers that lead back into the tree: to the root itself (a loop) and to a leaf met
// again (entries counted twice). Each check ends, with lines.
TEST_F(CheckFile, PointersBackIntoTheTreeEndTheWalkWithLines) {
  struct loop_case {
    const char* what;
    bool to_root;  // else to the branch's first child
    const char* expected;
  };
  const loop_case cases[] = {
      {"a child that is the root", true, "pointers lead back into the tree"},
      {"two slots with one child", false, "entries, .d01"},
  };
  for (const loop_case& c : cases) {
    SCOPED_TRACE(c.what);
    make_shelf(of, 300);  // more entries than a leaf holds: the root is a branch
    object_key k;
    ASSERT_TRUE(k.open(of));
    rec_key_ctx ctx;
    ASSERT_EQ(rec_key_context(k.d01, k.d03, 0, 1, k.session, &ctx), 0);
    const rec_key_header& h = ctx.ks->header;
    std::vector<uint8_t> node(h.node_size);
    ASSERT_EQ(rec_read_node(k.d01, k.d03, 0, h.root, node.data(), k.session), 0);
    ASSERT_EQ(rec_node_kind(node.data(), h.node_size), REC_NODE_BRANCH);
    const int e = rec_entry_size(h);
    rec_set_slot_pointer(node.data(), e, 1, c.to_root ? h.root : rec_slot_pointer(node.data(), e, 0));
    ASSERT_EQ(rec_write_node(k.d01, k.d03, 0, node.data(), h.root, k.session), 0);
    k.close();
    found_problems f;
    objdb_check_summary s;
    ASSERT_EQ(check(&f, &s), 0);
    EXPECT_GT(s.problems, 0);
    EXPECT_TRUE(f.holds(c.expected)) << (f.lines.empty() ? std::string("no lines") : f.lines[0]);
  }
}

// With locking on the walk holds the object file's locks throughout: it finds what it finds
// with locking off, on a sound object file in one pass.
TEST_F(CheckFile, WithLockingOnTheWalkFindsTheSame) {
  const std::string broken = path("broken");
  make_shelf(of, 6);
  make_shelf(broken, 6);
  object_key k;
  ASSERT_TRUE(k.open(broken));
  object_record r;
  ASSERT_TRUE(k.find("book5", &r));
  ASSERT_TRUE(k.remove_entry(r));
  k.close();
  found_problems off_sound, off_broken;
  ASSERT_EQ(objdb_check_file(of.c_str(), collect, progress, &off_sound, nullptr), 0);
  ASSERT_EQ(objdb_check_file(broken.c_str(), collect, progress, &off_broken, nullptr), 0);
  objdb_end();
  ASSERT_EQ(objdb_start_shared(), 1);
  found_problems on_sound, on_broken;
  ASSERT_EQ(objdb_check_file(of.c_str(), collect, progress, &on_sound, nullptr), 0);
  ASSERT_EQ(objdb_check_file(broken.c_str(), collect, progress, &on_broken, nullptr), 0);
  EXPECT_TRUE(on_sound.lines.empty());
  EXPECT_FALSE(on_sound.went_back);
  EXPECT_EQ(on_sound.last_done, on_sound.last_total);
  EXPECT_EQ(on_broken.lines, off_broken.lines);
  EXPECT_EQ(off_sound.lines, on_sound.lines);
  ASSERT_FALSE(on_broken.lines.empty());
  EXPECT_NE(on_broken.lines[0].find("(object 'book5'): not reachable through its key"),
            std::string::npos)
      << on_broken.lines[0];
}

TEST_F(CheckFile, AWriterThatEndedWithoutClosingIsRepairedFirst) {
  make_shelf(of, 2);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Writes and ends without closing: the data file headers still count two objects.
    if (objdb_start() != 1) ::_exit(2);
    for (int i = 3; i <= 40; ++i) {
      std::string name = "book" + std::to_string(i);
      if (objdb_create_object(of.c_str(), name.c_str(), "") != 1) ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(path_exists(of + ".open"));
  // The five files copied as they are, without the writer mark: the data files are longer than
  // their headers say, which tells of the same end.
  const std::string copied = path("copied");
  for (int i = 1; i <= 5; ++i) put(part(copied, "d0", i), read_file(part(of, "d0", i)));
  for (const std::string& base : {of, copied}) {
    SCOPED_TRACE(base);
    found_problems f;
    objdb_check_summary s;
    ASSERT_EQ(objdb_check_file(base.c_str(), collect, nullptr, &f, &s), 0);
    EXPECT_EQ(s.repaired, 1);
    EXPECT_EQ(s.problems, 0) << f.lines[0];
    EXPECT_EQ(s.objects, 40);
    EXPECT_FALSE(path_exists(base + ".open"));
    // Sound now: a second check finds nothing to repair.
    ASSERT_EQ(objdb_check_file(base.c_str(), nullptr, nullptr, nullptr, &s), 0);
    EXPECT_EQ(s.repaired, 0);
  }
}

TEST_F(CheckFile, AnObjectFileAnotherWriterHoldsIsRefused) {
  make_shelf(of, 2);
  // An open file description of its own conflicts with the check's, as another process's would.
  int fd = ::open((of + ".d05").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
  found_problems f;
  objdb_check_summary s;
  EXPECT_EQ(check(&f, &s), OBJDB_CHECK_BUSY);
  EXPECT_EQ(s.objects, 0);
  ::close(fd);
  EXPECT_EQ(check(&f, &s), 0);
  EXPECT_EQ(s.objects, 2);
}

TEST_F(CheckFile, MissingPartsAndLongNamesGiveTheirCodes) {
  struct missing_case {
    const char* ext;
    int code;
  };
  const missing_case cases[] = {{".d01", OBJ_R_FILE_D01}, {".d02", OBJ_R_FILE_D02},
                                {".d03", OBJ_R_FILE_D03}, {".d04", OBJ_R_FILE_D04},
                                {".d05", OBJ_R_FILE_D05}};
  for (const missing_case& c : cases) {
    SCOPED_TRACE(c.ext);
    make_shelf(of, 1);
    ASSERT_EQ(::unlink((of + c.ext).c_str()), 0);
    objdb_check_summary s;
    EXPECT_EQ(objdb_check_file(of.c_str(), nullptr, nullptr, nullptr, &s), c.code);
  }
  std::string long_name(600, 'a');
  EXPECT_EQ(objdb_check_file(long_name.c_str(), nullptr, nullptr, nullptr, nullptr),
            OBJ_R_TOO_LONG);
}

}  // namespace
