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
// (objdb_engine_result, 0 or negative) and the library's text for the result.
class error : public std::runtime_error {
 public:
  error(const std::string& call, int result, int engine_result, const std::string& text)
      : std::runtime_error(call + ": " + text + " (result " + std::to_string(result) +
                           ", engine " + std::to_string(engine_result) + ")"),
        result_(result),
        engine_result_(engine_result),
        text_(text) {}
  int result() const noexcept { return result_; }
  int engine_result() const noexcept { return engine_result_; }
  const std::string& text() const noexcept { return text_; }

 private:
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
  char text[64] = "";
  obj_err_get_error_text(result, text);
  throw error(call, result, objdb_engine_result(), text);
}

// Throws the library's outcome of the last call when ok is 0.
inline void check(int ok, const std::string& call) {
  if (!ok) fail(call, objdb_result());
}

// Refuses an argument longer than its field before the library sees it, with the code the
// library itself gives for one.
inline void check_length(const std::string& text, std::size_t limit, const char* call) {
  if (text.size() > limit) throw error(call, result_too_long, 0, "argument too long");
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
    detail::check(objdb_import_new(path.c_str(), text_file.c_str()), "objdb import " + text_file);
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
      throw error("objdb get " + object + "." + attribute, result_no_attribute, 0,
                  "no such value");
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
    detail::check(objdb_import(p(), text_file.c_str()), "objdb import " + text_file);
  }
  // Exports the named objects (all when none are named) as object text to text_file.
  void export_text(const std::string& text_file,
                   const std::vector<std::string>& objects = {}) const {
    const std::string names = detail::join_list(objects);
    detail::check(objdb_export(p(), text_file.c_str(), names.c_str()), "objdb export " + text_file);
  }

 private:
  struct adopt {};
  object_file(std::string path, access mode, adopt) : path_(std::move(path)), mode_(mode) {}

  const char* p() const { return path_.c_str(); }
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
