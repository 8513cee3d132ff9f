// Reading and writing whole objects through the library's exports (cli_contents.h), and the
// rules of the object text that decide which values an export and import give back unchanged.
#include "cli_contents.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli_session.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"
#include "objdb/objdb_codes.h"
#include "objdb/util32.h"

namespace {

// The longest attribute-name list asked for, as cli_grow_list asks.
constexpr size_t LIST_LARGEST_BYTES = 128 * 1024 * 1024;

struct names_call {
  const char* objfile;
  const char* object;  // nullptr: the object names
};

int call_names(void* context, char* out, int size) {
  names_call* c = static_cast<names_call*>(context);
  return c->object == nullptr ? objdb_object_names(c->objfile, out, size)
                              : objdb_attribute_names(c->objfile, c->object, out, size);
}

// A list call into a growing buffer, split into its elements. 0, or the library's result;
// nothing_code (the result that means an empty list) gives 0 with no elements.
int read_list(names_call call, int nothing_code, std::vector<std::string>* out) {
  out->clear();
  char* list = nullptr;
  if (!cli_grow_list(call_names, &call, &list)) {
    int code = objdb_result();
    return code == nothing_code ? OBJDB_OK : (code != OBJDB_OK ? code : OBJDB_TOO_LONG);
  }
  *out = cli_split_list(list);
  std::free(list);
  return OBJDB_OK;
}

// A piece of a line of object text that the reader gives back as written: no line end, form
// feed, end character or comment opening inside, no blank at either end.
bool plain(const std::string& piece) {
  if (piece.find_first_of("\n\f\x1a") != std::string::npos) return false;
  if (piece.find("/*") != std::string::npos) return false;
  if (piece.empty()) return true;
  const char first = piece.front();
  const char last = piece.back();
  return first != ' ' && first != '\t' && last != ' ' && last != '\t' && last != '\r';
}

bool ends_with_comma(const std::string& piece) { return !piece.empty() && piece.back() == ','; }

// The elements of a list written one a line: the first after its key, the others alone on
// their lines, where a colon would make a key.
const char* elements_cannot_hold(const std::vector<std::string>& elements) {
  for (size_t i = 0; i < elements.size(); ++i) {
    const std::string& e = elements[i];
    if (e.empty()) return "an empty list element comes back as one blank";
    if (!plain(e)) return "a list element with blanks at its ends or a control character";
    if (ends_with_comma(e)) return "a list element that ends with a comma";
    if (i > 0 && e.find(':') != std::string::npos) return "a list element that holds a colon";
  }
  return nullptr;
}

bool is_keyword(const std::string& name) {
  char lower[16];
  if (name.size() >= sizeof lower) return false;
  for (size_t i = 0; i <= name.size(); ++i) {
    char c = name.c_str()[i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return std::strcmp(lower, "object") == 0 || std::strcmp(lower, "type") == 0;
}

}  // namespace

std::vector<std::string> cli_split_list(const std::string& list) {
  std::vector<std::string> elements;
  if (list.empty()) return elements;
  size_t at = 0;
  for (;;) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) {
      elements.push_back(list.substr(at));
      return elements;
    }
    elements.push_back(list.substr(at, end - at));
    at = end + 1;
  }
}

std::string cli_join_elements(const std::vector<std::string>& elements) {
  std::string list;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) list += '\n';
    list += elements[i];
  }
  return list;
}

int cli_read_object_names(const char* objfile, std::vector<std::string>* names) {
  return read_list({objfile, nullptr}, OBJDB_NO_OBJECT, names);
}

int cli_read_object_name_list(const char* objfile, char** list) {
  *list = nullptr;
  names_call call = {objfile, nullptr};
  if (cli_grow_list(call_names, &call, list)) return OBJDB_OK;
  int code = objdb_result();
  if (code != OBJDB_NO_OBJECT) return code != OBJDB_OK ? code : OBJDB_TOO_LONG;
  *list = static_cast<char*>(std::calloc(1, 1));
  return *list != nullptr ? OBJDB_OK : OBJDB_TOO_LONG;
}

bool cli_next_element(const char** at, std::string* element) {
  if (**at == '\0') return false;
  const char* end = std::strchr(*at, '\n');
  if (end == nullptr) {
    element->assign(*at);
    *at += element->size();
  } else {
    element->assign(*at, static_cast<size_t>(end - *at));
    *at = end + 1;
  }
  return true;
}

int cli_read_object_types(const char* objfile, const char* name, std::string* types) {
  static char text[CLI_VALUE_BYTES];
  char kind[2] = {0, 0};
  double number = 0.0;
  // "type" reads the type text; an object without types has none to read (3).
  if (objdb_get_any(objfile, name, "type", text, kind, &number, "")) {
    types->assign(text);
    return OBJDB_OK;
  }
  types->clear();
  return objdb_result() == OBJDB_NO_ATTRIBUTE ? OBJDB_OK : objdb_result();
}

int cli_read_object(const char* objfile, const std::string& name, cli_object* out) {
  out->name = name;
  int rc = cli_read_object_types(objfile, name.c_str(), &out->types);
  if (rc != OBJDB_OK) return rc;
  // The attribute names come into one buffer kept from object to object, grown when a list
  // does not fit; the attributes reuse the strings of the object read before.
  static std::vector<char> list(64 * 1024);
  for (;;) {
    list[0] = '\0';
    if (objdb_attribute_names(objfile, name.c_str(), list.data(), static_cast<int>(list.size())))
      break;
    int code = objdb_result();
    if (code == OBJDB_NO_ATTRIBUTE) {
      list[0] = '\0';
      break;
    }
    if (code != OBJDB_TOO_LONG || list.size() >= LIST_LARGEST_BYTES)
      return code != OBJDB_OK ? code : OBJDB_TOO_LONG;
    list.resize(list.size() * 2);
  }
  static char text[CLI_VALUE_BYTES];
  size_t count = 0;
  for (const char* at = list.data(); *at != '\0';) {
    const char* end = std::strchr(at, '\n');
    size_t length = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
    if (count == out->attributes.size()) out->attributes.emplace_back();
    cli_attribute& a = out->attributes[count++];
    a.name.assign(at, length);
    char kind[2] = {0, 0};
    double number = 0.0;
    text[0] = '\0';
    if (!objdb_get_any(objfile, name.c_str(), a.name.c_str(), text, kind, &number, "")) {
      out->attributes.resize(count - 1);
      return objdb_result() != OBJDB_OK ? objdb_result() : OBJDB_NO_ATTRIBUTE;
    }
    a.kind = kind[0];
    if (cli_kind_is_text(a.kind)) {
      a.text.assign(text);
      a.number = 0.0;
    } else {
      a.text.clear();
      a.number = number;
    }
    if (end == nullptr) break;
    at = end + 1;
  }
  out->attributes.resize(count);
  return OBJDB_OK;
}

int cli_write_object(const char* objfile, const cli_object& object,
                     std::string* failed_attribute) {
  failed_attribute->clear();
  if (!objdb_create_object(objfile, object.name.c_str(), object.types.c_str())) return objdb_result();
  for (size_t i = object.attributes.size(); i-- > 0;) {
    const cli_attribute& a = object.attributes[i];
    const char kind[2] = {a.kind, 0};
    if (!objdb_set_value(objfile, object.name.c_str(), a.name.c_str(), a.text.c_str(), &a.number,
                   kind)) {
      *failed_attribute = a.name;
      return objdb_result() != OBJDB_OK ? objdb_result() : OBJDB_ATTRIBUTE_WRITE;
    }
  }
  return OBJDB_OK;
}

const char* cli_text_cannot_hold(const cli_attribute& a) {
  if (a.name.empty() || !plain(a.name) || a.name.find(':') != std::string::npos ||
      is_keyword(a.name))
    return "its name cannot stand before a colon";
  if (a.kind == 'c') {
    if (a.text.find('\n') != std::string::npos)
      return "a text of several lines comes back as a list";
    if (!plain(a.text)) return "a text with blanks at its ends or a control character";
    double number = 0.0;
    if (!a.text.empty() && convert_todouble(a.text.c_str(), &number) == 0)
      return "a text that reads as a number comes back as the number";
    if (ends_with_comma(a.text)) return "a text that ends with a comma comes back as a list";
    return nullptr;
  }
  if (a.kind == 'x') {
    std::vector<std::string> elements = cli_split_list(a.text);
    if (elements.size() < 2) return "a list of fewer than two elements comes back as a text";
    return elements_cannot_hold(elements);
  }
  if (a.kind != 'f') return "a number of another kind letter comes back with the letter f";
  if (!std::isfinite(a.number)) return "an infinity or NaN comes back as a text";
  return nullptr;
}

const char* cli_text_cannot_hold_object(const cli_object& object) {
  if (object.name.empty() || !plain(object.name) || ends_with_comma(object.name))
    return "its name cannot stand on an object line";
  std::vector<std::string> types = cli_split_list(object.types);
  return elements_cannot_hold(types);
}
