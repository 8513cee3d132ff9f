// The tool as people use it: a failed import leaves the object file as it was (or none at all),
// copy asks before it replaces, small changes do not rewrite the whole object file, the error
// report of any input is shown safely, a held object file is refused (or waited for), and an
// argument naming one of the five files names the object file.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "cli_runner.h"
#include "support/object_files.h"

namespace {

struct CliSafety : CliTest {
  void SetUp() override {
    CliTest::SetUp();
    ASSERT_EQ(run({"import", "plant", example_text()}).status, 0);
  }

  // The five files of an object file, byte for byte.
  std::string object_file_bytes(const std::string& name) const {
    return ::object_file_bytes(path(name));
  }

  // The names in the scratch directory, sorted.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    while (dirent* entry = d != nullptr ? ::readdir(d) : nullptr) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    if (d != nullptr) ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

  long file_size(const std::string& name) const { return long(::file_size(path(name))); }
};

struct bad_text_case {
  const char* text;
  const char* why;
};

const bad_text_case bad_texts[] = {
    {"Object: new-1\n  flow : 1\nno colon here\n", "a bad line after good ones"},
    {"Object: new-1\n  flow : 1 /* never closed\n", "a comment left open"},
    {"Object: new-1\n  tags : a,\n", "the text ends inside a list"},
    {"Object: \n", "an object line without a name"},
};

TEST_F(CliSafety, AFailedReplaceLeavesTheOldObjectFileByteForByte) {
  const std::string before = object_file_bytes("plant");
  const std::vector<std::string> files = listing();
  for (const bad_text_case& c : bad_texts) {
    write_file("bad.txt", c.text);
    std::vector<std::string> with_text = files;
    with_text.push_back("bad.txt");
    std::sort(with_text.begin(), with_text.end());
    cli_result r = run({"import", "--replace", "plant", "bad.txt"});
    EXPECT_EQ(r.status, 1) << c.why;
    EXPECT_NE(r.err.find("as it was before the import"), std::string::npos) << c.why << r.err;
    EXPECT_EQ(object_file_bytes("plant"), before) << c.why;
    EXPECT_EQ(listing(), with_text) << c.why;  // no work files, no report beside the text
  }
  write_file("good.txt", "Object: only\n  flow : 2\n");
  ASSERT_EQ(run({"import", "--replace", "plant", "good.txt"}).status, 0);
  EXPECT_EQ(run({"ls", "plant"}).out, "only\n");
}

TEST_F(CliSafety, AFailedImportIntoANewObjectFileLeavesNothing) {
  for (const bad_text_case& c : bad_texts) {
    write_file("bad.txt", c.text);
    cli_result r = run({"import", "fresh", "bad.txt"});
    EXPECT_EQ(r.status, 1) << c.why;
    EXPECT_NE(r.err.find("no object file was made"), std::string::npos) << c.why << r.err;
    for (const std::string& name : listing())
      EXPECT_EQ(name.rfind("fresh", 0), std::string::npos) << c.why << ": " << name;
  }
  write_file("good.txt", "Object: one\n");
  EXPECT_EQ(run({"import", "fresh", "good.txt"}).status, 0);  // the retry is not blocked
  EXPECT_EQ(run({"ls", "fresh"}).out, "one\n");
}

TEST_F(CliSafety, CopyReplacesAnExistingObjectFileOnlyWhenForced) {
  ASSERT_EQ(run({"create", "other"}).status, 0);
  ASSERT_EQ(run({"new", "other", "mine"}).status, 0);
  const std::string before = object_file_bytes("other");
  cli_result r = run({"copy", "plant", "other"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("object file 'other' exists (--force replaces it)"), std::string::npos)
      << r.err;
  EXPECT_EQ(object_file_bytes("other"), before);
  ASSERT_EQ(run({"copy", "--force", "plant", "other"}).status, 0);
  EXPECT_EQ(object_file_bytes("other"), object_file_bytes("plant"));
}

TEST_F(CliSafety, SmallChangesDoNotCompactUntilAQuarterOfTheRecordsAreDeleted) {
  // Rewriting an attribute leaves its old record deleted: the data file grows by one record a
  // change until the deleted records pass a quarter of them, and the close then compacts it.
  long size = file_size("plant.d02");
  int grew = 0;
  int shrank = 0;
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(run({"set", "plant", "pump-1", "flow", std::to_string(i)}).status, 0);
    long now = file_size("plant.d02");
    if (now > size) grew += 1;
    if (now < size) shrank += 1;
    size = now;
    cli_result check = run({"check", "plant"});
    ASSERT_EQ(check.status, 0) << check.out << check.err;
  }
  EXPECT_GT(grew, 1);
  EXPECT_GT(shrank, 0);
  EXPECT_EQ(run({"get", "plant", "pump-1", "flow"}).out, "11\n");
  // reorg compacts at once.
  ASSERT_EQ(run({"set", "plant", "pump-1", "flow", "1"}).status, 0);
  ASSERT_EQ(run({"reorg", "plant"}).status, 0);
  EXPECT_NE(run({"check", "plant"}).out.find("(0 deleted records)"), std::string::npos);
}

TEST_F(CliSafety, TheErrorReportOfAnyInputIsShownEscapedAndWrittenOnlyWhereAsked) {
  std::string binary = "\x7f" "ELF\x01\x02\x1b[2J\x80\xff";
  binary += std::string(1, '\0') + "junk\n";  // the line ends at its zero byte
  write_file("input.bin", binary);
  cli_result r = run({"import", "bin", "input.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(">>>\\x7fELF\\x01\\x02\\x1b[2J\\x80\\xff<<<"), std::string::npos)
      << r.err;
  for (char c : r.err) {
    unsigned char u = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || c == '\t' || (u >= 0x20 && u < 0x7f)) << static_cast<int>(u);
  }
  EXPECT_FALSE(exists("input.obe"));
  EXPECT_EQ(run({"import", "--report", "r.txt", "bin", "input.bin"}).status, 1);
  EXPECT_NE(read_file("r.txt").find("FATAL ERROR in the following line: (line number 1)"),
            std::string::npos);
}

TEST_F(CliSafety, ShowOfAMissingObjectNamesIt) {
  cli_result r = run({"show", "plant", "pump-1", "nosuch"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("no object 'nosuch' in 'plant': result 1"), std::string::npos) << r.err;
}

TEST_F(CliSafety, APathToOneOfTheFiveFilesNamesTheObjectFile) {
  const std::string objects = run({"ls", "plant"}).out;
  for (const char* name : {"plant.d01", "plant.d03", "plant.d05"}) {
    cli_result r = run({"ls", name});
    EXPECT_EQ(r.status, 0) << name << r.err;
    EXPECT_EQ(r.out, objects) << name;
  }
  EXPECT_EQ(run({"get", "plant.d02", "pump-1", "flow"}).out, "12.5\n");
  ASSERT_EQ(run({"copy", "plant.d04", "twin"}).status, 0);
  EXPECT_EQ(run({"ls", "twin"}).out, objects);
}

TEST_F(CliSafety, QuietLeavesOutTheConfirmations) {
  EXPECT_EQ(run({"-q", "create", "q"}).out, "");
  EXPECT_EQ(run({"--quiet", "new", "q", "a"}).status, 0);
  EXPECT_EQ(run({"-q", "ls", "q"}).out, "a\n");  // results are still printed
  EXPECT_EQ(run({"create", "q2"}).out, "created q2\n");
}

// Holds the five files of an object file as another process's writer would (a write lock on
// each), for as long as it lives or until released.
struct held_object_file {
  std::vector<int> fds;
  explicit held_object_file(const std::string& base) {
    for (int part = 1; part <= 5; ++part) {
      int fd = ::open((base + ".d0" + std::to_string(part)).c_str(), O_RDWR | O_CLOEXEC);
      struct flock lock = {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0) fds.push_back(fd);
    }
  }
  void release() {
    for (int fd : fds) ::close(fd);
    fds.clear();
  }
  ~held_object_file() { release(); }
};

TEST_F(CliSafety, AHeldObjectFileIsRefusedOrWaitedFor) {
  ASSERT_EQ(run({"copy", "plant", "twin"}).status, 0);
  const std::string before = object_file_bytes("plant");
  held_object_file held(path("plant"));
  ASSERT_EQ(held.fds.size(), 5u);
  const std::vector<std::vector<std::string>> refused = {
      {"rm", "plant"},
      {"copy", "--force", "twin", "plant"},
      {"create", "--force", "plant"},
      {"import", "--replace", "plant", example_text()},
  };
  for (const std::vector<std::string>& args : refused) {
    cli_result r = run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("'plant' is in use by another process"), std::string::npos)
        << args[0] << ": " << r.err;
  }
  EXPECT_EQ(object_file_bytes("plant"), before);
  // --wait retries until the other process lets go.
  std::thread letting_go([&held] {
    ::usleep(300 * 1000);
    held.release();
  });
  cli_result waited = run({"--wait", "10", "rm", "plant"});
  letting_go.join();
  EXPECT_EQ(waited.status, 0) << waited.err;
  EXPECT_FALSE(exists("plant.d01"));
}

TEST_F(CliSafety, FailuresAboutFilesNameTheCause) {
  struct cause_case {
    std::vector<std::string> args;
    const char* cause;
  };
  const cause_case missing_dir[] = {
      {{"create", "no-dir/x"}, "cause: the directory 'no-dir' does not exist"},
      {{"import", "no-dir/x", example_text()}, "cause: the directory 'no-dir' does not exist"},
  };
  for (const cause_case& c : missing_dir) {
    cli_result r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << c.args[0] << ": " << r.err;
  }
  held_object_file held(path("plant"));
  ASSERT_EQ(held.fds.size(), 5u);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set", "plant", "pump-1", "flow", "1"},
        std::vector<std::string>{"new", "plant", "other"},
        std::vector<std::string>{"backup", "plant"}}) {
    cli_result r = run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("another process holds the object file (busy)"), std::string::npos)
        << args[0] << ": " << r.err;
  }
}

}  // namespace
