// objdb for C++ hosts: a header-only C++17 face over the readable C calls of objdb_calls.h.
//
// objdb::session starts the library on construction and ends it on destruction;
// objdb::object_file is one object file, closed (with compaction of changed data files) when
// the handle goes. Values are objdb::value: a text (std::string), a list (std::vector of
// std::string) or a number (double), with their kind. A call that fails throws objdb::error with
// the result code, the engine code and the error text of the library; enumerations and queries
// return vectors sized to what they hold. The library serves one thread at a time, and so does
// everything here.
#ifndef OBJDB_OBJDB_HPP
#define OBJDB_OBJDB_HPP

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "objdb/objdb_calls.h"

namespace objdb {

// Limits of the fixed fields the library keeps names and values in (in bytes, without the
// terminating zero).
inline constexpr std::size_t max_path = 507;
inline constexpr std::size_t max_object_name = 127;
inline constexpr std::size_t max_text = 6143;

// Result codes a host meets most (the full table is in objdb.h's documentation).
inline constexpr int result_no_object = 1;
inline constexpr int result_no_attribute = 3;
inline constexpr int result_object_exists = 10;
inline constexpr int result_not_started = 13;
inline constexpr int result_too_long = 14;
inline constexpr int result_read_only = 36;

// A failed call: what was asked, the library's result code (objdb_result), the last engine code
// (objdb_engine_result, 0 or negative), the library's text for the result ("ZEL - error 10.")
// and the meaning of both codes in words. what() reads
// "objdb create object pump: the object exists already (result 10; engine code -M: ...)", the
// engine part only when there is an engine code, its meaning only when the library names one.
class error : public std::runtime_error {
 public:
  error(const std::string& call, int result, int engine_result, const std::string& text)
      : std::runtime_error(describe(call, result, engine_result)),
        result_(result),
        engine_result_(engine_result),
        text_(text) {}
  // With the library's text for result.
  error(const std::string& call, int result, int engine_result)
      : error(call, result, engine_result, library_text(result)) {}

  int result() const noexcept { return result_; }
  int engine_result() const noexcept { return engine_result_; }
  const std::string& text() const noexcept { return text_; }
  // The meaning of result in words (objdb_code_meaning).
  std::string meaning() const { return objdb_code_meaning(result_); }
  // The meaning of the engine code in words, or "" when the library names none for it.
  std::string engine_meaning() const { return engine_words(engine_result_); }

 private:
  static std::string library_text(int result) {
    char text[64] = "";
    obj_err_get_error_text(result, text);
    return text;
  }
  static std::string engine_words(int engine_result) {
    const char* words = engine_result != 0 ? objdb_engine_code_meaning(engine_result) : nullptr;
    return words != nullptr ? words : "";
  }
  static std::string describe(const std::string& call, int result, int engine_result) {
    std::string what = call + ": " + objdb_code_meaning(result) + " (result " +
                       std::to_string(result);
    if (engine_result != 0) {
      what += "; engine code " + std::to_string(engine_result);
      const std::string words = engine_words(engine_result);
      if (!words.empty()) what += ": " + words;
    }
    return what + ")";
  }

  int result_;
  int engine_result_;
  std::string text_;
};

enum class kind { text, list, number };

// One attribute value. For a list, text holds the list string (elements joined by newlines)
// and list its elements; number is 0 unless the kind is number.
struct value {
  objdb::kind kind = objdb::kind::text;
  std::string text;
  std::vector<std::string> list;
  double number = 0.0;

  static value of_text(std::string text) { return {kind::text, std::move(text), {}, 0.0}; }
  static value of_number(double number) { return {kind::number, {}, {}, number}; }
  static value of_list(std::vector<std::string> elements);

  bool operator==(const value& other) const {
    return kind == other.kind && text == other.text && list == other.list &&
           number == other.number;
  }
  bool operator!=(const value& other) const { return !(*this == other); }
};

// How a value is looked up: in the object file and then its parents (own), or also along the
// object's type chain in each of them (inherit).
enum class lookup { own, inherit };

enum class access { write, read_only };

// One condition of a query: the attribute and the value it must hold.
struct condition {
  std::string attribute;
  std::string value;
};

namespace detail {

[[noreturn]] inline void fail(const std::string& call, int result) {
  throw error(call, result, objdb_engine_result());
}

// Throws the library's outcome of the last call when ok is 0.
inline void check(int ok, const std::string& call) {
  if (!ok) fail(call, objdb_result());
}

// Refuses an argument longer than its field before the library sees it, with the code the
// library itself gives for one.
inline void check_length(const std::string& text, std::size_t limit, const char* call) {
  if (text.size() > limit) throw error(call, result_too_long, 0);
}

inline std::vector<std::string> split_list(const std::string& list) {
  std::vector<std::string> elements;
  if (list.empty()) return elements;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find('\n', start);
    elements.push_back(list.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return elements;
}

inline std::string join_list(const std::vector<std::string>& elements) {
  std::string list;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].find('\n') != std::string::npos) {
      throw std::invalid_argument("objdb: a list element holds a newline");
    }
    if (i != 0) list += '\n';
    list += elements[i];
  }
  return list;
}

// Runs a list call into a buffer that grows while the library says the list does not fit. A
// failure with empty_result means that the list is empty.
template <typename Call>
std::vector<std::string> grown_list(const std::string& name, int empty_result, Call call) {
  constexpr int first_size = 4096;
  constexpr int last_size = 1 << 30;
  std::string out;
  for (int size = first_size;; size *= 2) {
    out.assign(static_cast<std::size_t>(size), '\0');
    if (call(&out[0], size)) break;
    const int result = objdb_result();
    if (result == empty_result) return {};
    if (result != result_too_long || size >= last_size) fail(name, result);
  }
  out.resize(out.find('\0'));
  return split_list(out);
}

// The conditions as the zero-ended array of "attribute:value" texts the library reads.
class condition_texts {
 public:
  explicit condition_texts(const std::vector<condition>& conditions) {
    for (const condition& c : conditions) texts_.push_back(c.attribute + ":" + c.value);
    texts_.emplace_back();
    for (std::string& text : texts_) pointers_.push_back(&text[0]);
  }
  char** get() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

}  // namespace detail

// ---- Progress ----

// What a long call reports: the work ("import", "export", "reorg" or "check"), how far it has come
// and the whole, in the unit of the work (bytes of the text for an import; objects written for an
// export, with total 0; halves of the object file for a reorganisation; steps for a check).
using progress_function =
    std::function<void(const std::string& work, std::int64_t done, std::int64_t total)>;

namespace detail {

struct progress_state {
  const progress_function* current = nullptr;  // the innermost progress_scope's function
  std::exception_ptr thrown;                   // what it threw during the call running
};

inline progress_state& progress() {
  static progress_state state;
  return state;
}

// Hands one report to the function. An exception must not cross the library's frames: the first
// one is kept for the call's return, and the call's later reports are dropped.
inline void report_progress(const progress_function& function, const char* work,
                            std::int64_t done, std::int64_t total) {
  progress_state& state = progress();
  if (state.thrown) return;
  try {
    function(work, done, total);
  } catch (...) {
    state.thrown = std::current_exception();
  }
}

inline void progress_trampoline(void* context, const char* work, int64_t done, int64_t total) {
  report_progress(*static_cast<const progress_function*>(context), work, done, total);
}

inline void install_progress(const progress_function* function) {
  progress().current = function;
  objdb_set_progress(function != nullptr ? progress_trampoline : nullptr,
                     const_cast<progress_function*>(function));
}

// Throws again what the progress function threw during the call just made.
inline void rethrow_progress() {
  std::exception_ptr thrown = std::exchange(progress().thrown, nullptr);
  if (thrown) std::rethrow_exception(thrown);
}

// The outcome of a long call: what its progress function threw, else its failure.
inline void check_work(int ok, const std::string& call) {
  rethrow_progress();
  check(ok, call);
}

// The outcome of an import. The library leaves the result as it was when the text file is not
// there; that failure is given the code of a text file that cannot be opened.
inline void check_import(int ok, const std::string& text_file, const std::string& call) {
  rethrow_progress();
  std::error_code ignored;
  if (!ok && objdb_result() != result_not_started &&
      !std::filesystem::exists(text_file, ignored)) {
    throw error(call, OBJDB_TEXT_OPEN, 0);
  }
  check(ok, call);
}

}  // namespace detail

// Reports the progress of the library's long calls (import, export, reorganisation, check) to
// function while the scope lives; the setting it found comes back when it goes, so scopes nest.
// The function must not call the library. An exception it throws ends the reports of that call
// and is thrown from the call once the library has finished it (the work itself runs to its end).
class progress_scope {
 public:
  explicit progress_scope(progress_function function)
      : function_(std::move(function)), previous_(detail::progress().current) {
    detail::install_progress(function_ ? &function_ : nullptr);
  }
  ~progress_scope() { detail::install_progress(previous_); }
  progress_scope(const progress_scope&) = delete;
  progress_scope& operator=(const progress_scope&) = delete;

 private:
  progress_function function_;
  const progress_function* previous_;
};

// ---- Integrity check ----

// What check_file found: a line for each disagreement between the data and index files
// (".d01 record 4 (object 'pump'): not reachable through its key in .d03"), and the counts.
struct check_report {
  std::vector<std::string> problems;
  std::int64_t objects = 0;          // live object records
  std::int64_t attributes = 0;       // live attribute records
  std::int64_t deleted_records = 0;  // deleted records of both data files
  bool repaired = false;             // the writer had ended without closing; repaired first
  bool sound() const { return problems.empty(); }
};

// Walks the object file at path for disagreements (objdb_check.h tells what is checked). An
// object file the library has open is closed first. Throws error when the walk cannot run
// (48: another process writes it; 21-25: a part is missing or unreadable; 14: path too long).
// The progress of the walk goes to the innermost progress_scope as work "check".
inline check_report check_file(const std::string& path) {
  struct walk {
    check_report report;
    const progress_function* progress;
    std::exception_ptr thrown;
  } w{{}, detail::progress().current, nullptr};
  const auto problem = [](void* context, const char* line) {
    auto* state = static_cast<walk*>(context);
    if (state->thrown) return;
    try {
      state->report.problems.emplace_back(line);
    } catch (...) {
      state->thrown = std::current_exception();
    }
  };
  const auto progress = [](void* context, int64_t done, int64_t total) {
    auto* state = static_cast<walk*>(context);
    if (state->progress != nullptr) detail::report_progress(*state->progress, "check", done, total);
  };
  // The walk's own callback carries the steps: the process-wide one is off meanwhile, so that
  // no step is reported twice.
  objdb_set_progress(nullptr, nullptr);
  objdb_check_summary summary{};
  const int result = objdb_check_file(path.c_str(), problem, progress, &w, &summary);
  detail::install_progress(w.progress);
  if (w.thrown) std::rethrow_exception(w.thrown);
  detail::rethrow_progress();
  if (result != 0) throw error("objdb check " + path, result, 0);
  w.report.objects = summary.objects;
  w.report.attributes = summary.attributes;
  w.report.deleted_records = summary.deleted_records;
  w.report.repaired = summary.repaired != 0;
  return std::move(w.report);
}

inline value value::of_list(std::vector<std::string> elements) {
  value v{kind::list, detail::join_list(elements), std::move(elements), 0.0};
  return v;
}

// The library from start to end. One session at a time: starting a second one ends the first.
class session {
 public:
  // shared: region locking, for object files that other processes use at the same time.
  explicit session(bool shared = false) {
    detail::check(shared ? objdb_start_shared() : objdb_start(), "objdb start");
  }
  ~session() { objdb_end(); }
  session(const session&) = delete;
  session& operator=(const session&) = delete;

  static std::string version() { return objdb_version(); }
};

// An open object file, named by its base path. Import and export close every object file of the
// library first; the next call through a handle opens its file again, for writing.
class object_file {
 public:
  // Opens an existing object file.
  explicit object_file(std::string path, access mode = access::write)
      : path_(std::move(path)), mode_(mode) {
    detail::check_length(path_, max_path, "objdb open");
    detail::check(mode == access::write ? objdb_open_file(p()) : objdb_open_file_read_only(p()),
                  "objdb open " + path_);
  }
  // Creates an object file, replacing any old one at path, and keeps it open for writing.
  static object_file create(std::string path) {
    detail::check_length(path, max_path, "objdb create");
    detail::check(objdb_create_file(path.c_str()), "objdb create " + path);
    return object_file(std::move(path), access::write, adopt{});
  }
  // Imports the object text of text_file into a new object file at path.
  static object_file import_new(std::string path, const std::string& text_file) {
    detail::check_length(path, max_path, "objdb import");
    detail::check_import(objdb_import_new(path.c_str(), text_file.c_str()), text_file,
                         "objdb import " + text_file);
    return object_file(std::move(path), access::write);
  }

  ~object_file() {
    if (!path_.empty() && objdb_file_is_open(p())) close_now();
  }
  object_file(const object_file&) = delete;
  object_file& operator=(const object_file&) = delete;
  object_file(object_file&& other) noexcept
      : path_(std::move(other.path_)), mode_(other.mode_) {
    other.path_.clear();
  }
  object_file& operator=(object_file&& other) noexcept {
    if (this != &other) {
      if (!path_.empty() && objdb_file_is_open(p())) close_now();
      path_ = std::move(other.path_);
      mode_ = other.mode_;
      other.path_.clear();
    }
    return *this;
  }

  const std::string& path() const { return path_; }
  bool is_open() const { return !path_.empty() && objdb_file_is_open(p()) == 1; }

  // Closes the file now (compacting changed data files when open for writing); the handle then
  // holds nothing.
  void close() {
    if (path_.empty()) return;
    const bool open = objdb_file_is_open(p()) == 1;
    const int ok = open ? close_now() : 1;
    const std::string path = std::move(path_);
    path_.clear();
    detail::check(ok, "objdb close " + path);
  }

  // ---- Objects ----

  void create_object(const std::string& name, const std::vector<std::string>& types = {}) {
    detail::check_length(name, max_object_name, "objdb create object");
    const std::string type_text = detail::join_list(types);
    detail::check(objdb_create_object(p(), name.c_str(), type_text.c_str()),
                  "objdb create object " + name);
  }
  // True when the object is in this file or one of its parents.
  bool has_object(const std::string& name) const {
    detail::check_length(name, max_object_name, "objdb object exists");
    return objdb_object_exists(p(), name.c_str()) == 1;
  }
  void delete_object(const std::string& name) {
    detail::check(objdb_delete_object(p(), name.c_str()), "objdb delete object " + name);
  }
  std::vector<std::string> objects() const {
    return detail::grown_list("objdb objects", result_no_object, [&](char* out, int size) {
      return objdb_object_names(p(), out, size);
    });
  }
  // The attribute names of object, from this file or the first parent where it has attributes;
  // empty for an object without attributes.
  std::vector<std::string> attributes(const std::string& object) const {
    detail::check_length(object, max_object_name, "objdb attributes");
    std::vector<std::string> names =
        detail::grown_list("objdb attributes " + object, result_no_attribute,
                           [&](char* out, int size) {
                             return objdb_attribute_names(p(), object.c_str(), out, size);
                           });
    if (names.empty() && !has_object(object)) {
      detail::fail("objdb attributes " + object, result_no_object);
    }
    return names;
  }
  // The types of object, their types and so on.
  std::vector<std::string> type_closure(const std::string& object) const {
    detail::check_length(object, max_object_name, "objdb type closure");
    std::string out(max_text + 1, '\0');
    if (!objdb_type_closure(p(), object.c_str(), &out[0])) {
      const int result = objdb_result();
      if (result == result_no_attribute) return {};  // an object without types
      detail::fail("objdb type closure " + object, result);
    }
    out.resize(out.find('\0'));
    return detail::split_list(out);
  }

  // ---- Values ----

  void set(const std::string& object, const std::string& attribute, const std::string& text) {
    set_typed(object, attribute, text, 0.0, "c");
  }
  void set(const std::string& object, const std::string& attribute, const char* text) {
    set(object, attribute, std::string(text));
  }
  void set(const std::string& object, const std::string& attribute,
           const std::vector<std::string>& list) {
    set_typed(object, attribute, detail::join_list(list), 0.0, "x");
  }
  // Any arithmetic type but bool is a number (set(..., 3) as well as set(..., 3.5)).
  template <typename Number, std::enable_if_t<std::is_arithmetic_v<Number> &&
                                                  !std::is_same_v<Number, bool>, int> = 0>
  void set(const std::string& object, const std::string& attribute, Number number) {
    set_typed(object, attribute, std::string(), static_cast<double>(number), "f");
  }
  void set(const std::string& object, const std::string& attribute, bool) = delete;
  void set(const std::string& object, const std::string& attribute, const value& v) {
    switch (v.kind) {
      case kind::text:
        return set(object, attribute, v.text);
      case kind::list:
        return set(object, attribute, v.list);
      case kind::number:
        return set(object, attribute, v.number);
    }
  }
  // Adds an attribute holding the empty text.
  void add_attribute(const std::string& object, const std::string& attribute) {
    check_names(object, attribute, "objdb add attribute");
    detail::check(objdb_add_attribute(p(), object.c_str(), attribute.c_str()),
                  "objdb add attribute " + object + "." + attribute);
  }
  void delete_attribute(const std::string& object, const std::string& attribute) {
    check_names(object, attribute, "objdb delete attribute");
    detail::check(objdb_delete_attribute(p(), object.c_str(), attribute.c_str()),
                  "objdb delete attribute " + object + "." + attribute);
  }

  // The value of attribute, from this file or the first parent holding it (with lookup::inherit
  // also from the object's type objects); nothing when no object or attribute has it.
  std::optional<value> get(const std::string& object, const std::string& attribute,
                           lookup how = lookup::own) const {
    check_names(object, attribute, "objdb get");
    std::string text(max_text + 1, '\0');
    char kind_letter[2] = "";
    double number = 0.0;
    const char* mode = how == lookup::inherit ? "inherit" : "";
    if (!objdb_search_value(p(), object.c_str(), attribute.c_str(), &text[0], kind_letter,
                            &number, mode, OBJDB_WANT_ANY)) {
      const int result = objdb_result();
      if (result == result_no_object || result == result_no_attribute) return std::nullopt;
      detail::fail("objdb get " + object + "." + attribute, result);
    }
    text.resize(text.find('\0'));
    if (kind_letter[0] == 'c') return value::of_text(std::move(text));
    if (kind_letter[0] == 'x') return value{kind::list, text, detail::split_list(text), 0.0};
    return value::of_number(number);
  }
  // The value as get finds it; throws error (result 3) when there is none.
  value at(const std::string& object, const std::string& attribute,
           lookup how = lookup::own) const {
    std::optional<value> found = get(object, attribute, how);
    if (!found) {
      throw error("objdb get " + object + "." + attribute, result_no_attribute, 0);
    }
    return *found;
  }

  // ---- Queries ----

  // The objects of this file whose attributes hold every condition's value.
  std::vector<std::string> find(const std::vector<condition>& conditions) const {
    detail::condition_texts texts(conditions);
    return detail::grown_list("objdb find", result_no_object, [&](char* out, int size) {
      return objdb_find(p(), texts.get(), out, size);
    });
  }
  // The objects among names that meet every condition.
  std::vector<std::string> find_among(const std::vector<std::string>& names,
                                      const std::vector<condition>& conditions) const {
    detail::condition_texts texts(conditions);
    const std::string list = detail::join_list(names);
    const int names_size = static_cast<int>(list.size() + 1);
    return detail::grown_list("objdb find", result_no_object, [&](char* out, int size) {
      return objdb_find_among(p(), list.c_str(), names_size, texts.get(), out, size);
    });
  }

  // ---- Parents ----

  void set_parents(const std::vector<std::string>& parents) {
    const std::string list = detail::join_list(parents);
    detail::check(objdb_set_parents(p(), list.c_str()), "objdb set parents");
  }
  std::vector<std::string> parents() const {
    const char* list = objdb_parents(p());
    return list == nullptr ? std::vector<std::string>() : detail::split_list(list);
  }
  void remove_parents() { objdb_remove_parents(p()); }

  // ---- Object text ----

  // Imports the object text of text_file into this object file.
  void import_text(const std::string& text_file) {
    detail::check_import(objdb_import(p(), text_file.c_str()), text_file,
                         "objdb import " + text_file);
  }
  // Exports the named objects (all when none are named) as object text to text_file.
  void export_text(const std::string& text_file,
                   const std::vector<std::string>& objects = {}) const {
    const std::string names = detail::join_list(objects);
    detail::check_work(objdb_export(p(), text_file.c_str(), names.c_str()),
                       "objdb export " + text_file);
  }

  // ---- Maintenance ----

  // Backs the object file up (".bk1" to ".bk5"), then keeps only its live records and builds its
  // index files anew; reports progress as work "reorg".
  void reorganise() { detail::check_work(objdb_reorganise_file(p()), "objdb reorganise " + path_); }
  // Walks this object file for disagreements (check_file): closes it (compacting changed data
  // files when open for writing), walks it, and opens it again as the handle had it.
  check_report check() {
    if (objdb_file_is_open(p())) detail::check(close_now(), "objdb close " + path_);
    check_report report;
    try {
      report = check_file(path_);
    } catch (...) {
      reopen();
      throw;
    }
    detail::check(reopen(), "objdb open " + path_);
    return report;
  }

 private:
  struct adopt {};
  object_file(std::string path, access mode, adopt) : path_(std::move(path)), mode_(mode) {}

  const char* p() const { return path_.c_str(); }
  int reopen() {
    return mode_ == access::write ? objdb_open_file(p()) : objdb_open_file_read_only(p());
  }
  int close_now() {
    return mode_ == access::write ? objdb_close_file_compacting(p()) : objdb_close_file(p());
  }
  static void check_names(const std::string& object, const std::string& attribute,
                          const char* call) {
    detail::check_length(object, max_object_name, call);
    detail::check_length(attribute, max_text, call);
  }
  void set_typed(const std::string& object, const std::string& attribute, const std::string& text,
                 double number, const char* kind_letter) {
    check_names(object, attribute, "objdb set");
    detail::check_length(text, max_text, "objdb set");
    detail::check(objdb_set_value(p(), object.c_str(), attribute.c_str(), text.c_str(), &number,
                                  kind_letter),
                  "objdb set " + object + "." + attribute);
  }

  std::string path_;
  access mode_;
};

}  // namespace objdb

#endif
