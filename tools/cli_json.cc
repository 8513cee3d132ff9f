// Building and reading the tool's JSON (cli_json.h) with nlohmann-json.
#include "cli_json.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using json = nlohmann::ordered_json;

// Turns objects into JSON and back without losing what plain JSON cannot carry: bytes that are not
// UTF-8 travel as {"hex": ...}, infinities and NaNs as {"bits": ...}. Writing builds up from
// cli_json_text and cli_json_value to cli_json_object, whose results the caller appends to the
// "objects" array of cli_json_document. Reading starts in cli_json_read_document and descends
// through reader from object to attribute to value. Each level extends the path in where, and the
// first fault ends the whole read with that path in the message. A change to the written shape
// needs the same change in reader.
constexpr char FORMAT_NAME[] = "objdb objects";
constexpr int FORMAT_VERSION = 1;

// 1 when text is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool valid_utf8(const std::string& text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    unsigned c = *p++;
    if (c < 0x80) continue;
    int more = 0;
    unsigned code = 0;
    // 0xc0 and 0xc1 could only begin overlong two-byte forms, so they fall through to the refusal,
    // and the range test below needs no case for more == 1.
    if (c >= 0xc2 && c <= 0xdf) {
      more = 1;
      code = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      more = 2;
      code = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      more = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // Text cut off inside a character is refused here, before p[i] could run past the end.
    if (end - p < more) return false;
    for (int i = 0; i < more; ++i) {
      if ((p[i] & 0xc0) != 0x80) return false;
      // Each following byte adds six bits: e2 82 ac gives 0x2, then 0x82, then 0x20ac.
      code = code << 6 | (p[i] & 0x3f);
    }
    p += more;
    // The lead byte alone does not settle these: e0 80 80 decodes to 0 (overlong), ed a0 80 to
    // 0xd800 (a surrogate), f4 90 80 80 to 0x110000 (too large).
    if ((more == 2 && code < 0x800) || (more == 3 && code < 0x10000) || code > 0x10ffff ||
        (code >= 0xd800 && code <= 0xdfff))
      return false;
  }
  return true;
}

std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  // unsigned char keeps c >> 4 within 0 to 15; a negative char would index outside digits.
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes digits of either case. The empty string gives no bytes and true; after a bad digit, bytes
// holds the part decoded so far.
bool from_hex(const std::string& hex, std::string* bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = hex_digit(hex[i]);
    int low = hex_digit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<char>(high << 4 | low));
  }
  return true;
}

json number_json(double number) {
  // JSON has no infinity or NaN, and the library would dump them as null, so their bit pattern is
  // written instead.
  if (std::isfinite(number)) return number;
  uint64_t bits = 0;
  std::memcpy(&bits, &number, sizeof bits);
  char hex[17];
  // Printed from the integer's value, so the highest digit comes first on any byte order. Positive
  // infinity gives 7ff0000000000000, and a NaN keeps its payload.
  std::snprintf(hex, sizeof hex, "%016" PRIx64, bits);
  return json{{"bits", hex}};
}

// The reading side: each step names what it read in where, for the fault.
struct reader {
  std::string* fault;

  // Gives false in every case, so that a caller can record the fault and return in one statement.
  bool fail(const std::string& where, const std::string& what) {
    *fault = where + ": " + what;
    return false;
  }

  bool text(const json& value, const std::string& where, std::string* out) {
    if (value.is_string()) {
      *out = value.get<std::string>();
      return true;
    }
    // Only an object with "hex" as its single key is taken. Bad digits make from_hex false and end
    // in the same fault as a wrong type.
    if (value.is_object() && value.size() == 1 && value.contains("hex") &&
        value["hex"].is_string() && from_hex(value["hex"].get<std::string>(), out))
      return true;
    return fail(where, "a text must be a string or {\"hex\": HEX DIGITS}");
  }

  bool texts(const json& value, const std::string& where, std::vector<std::string>* out) {
    if (!value.is_array()) return fail(where, "must be an array of texts");
    out->clear();
    for (size_t i = 0; i < value.size(); ++i) {
      std::string element;
      if (!text(value[i], where + "[" + std::to_string(i) + "]", &element)) return false;
      out->push_back(element);
    }
    return true;
  }

  bool number(const json& value, const std::string& where, double* out) {
    if (value.is_number()) {
      *out = value.get<double>();
      return true;
    }
    if (value.is_object() && value.size() == 1 && value.contains("bits") &&
        value["bits"].is_string()) {
      std::string bytes;
      const std::string hex = value["bits"].get<std::string>();
      // Sixteen digits make exactly the eight bytes that bits holds.
      if (hex.size() == 16 && from_hex(hex, &bytes)) {
        uint64_t bits = 0;
        // The first byte ends up highest, the reverse of number_json: 3ff0000000000000 gives 1.0.
        for (unsigned char c : bytes) bits = bits << 8 | c;
        std::memcpy(out, &bits, sizeof *out);
        return true;
      }
    }
    return fail(where, "a number must be a JSON number or {\"bits\": 16 HEX DIGITS}");
  }

  bool attribute(const json& value, const std::string& where, cli_attribute* out) {
    if (!value.is_object()) return fail(where, "an attribute must be an object");
    // All three keys are checked first because operator[] on a const JSON object must not be given
    // a missing key.
    for (const char* key : {"name", "kind", "value"}) {
      if (!value.contains(key)) return fail(where, std::string("has no \"") + key + "\"");
    }
    if (!text(value["name"], where + ".name", &out->name)) return false;
    const json& kind = value["kind"];
    // Both are reset so that the field the kind does not use has a defined value.
    out->text.clear();
    out->number = 0.0;
    if (kind == "text") {
      out->kind = 'c';
      return text(value["value"], where + ".value", &out->text);
    }
    if (kind == "list") {
      out->kind = 'x';
      std::vector<std::string> elements;
      if (!texts(value["value"], where + ".value", &elements)) return false;
      // An empty array joins to the empty text, which cli_split_list gives back as no elements.
      out->text = cli_join_elements(elements);
      return true;
    }
    // A kind that is not a string equals none of the three words and is refused here too.
    if (kind != "number") return fail(where + ".kind", "must be \"text\", \"list\" or \"number\"");
    out->kind = 'f';
    // Optional, as cli_json_value leaves the letter out for f.
    if (value.contains("letter")) {
      const json& letter = value["letter"];
      // is_string comes first because get throws on another type. The size counts bytes, so a
      // letter outside ASCII fails. c and x would make the value a text, and a zero would leave
      // the kind string that cli_write_object passes on empty.
      if (!letter.is_string() || letter.get<std::string>().size() != 1 ||
          cli_kind_is_text(letter.get<std::string>()[0]) || letter.get<std::string>()[0] == 0)
        return fail(where + ".letter", "must be one letter other than c and x");
      out->kind = letter.get<std::string>()[0];
    }
    return number(value["value"], where + ".value", &out->number);
  }

  bool object(const json& value, const std::string& where, cli_object* out) {
    if (!value.is_object()) return fail(where, "an object must be a JSON object");
    if (!value.contains("name")) return fail(where, "has no \"name\"");
    if (!text(value["name"], where + ".name", &out->name)) return false;
    std::vector<std::string> types;
    if (value.contains("types") && !texts(value["types"], where + ".types", &types)) return false;
    out->types = cli_join_elements(types);
    out->attributes.clear();
    if (!value.contains("attributes")) return true;
    const json& attributes = value["attributes"];
    if (!attributes.is_array()) return fail(where + ".attributes", "must be an array");
    // The array order is kept as the stored order, last written first, which cli_write_object
    // relies on when it writes from the end.
    for (size_t i = 0; i < attributes.size(); ++i) {
      cli_attribute a;
      if (!attribute(attributes[i], where + ".attributes[" + std::to_string(i) + "]", &a))
        return false;
      out->attributes.push_back(a);
    }
    return true;
  }
};

}  // namespace

json cli_json_text(const std::string& text) {
  if (valid_utf8(text)) return text;
  return json{{"hex", to_hex(text)}};
}

json cli_json_texts(const std::vector<std::string>& texts) {
  json array = json::array();
  for (const std::string& t : texts) array.push_back(cli_json_text(t));
  return array;
}

void cli_json_value(char kind, const std::string& text, double number, json* entry) {
  json& e = *entry;
  if (kind == 'c') {
    e["kind"] = "text";
    e["value"] = cli_json_text(text);
  } else if (kind == 'x') {
    e["kind"] = "list";
    e["value"] = cli_json_texts(cli_split_list(text));
  } else {
    e["kind"] = "number";
    // Made a string because a bare char would become a JSON number.
    if (kind != 'f') e["letter"] = std::string(1, kind);
    e["value"] = number_json(number);
  }
}

json cli_json_object(const cli_object& object) {
  json attributes = json::array();
  for (const cli_attribute& a : object.attributes) {
    json entry = {{"name", cli_json_text(a.name)}};
    cli_json_value(a.kind, a.text, a.number, &entry);
    attributes.push_back(entry);
  }
  return json{{"name", cli_json_text(object.name)},
              {"types", cli_json_texts(cli_split_list(object.types))},
              {"attributes", attributes}};
}

json cli_json_document(void) {
  return json{{"format", FORMAT_NAME}, {"version", FORMAT_VERSION}, {"objects", json::array()}};
}

int cli_json_read_document(const json& document, std::vector<cli_object>* objects,
                           std::string* fault) {
  reader r{fault};
  // A fault leaves the objects read before it in the vector, so the result counts only when 0 is
  // returned.
  objects->clear();
  if (!document.is_object() || !document.contains("objects"))
    return r.fail("the document", "must be a JSON object with \"objects\""), -1;
  // format and version may be left out, but when present they must match. The comma expression
  // records the fault and then gives -1.
  if (document.contains("format") && document["format"] != FORMAT_NAME)
    return r.fail("format", std::string("must be \"") + FORMAT_NAME + "\""), -1;
  if (document.contains("version") && document["version"] != FORMAT_VERSION)
    return r.fail("version", "this tool reads version " + std::to_string(FORMAT_VERSION)), -1;
  const json& list = document["objects"];
  if (!list.is_array()) return r.fail("objects", "must be an array"), -1;
  for (size_t i = 0; i < list.size(); ++i) {
    cli_object object;
    if (!r.object(list[i], "objects[" + std::to_string(i) + "]", &object)) return -1;
    objects->push_back(object);
  }
  return 0;
}

void cli_json_print(const json& value) {
  // The same indent and closing newline as cli_export_json writes to a file.
  std::string text = value.dump(2);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}
