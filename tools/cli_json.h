// The JSON forms of the tool: the interchange document of whole object files (export --json,
// import --json, show --json) and the helpers the other subcommands' --json output uses.
//
// The interchange document holds an object file losslessly:
//   {"format": "objdb objects", "version": 1, "objects": [
//     {"name": "pump-1", "types": ["pump"], "attributes": [
//       {"name": "tags", "kind": "list", "value": ["cooling", "north hall"]},
//       {"name": "flow", "kind": "number", "value": 12.5},
//       {"name": "note", "kind": "text", "value": "hi"}]}]}
// Objects come in the library's order, attributes in their stored order (the one written last
// first), and an import writes them so that they come out the same. A text that is not valid
// UTF-8 (names, texts, list elements, types) is written as {"hex": "..."} with its bytes in hex;
// a number that JSON cannot hold (an infinity, a NaN) as {"bits": "..."}, the 16 hex digits of
// its IEEE 754 bits; a number of another kind letter than "f" carries "letter".
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_contents.h"

// A text as JSON: a string when it is valid UTF-8, else {"hex": ...}.
nlohmann::ordered_json cli_json_text(const std::string& text);
// A list of texts as a JSON array of cli_json_text.
nlohmann::ordered_json cli_json_texts(const std::vector<std::string>& texts);

// An attribute's kind ("text", "list" or "number") and value as the interchange document has
// them, into entry (which gets "kind", "letter" for a number of another letter than f, and
// "value").
void cli_json_value(char kind, const std::string& text, double number,
                    nlohmann::ordered_json* entry);

// The JSON of one object of the interchange document.
nlohmann::ordered_json cli_json_object(const cli_object& object);
// An interchange document's head and an empty "objects" array.
nlohmann::ordered_json cli_json_document(void);

// Reads the objects of an interchange document into objects. 0, or -1 with the fault in words
// (and where it lies) in *fault.
int cli_json_read_document(const nlohmann::ordered_json& document, std::vector<cli_object>* objects,
                           std::string* fault);

// Prints a JSON value on standard output, indented, with a final newline.
void cli_json_print(const nlohmann::ordered_json& value);
