// Side by side with SQLite: the same logical work on the same data, in one process, one side after
// the other. Each object has a type text and five attributes (three texts, two numbers). objdb is
// driven through its public exports, SQLite through prepared statements, one statement per objdb
// call; SQLite runs in WAL mode with synchronous=OFF. Each objdb call is one SQLite transaction:
// single statements commit on their own, a deletion's two statements commit together, and the
// import, one objdb call, loads the whole text in one transaction.
//
// Workloads, in this order:
//   create  create object + 5 attributes, one call each (SQLite: 6 INSERTs per object)
//   read    point read of an attribute, every object once in a scattered order
//   set     set an existing attribute, every object once
//   scan    the objects whose colour is red, over all objects
//   export  every object as object text
//   import  objdb's text into a new object file (SQLite: parse that text, one transaction)
//   delete  delete every tenth object, then close with rebuild (SQLite: DELETEs, then VACUUM)
// Then, with locking on: create, read and set again on objdb alone, beside the locking-off times,
// and the floor under them: the same calls' whole-file lock and unlock system calls alone.
// Last, the objdb tool's import of N and of N/10 objects and the ratio of the two times.
//
// Both sides must compute the same results (values read, names found by the scan, objects left,
// objects imported, text exported); any difference ends the program with exit status 1. Times are
// reported, never judged: the program's status says only whether the two sides agree.
//
// Usage: bench_sqlite_side_by_side [--objects N] [--dir DIR] [--tool PATH | --no-tool]
//                                  [--no-locking] [--keep]
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "objdb/objdb.h"

extern char** environ;

namespace {

// ---- the data ---------------------------------------------------------------------------------

const char* const COLOURS[] = {"red", "green", "blue", "white", "black"};
const int COLOUR_COUNT = 5;
const int VALUE_BYTES = 6144;  // the exports' out buffers for one value

struct bench_object {
  std::string name;
  std::string type;
  std::string colour;
  std::string shape;
  std::string label;
  double size;
  double weight;
};

bench_object object_at(int i) {
  bench_object o;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "object-%07d", i);
  o.name = buffer;
  o.type = "kind-" + std::to_string(i % 7);
  o.colour = COLOURS[(static_cast<unsigned>(i) * 7919u) % COLOUR_COUNT];
  o.shape = "shape-" + std::to_string(i % 13);
  o.label = "item " + std::to_string(i);
  o.size = i % 1000 + 0.25;
  o.weight = i * 0.5;
  return o;
}

// A scattered order over 0..n-1 (a fixed-seed shuffle), so that reads and sets do not walk the
// files in the order they were written.
std::vector<int> scattered_order(int n) {
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  unsigned long long state = 88172645463325252ull;
  for (int i = n - 1; i > 0; --i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::swap(order[i], order[state % static_cast<unsigned long long>(i + 1)]);
  }
  return order;
}

bool deleted_by_workload(int i) { return i % 10 == 3; }

double new_size(int i) { return i * 3 + 0.5; }

// ---- measuring ----------------------------------------------------------------------------------

struct measure {
  double seconds = 0;
  long peak_kib = 0;  // the process's peak resident memory while the work ran
};

// Resets the peak resident size that getrusage reports (Linux: writing 5 to clear_refs), so that
// each side's figure covers its own work; without it the figure is the process's peak so far.
void reset_peak_memory() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return;
  std::fputs("5", f);
  std::fclose(f);
}

long peak_memory_kib() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

measure run_measured(const std::function<void()>& work) {
  reset_peak_memory();
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto end = std::chrono::steady_clock::now();
  measure m;
  m.seconds = std::chrono::duration<double>(end - start).count();
  m.peak_kib = peak_memory_kib();
  return m;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_sqlite_side_by_side: %s\n", what.c_str());
  std::exit(1);
}

void objdb_check(int ok, const std::string& what) {
  if (ok == 1) return;
  fail(what + " failed with result " + std::to_string(_qe_ld_55()) + " (engine " +
       std::to_string(_qe_ld_54()) + ")");
}

void mismatch(const std::string& workload, const std::string& detail) {
  fail("objdb and SQLite disagree on " + workload + ": " + detail);
}

// ---- object text ------------------------------------------------------------------------------

// Writes one object in the object text layout that objdb's export writes (numbers with six
// decimals), so that both sides' exports have the same size.
void write_object_text(FILE* out, const std::string& name, const std::string& type,
                       const std::vector<std::pair<std::string, std::string>>& attributes) {
  std::fprintf(out, "\n\nObject: %s", name.c_str());
  if (!type.empty()) std::fprintf(out, "\n        Type : %s", type.c_str());
  for (const auto& [attribute, value] : attributes)
    std::fprintf(out, "\n        %s : %s", attribute.c_str(), value.c_str());
}

std::string number_text(double number) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", number);
  return buffer;
}

struct text_object {
  std::string name;
  std::string type;
  std::vector<std::pair<std::string, std::string>> attributes;
};

std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Reads the object text this program's data gives (one line per value, no lists or comments)
// and hands each object to take.
void read_object_text(const std::string& path,
                      const std::function<void(const text_object&)>& take) {
  FILE* in = std::fopen(path.c_str(), "r");
  if (in == nullptr) fail("cannot read " + path);
  text_object current;
  bool have = false;
  char line[8192];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.rfind("Object:", 0) == 0) {
      if (have) take(current);
      current = text_object();
      current.name = trimmed(text.substr(7));
      have = true;
      continue;
    }
    size_t colon = text.find(" : ");
    if (!have || colon == std::string::npos) continue;
    std::string attribute = trimmed(text.substr(0, colon));
    std::string value = trimmed(text.substr(colon + 3));
    if (attribute == "Type")
      current.type = value;
    else
      current.attributes.emplace_back(attribute, value);
  }
  if (have) take(current);
  std::fclose(in);
}

bool reads_as_number(const std::string& text, double* number) {
  if (text.empty()) return false;
  char* end = nullptr;
  *number = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0';
}

long file_size(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::vector<std::string> split_lines(const char* list) {
  std::vector<std::string> names;
  const char* p = list;
  while (*p != '\0') {
    const char* end = std::strchr(p, '\n');
    if (end == nullptr) end = p + std::strlen(p);
    if (end > p) names.emplace_back(p, end);
    p = *end == '\n' ? end + 1 : end;
  }
  return names;
}

// ---- objdb's side -------------------------------------------------------------------------------

struct objdb_side {
  std::string objfile;
  std::string imported;
  std::string text;

  void create(int n) {
    objdb_check(_qe_ld_22(objfile.c_str()), "create of " + objfile);
    const char* f = objfile.c_str();
    for (int i = 0; i < n; ++i) {
      const bench_object o = object_at(i);
      const char* name = o.name.c_str();
      objdb_check(_qe_ld_20(f, name, o.type.c_str()), "create of " + o.name);
      objdb_check(_qe_ld_17(f, name, "colour", o.colour.c_str()), "set of colour");
      objdb_check(_qe_ld_17(f, name, "shape", o.shape.c_str()), "set of shape");
      objdb_check(_qe_ld_17(f, name, "label", o.label.c_str()), "set of label");
      objdb_check(_qe_ld_16(f, name, "size", o.size), "set of size");
      objdb_check(_qe_ld_16(f, name, "weight", o.weight), "set of weight");
    }
  }

  // Reads size for even positions of the order and colour for odd ones; the sum of the numbers
  // and the total length of the texts come back for the comparison.
  void read(const std::vector<int>& order, double* number_sum, long* text_bytes) {
    std::vector<char> text(VALUE_BYTES);
    *number_sum = 0;
    *text_bytes = 0;
    for (size_t k = 0; k < order.size(); ++k) {
      const bench_object o = object_at(order[k]);
      const char* attribute = k % 2 == 0 ? "size" : "colour";
      double number = 0;
      if (_qe_ld_11(objfile.c_str(), o.name.c_str(), attribute, text.data(), &number, "") != 1)
        fail("objdb read of " + o.name + " " + attribute + " failed with result " +
             std::to_string(_qe_ld_55()));
      if (k % 2 == 0)
        *number_sum += number;
      else
        *text_bytes += static_cast<long>(std::strlen(text.data()));
    }
  }

  void set(const std::vector<int>& order) {
    for (int i : order)
      objdb_check(_qe_ld_16(objfile.c_str(), object_at(i).name.c_str(), "size", new_size(i)),
                  "set of size");
  }

  double size_of(int i) {
    double number = 0;
    if (_qe_ld_9(objfile.c_str(), object_at(i).name.c_str(), "size", &number, "") != 1)
      fail("objdb read back of size failed");
    return number;
  }

  std::vector<std::string> scan(int n) {
    std::vector<char> out(static_cast<size_t>(n) * 24 + 1024);
    char condition[] = "colour:red";
    char end[] = "";
    char* conditions[] = {condition, end};
    objdb_check(_qe_ld_1(objfile.c_str(), conditions, out.data(), static_cast<int>(out.size())),
                "condition scan");
    return split_lines(out.data());
  }

  void export_all() { objdb_check(_qe_ld_51(objfile.c_str(), text.c_str(), ""), "export"); }

  void import_text() { objdb_check(_qe_ld_50(imported.c_str(), text.c_str()), "import"); }

  void delete_and_rebuild(int n) {
    for (int i = 0; i < n; ++i)
      if (deleted_by_workload(i))
        objdb_check(_qe_ld_25(objfile.c_str(), object_at(i).name.c_str()), "delete");
    objdb_check(_qe_ld_34(objfile.c_str()), "close with rebuild");
  }

  size_t object_count(const std::string& file, int n) {
    std::vector<char> out(static_cast<size_t>(n) * 24 + 1024);
    if (_qe_ld_5(file.c_str(), out.data(), static_cast<int>(out.size())) != 1) return 0;
    return split_lines(out.data()).size();
  }
};

// ---- SQLite's side ------------------------------------------------------------------------------

struct sqlite_side {
  sqlite3* db = nullptr;
  std::string path;
  std::string imported_path;
  std::string text;

  static void check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
      fail(std::string("SQLite ") + what + ": " + sqlite3_errmsg(db));
  }

  static void exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message != nullptr ? message : "?";
      sqlite3_free(message);
      fail(std::string("SQLite ") + sql + ": " + text);
    }
  }

  static sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    check(db, sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), sql);
    return statement;
  }

  static void step_done(sqlite3* db, sqlite3_stmt* statement, const char* what) {
    int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) check(db, rc == SQLITE_ROW ? SQLITE_ERROR : rc, what);
    sqlite3_reset(statement);
  }

  static sqlite3* open_new(const std::string& file) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((file + suffix).c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) fail("SQLite cannot open " + file);
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=OFF");
    exec(db,
         "CREATE TABLE objects(name TEXT PRIMARY KEY, type TEXT) WITHOUT ROWID;"
         "CREATE TABLE attrs(object TEXT, name TEXT, value, PRIMARY KEY(object, name))"
         " WITHOUT ROWID");
    return db;
  }

  // Inserts through two prepared statements; used by the create and the import.
  struct inserter {
    sqlite3* db;
    sqlite3_stmt* object;
    sqlite3_stmt* attr;
    explicit inserter(sqlite3* target) : db(target) {
      object = prepare(db, "INSERT INTO objects(name, type) VALUES(?1, ?2)");
      attr = prepare(db, "INSERT INTO attrs(object, name, value) VALUES(?1, ?2, ?3)");
    }
    ~inserter() {
      sqlite3_finalize(object);
      sqlite3_finalize(attr);
    }
    void add_object(const std::string& name, const std::string& type) {
      sqlite3_bind_text(object, 1, name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(object, 2, type.c_str(), -1, SQLITE_STATIC);
      step_done(db, object, "insert of an object");
    }
    void add_text(const std::string& name, const char* attribute, const std::string& value) {
      sqlite3_bind_text(attr, 1, name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(attr, 2, attribute, -1, SQLITE_STATIC);
      sqlite3_bind_text(attr, 3, value.c_str(), -1, SQLITE_STATIC);
      step_done(db, attr, "insert of an attribute");
    }
    void add_number(const std::string& name, const char* attribute, double value) {
      sqlite3_bind_text(attr, 1, name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(attr, 2, attribute, -1, SQLITE_STATIC);
      sqlite3_bind_double(attr, 3, value);
      step_done(db, attr, "insert of an attribute");
    }
  };

  void create(int n) {
    db = open_new(path);
    {
      inserter in(db);
      for (int i = 0; i < n; ++i) {
        const bench_object o = object_at(i);
        in.add_object(o.name, o.type);
        in.add_text(o.name, "colour", o.colour);
        in.add_text(o.name, "shape", o.shape);
        in.add_text(o.name, "label", o.label);
        in.add_number(o.name, "size", o.size);
        in.add_number(o.name, "weight", o.weight);
      }
    }
  }

  void read(const std::vector<int>& order, double* number_sum, long* text_bytes) {
    sqlite3_stmt* select = prepare(db, "SELECT value FROM attrs WHERE object = ?1 AND name = ?2");
    *number_sum = 0;
    *text_bytes = 0;
    for (size_t k = 0; k < order.size(); ++k) {
      const bench_object o = object_at(order[k]);
      sqlite3_bind_text(select, 1, o.name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(select, 2, k % 2 == 0 ? "size" : "colour", -1, SQLITE_STATIC);
      if (sqlite3_step(select) != SQLITE_ROW) fail("SQLite read of " + o.name + " found no row");
      if (k % 2 == 0)
        *number_sum += sqlite3_column_double(select, 0);
      else
        *text_bytes += sqlite3_column_bytes(select, 0);
      sqlite3_reset(select);
    }
    sqlite3_finalize(select);
  }

  void set(const std::vector<int>& order) {
    sqlite3_stmt* update =
        prepare(db, "UPDATE attrs SET value = ?1 WHERE object = ?2 AND name = 'size'");
    for (int i : order) {
      const std::string name = object_at(i).name;
      sqlite3_bind_double(update, 1, new_size(i));
      sqlite3_bind_text(update, 2, name.c_str(), -1, SQLITE_STATIC);
      step_done(db, update, "update");
      if (sqlite3_changes(db) != 1) fail("SQLite update of " + name + " changed no row");
    }
    sqlite3_finalize(update);
  }

  double size_of(int i) {
    sqlite3_stmt* select =
        prepare(db, "SELECT value FROM attrs WHERE object = ?1 AND name = 'size'");
    const std::string name = object_at(i).name;
    sqlite3_bind_text(select, 1, name.c_str(), -1, SQLITE_STATIC);
    double number = sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_double(select, 0) : -1;
    sqlite3_finalize(select);
    return number;
  }

  std::vector<std::string> scan() {
    sqlite3_stmt* select =
        prepare(db, "SELECT object FROM attrs WHERE name = 'colour' AND value = 'red'");
    std::vector<std::string> names;
    while (sqlite3_step(select) == SQLITE_ROW)
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
    sqlite3_finalize(select);
    return names;
  }

  void export_all() {
    FILE* out = std::fopen(text.c_str(), "w");
    if (out == nullptr) fail("cannot write " + text);
    sqlite3_stmt* select = prepare(db,
                                   "SELECT o.name, o.type, a.name, a.value FROM objects o"
                                   " JOIN attrs a ON a.object = o.name ORDER BY o.name");
    std::string name, type;
    std::vector<std::pair<std::string, std::string>> attributes;
    while (sqlite3_step(select) == SQLITE_ROW) {
      const std::string row_name = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
      if (row_name != name) {
        if (!name.empty()) write_object_text(out, name, type, attributes);
        name = row_name;
        type = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
        attributes.clear();
      }
      const std::string attribute = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
      if (sqlite3_column_type(select, 3) == SQLITE_FLOAT)
        attributes.emplace_back(attribute, number_text(sqlite3_column_double(select, 3)));
      else
        attributes.emplace_back(attribute,
                                reinterpret_cast<const char*>(sqlite3_column_text(select, 3)));
    }
    if (!name.empty()) write_object_text(out, name, type, attributes);
    sqlite3_finalize(select);
    if (std::fclose(out) != 0) fail("cannot write " + text);
  }

  void import_text(const std::string& source) {
    sqlite3* target = open_new(imported_path);
    exec(target, "BEGIN");
    {
      inserter in(target);
      read_object_text(source, [&](const text_object& o) {
        in.add_object(o.name, o.type);
        for (const auto& [attribute, value] : o.attributes) {
          double number = 0;
          if (reads_as_number(value, &number))
            in.add_number(o.name, attribute.c_str(), number);
          else
            in.add_text(o.name, attribute.c_str(), value);
        }
      });
    }
    exec(target, "COMMIT");
    sqlite3_close(target);
  }

  void delete_and_vacuum(int n) {
    sqlite3_stmt* attrs = prepare(db, "DELETE FROM attrs WHERE object = ?1");
    sqlite3_stmt* object = prepare(db, "DELETE FROM objects WHERE name = ?1");
    sqlite3_stmt* begin = prepare(db, "BEGIN");
    sqlite3_stmt* commit = prepare(db, "COMMIT");
    for (int i = 0; i < n; ++i) {
      if (!deleted_by_workload(i)) continue;
      const std::string name = object_at(i).name;
      step_done(db, begin, "begin");
      sqlite3_bind_text(attrs, 1, name.c_str(), -1, SQLITE_STATIC);
      step_done(db, attrs, "delete of attributes");
      sqlite3_bind_text(object, 1, name.c_str(), -1, SQLITE_STATIC);
      step_done(db, object, "delete of an object");
      step_done(db, commit, "commit");
    }
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
    sqlite3_finalize(attrs);
    sqlite3_finalize(object);
    exec(db, "VACUUM");
  }

  static size_t object_count(const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) fail("SQLite cannot open " + file);
    sqlite3_stmt* count = prepare(db, "SELECT COUNT(*) FROM objects");
    size_t result = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : 0;
    sqlite3_finalize(count);
    sqlite3_close(db);
    return result;
  }

  void close() {
    if (db != nullptr) sqlite3_close(db);
    db = nullptr;
  }
};

// ---- the table ----------------------------------------------------------------------------------

struct row {
  const char* workload;
  measure objdb;
  measure sqlite;
  double locked_seconds = -1;  // objdb with locking on, where measured
  double locks_seconds = -1;   // the lock system calls of those calls alone, where measured
};

void print_table(const std::vector<row>& rows, int n) {
  std::printf("objdb against SQLite %s, %d objects x 5 attributes\n", sqlite3_libversion(), n);
  std::printf("%-8s %11s %11s %8s %11s %8s %9s %8s %10s %10s\n", "workload", "objdb s",
              "SQLite s", "ratio", "locking s", "on/off", "locks s", "floor", "objdb MB",
              "SQLite MB");
  for (const row& r : rows) {
    char locked[32] = "-", locked_ratio[32] = "-", locks[32] = "-", floor[32] = "-";
    if (r.locked_seconds >= 0) {
      std::snprintf(locked, sizeof locked, "%.3f", r.locked_seconds);
      std::snprintf(locked_ratio, sizeof locked_ratio, "%.2f", r.locked_seconds / r.objdb.seconds);
    }
    if (r.locks_seconds >= 0) {
      std::snprintf(locks, sizeof locks, "%.3f", r.locks_seconds);
      std::snprintf(floor, sizeof floor, "%.2f",
                    (r.objdb.seconds + r.locks_seconds) / r.objdb.seconds);
    }
    std::printf("%-8s %11.3f %11.3f %8.2f %11s %8s %9s %8s %10.1f %10.1f\n", r.workload,
                r.objdb.seconds, r.sqlite.seconds, r.objdb.seconds / r.sqlite.seconds, locked,
                locked_ratio, locks, floor, r.objdb.peak_kib / 1024.0, r.sqlite.peak_kib / 1024.0);
  }
}

// ---- the floor of locking on ----------------------------------------------------------------------

// The lock system calls a locking-on call makes, without the call: before it runs, a call on
// one object takes one whole-file lock on each engine file it works on (the object records'
// .d01 and its index .d03; for a call on attributes also the attribute records' .d02 and its
// index .d04), exclusive on these writable files and without waiting, and it releases them,
// last first, when it ends. The same pairs on the same files, timed, are the floor below which
// no locking-on call can go while it locks as the files' other users do.
struct lock_floor {
  int files[4] = {-1, -1, -1, -1};  // .d01, .d03, .d02, .d04

  explicit lock_floor(const std::string& objfile) {
    const char* const parts[] = {".d01", ".d03", ".d02", ".d04"};
    for (int i = 0; i < 4; ++i) {
      files[i] = ::open((objfile + parts[i]).c_str(), O_RDWR | O_CLOEXEC);
      if (files[i] < 0) fail("cannot open " + objfile + parts[i] + " for the lock floor");
    }
  }
  ~lock_floor() {
    for (int fd : files) ::close(fd);
  }

  static void set_lock(int fd, short type) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0x7fffffff;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) fail("the lock floor's lock was refused");
  }

  // One call's locks: the first count files, taken in order and released last first.
  void one_call(int count) const {
    for (int i = 0; i < count; ++i) set_lock(files[i], F_WRLCK);
    for (int i = count - 1; i >= 0; --i) set_lock(files[i], F_UNLCK);
  }

  // The calls of each workload: create is one call on the object and five on attributes per
  // object; read and set are one call on attributes per object.
  void create(int n) const {
    for (int i = 0; i < n; ++i) {
      one_call(2);
      for (int a = 0; a < 5; ++a) one_call(4);
    }
  }
  void attribute_calls(int n) const {
    for (int i = 0; i < n; ++i) one_call(4);
  }
};

// ---- the tool's import --------------------------------------------------------------------------

void write_generated_text(const std::string& path, int n) {
  FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) fail("cannot write " + path);
  for (int i = 0; i < n; ++i) {
    const bench_object o = object_at(i);
    write_object_text(out, o.name, o.type,
                      {{"colour", o.colour},
                       {"shape", o.shape},
                       {"label", o.label},
                       {"size", number_text(o.size)},
                       {"weight", number_text(o.weight)}});
  }
  if (std::fclose(out) != 0) fail("cannot write " + path);
}

double tool_import_seconds(const std::string& tool, const std::string& dir, int n) {
  const std::string text = dir + "/tool-" + std::to_string(n) + ".txt";
  const std::string objfile = dir + "/tool-" + std::to_string(n);
  write_generated_text(text, n);
  std::vector<std::string> words = {tool, "import", "--replace", objfile, text};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0)
    fail("cannot run " + tool);
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("objdb import of " + text + " failed");
  size_t imported = objdb_side().object_count(objfile, n);
  if (imported != static_cast<size_t>(n))
    fail("the tool imported " + std::to_string(imported) + " of " + std::to_string(n) + " objects");
  _qe_ld_33(objfile.c_str());
  std::remove(text.c_str());
  for (int part = 1; part <= 5; ++part)
    std::remove((objfile + ".d0" + std::to_string(part)).c_str());
  return std::chrono::duration<double>(end - start).count();
}

// ---- the run ------------------------------------------------------------------------------------

struct options {
  int objects = 100000;
  std::string dir;
  std::string tool;
  bool locking = true;
  bool keep = false;
};

options parse_options(int argc, char** argv) {
  options o;
  const char* env = std::getenv("OBJDB_TEST_TMP");
  o.dir = env != nullptr && *env ? env : "/tmp";
#ifdef OBJDB_BENCH_TOOL_PATH
  o.tool = OBJDB_BENCH_TOOL_PATH;
#endif
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--objects" && i + 1 < argc) {
      o.objects = std::atoi(argv[++i]);
    } else if (a == "--dir" && i + 1 < argc) {
      o.dir = argv[++i];
    } else if (a == "--tool" && i + 1 < argc) {
      o.tool = argv[++i];
    } else if (a == "--no-tool") {
      o.tool.clear();
    } else if (a == "--no-locking") {
      o.locking = false;
    } else if (a == "--keep") {
      o.keep = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--objects N] [--dir DIR] [--tool PATH | --no-tool] "
                   "[--no-locking] [--keep]\n",
                   argv[0]);
      std::exit(2);
    }
  }
  if (o.objects < 10) fail("--objects must be at least 10");
  return o;
}

void remove_objfile(const std::string& objfile) {
  for (int part = 1; part <= 5; ++part)
    std::remove((objfile + ".d0" + std::to_string(part)).c_str());
}

void compare_scans(std::vector<std::string> a, std::vector<std::string> b) {
  if (a.empty()) mismatch("scan", "no object found");
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  if (a != b)
    mismatch("scan", std::to_string(a.size()) + " names against " + std::to_string(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const options opt = parse_options(argc, argv);
  const int n = opt.objects;
  const std::string dir = opt.dir + "/bench-sqlite-" + std::to_string(::getpid());
  if (::mkdir(dir.c_str(), 0755) != 0) fail("cannot make " + dir);

  objdb_side ob;
  ob.objfile = dir + "/objects";
  ob.imported = dir + "/imported";
  ob.text = dir + "/objdb.txt";
  sqlite_side sq;
  sq.path = dir + "/objects.db";
  sq.imported_path = dir + "/imported.db";
  sq.text = dir + "/sqlite.txt";
  const std::vector<int> order = scattered_order(n);
  std::vector<row> rows;

  if (_qe_ld_3() != 1) fail("library start failed");

  rows.push_back(
      {"create", run_measured([&] { ob.create(n); }), run_measured([&] { sq.create(n); })});

  double ob_sum = 0, sq_sum = 0;
  long ob_bytes = 0, sq_bytes = 0;
  rows.push_back({"read", run_measured([&] { ob.read(order, &ob_sum, &ob_bytes); }),
                  run_measured([&] { sq.read(order, &sq_sum, &sq_bytes); })});
  if (ob_sum != sq_sum || ob_bytes != sq_bytes)
    mismatch("read", "numbers " + std::to_string(ob_sum) + " / " + std::to_string(sq_sum) +
                         ", text bytes " + std::to_string(ob_bytes) + " / " +
                         std::to_string(sq_bytes));

  rows.push_back(
      {"set", run_measured([&] { ob.set(order); }), run_measured([&] { sq.set(order); })});
  for (int i = 0; i < n; i += std::max(1, n / 97))
    if (ob.size_of(i) != new_size(i) || sq.size_of(i) != new_size(i))
      mismatch("set", "the size of " + object_at(i).name + " read back");

  std::vector<std::string> ob_red, sq_red;
  rows.push_back({"scan", run_measured([&] { ob_red = ob.scan(n); }),
                  run_measured([&] { sq_red = sq.scan(); })});
  compare_scans(ob_red, sq_red);

  rows.push_back(
      {"export", run_measured([&] { ob.export_all(); }), run_measured([&] { sq.export_all(); })});
  if (file_size(ob.text) <= 0 || file_size(ob.text) != file_size(sq.text))
    mismatch("export", "text sizes " + std::to_string(file_size(ob.text)) + " / " +
                           std::to_string(file_size(sq.text)));

  rows.push_back({"import", run_measured([&] { ob.import_text(); }),
                  run_measured([&] { sq.import_text(ob.text); })});
  const size_t ob_imported = ob.object_count(ob.imported, n);
  const size_t sq_imported = sqlite_side::object_count(sq.imported_path);
  if (ob_imported != static_cast<size_t>(n) || sq_imported != static_cast<size_t>(n))
    mismatch("import", std::to_string(ob_imported) + " / " + std::to_string(sq_imported) +
                           " objects of " + std::to_string(n));
  _qe_ld_33(ob.imported.c_str());

  rows.push_back({"delete", run_measured([&] { ob.delete_and_rebuild(n); }),
                  run_measured([&] { sq.delete_and_vacuum(n); })});
  const size_t ob_left = ob.object_count(ob.objfile, n);
  sq.close();
  const size_t sq_left = sqlite_side::object_count(sq.path);
  const size_t expected_left = static_cast<size_t>(n - (n + 6) / 10);
  if (ob_left != expected_left || sq_left != expected_left)
    mismatch("delete", std::to_string(ob_left) + " / " + std::to_string(sq_left) +
                           " objects left, " + std::to_string(expected_left) + " expected");
  _qe_ld_4();

  if (opt.locking) {
    // The same create, read and set with region locking on, on a new object file.
    if (_qe_ld_52() != 1) fail("library start with locking failed");
    objdb_side locked = ob;
    locked.objfile = dir + "/locked";
    rows[0].locked_seconds = run_measured([&] { locked.create(n); }).seconds;
    double sum = 0;
    long bytes = 0;
    rows[1].locked_seconds = run_measured([&] { locked.read(order, &sum, &bytes); }).seconds;
    if (sum != ob_sum || bytes != ob_bytes) mismatch("read with locking on", "values read");
    rows[2].locked_seconds = run_measured([&] { locked.set(order); }).seconds;
    _qe_ld_4();
    // With the library ended no lock of its own is left on the files.
    const lock_floor floor(locked.objfile);
    rows[0].locks_seconds = run_measured([&] { floor.create(n); }).seconds;
    rows[1].locks_seconds = run_measured([&] { floor.attribute_calls(n); }).seconds;
    rows[2].locks_seconds = run_measured([&] { floor.attribute_calls(n); }).seconds;
  }

  print_table(rows, n);

  if (!opt.tool.empty()) {
    if (_qe_ld_3() != 1) fail("library start failed");
    const double small = tool_import_seconds(opt.tool, dir, n / 10);
    const double large = tool_import_seconds(opt.tool, dir, n);
    _qe_ld_4();
    std::printf("objdb import: %d objects %.3f s, %d objects %.3f s, ratio %.2f (linear: 10)\n",
                n / 10, small, n, large, large / small);
  }

  if (!opt.keep) {
    for (const std::string& objfile : {ob.objfile, ob.imported, dir + "/locked"})
      remove_objfile(objfile);
    for (const std::string& file : {sq.path, sq.imported_path})
      for (const char* suffix : {"", "-wal", "-shm"}) std::remove((file + suffix).c_str());
    std::remove(ob.text.c_str());
    std::remove(sq.text.c_str());
    ::rmdir(dir.c_str());
  }
  std::printf("objdb and SQLite agree on every workload\n");
  return 0;
}
