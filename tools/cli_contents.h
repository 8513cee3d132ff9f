// The whole contents of an object file as the tool reads and writes them through the library's
// exports: every object with its type list and its attributes in their stored order (the one
// written last first), each attribute with its kind letter and its text or number exactly as
// stored. JSON export and import, graph, the type-list check and the export's report of values
// the object text cannot hold all work on this.
#pragma once

#include <string>
#include <vector>

struct cli_attribute {
  std::string name;
  char kind;         // 'c' text, 'x' list, any other letter a number
  std::string text;  // kinds 'c' and 'x' (a list: its elements joined by newlines)
  double number;     // the other kinds
};

struct cli_object {
  std::string name;
  std::string types;                      // the type text: type names joined by newlines
  std::vector<cli_attribute> attributes;  // in stored order: the one written last first
};

// 1 for the kinds that hold a text ('c' and 'x').
inline bool cli_kind_is_text(char kind) { return kind == 'c' || kind == 'x'; }

// The elements of a list string (texts joined by newlines); the empty text has none.
std::vector<std::string> cli_split_list(const std::string& list);
// The elements joined by newlines.
std::string cli_join_elements(const std::vector<std::string>& elements);

// The names of the objects of objfile (open, the library started), in the library's order.
// 0, or the library's result code.
int cli_read_object_names(const char* objfile, std::vector<std::string>* names);
// The same as one list string (names joined by newlines) in *list, which the caller frees with
// std::free: a walk over the objects holds their names once, in one block. 0, or the library's
// result code (*list is then null).
int cli_read_object_name_list(const char* objfile, char** list);
// Takes the element of a list string that begins at *at into element and moves *at past it and
// its newline; false at the end of the list.
bool cli_next_element(const char** at, std::string* element);

// Reads the object name of objfile whole into out, reusing what out already holds (a walk over
// many objects reads each into the same cli_object). 0, or the library's result code.
int cli_read_object(const char* objfile, const std::string& name, cli_object* out);

// Reads only the type text of the object name into types ("" for an object without types). 0,
// or the library's result code.
int cli_read_object_types(const char* objfile, const char* name, std::string* types);

// Writes object into objfile (open for writing): creates it with its type text, then writes its
// attributes oldest first, so that their stored order comes out as object's. 0, or the library's
// result code (*failed_attribute names the attribute whose write failed, empty for the object).
int cli_write_object(const char* objfile, const cli_object& object,
                     std::string* failed_attribute);

// Why the object text cannot hold attribute as it is (it would come back otherwise from an
// export and import), or nullptr when it can.
const char* cli_text_cannot_hold(const cli_attribute& attribute);
// The same for the name of an object or its type list; nullptr when the text holds them.
const char* cli_text_cannot_hold_object(const cli_object& object);
