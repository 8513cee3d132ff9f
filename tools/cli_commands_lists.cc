// Subcommands that list what an object file holds: ls (the objects, or the attributes of one),
// find (the objects meeting attribute conditions) and types (an object's type closure).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "objdb/objdb_codes.h"
#include "cli_codes.h"
#include "cli_commands.h"
#include "cli_contents.h"
#include "cli_json.h"
#include "cli_reading.h"
#include "cli_session.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"

namespace {

// Turns the name lists of the object library into lines or one JSON document on standard output.
// Arguments are checked before the object file is opened, so a usage error leaves no library
// session to end; once it is open, each path runs through cli_library_end. ls and find pass a
// small struct and a callback to cli_grow_list and free the list it hands back, while types fills
// a fixed buffer. When a call fails, objdb_result() tells an empty answer from an error: ls and
// types then still succeed, and find exits with CLI_EXIT_FAILED.
constexpr int MAX_PARENTS = 32;
constexpr int PARENTS_BYTES = 2560;
constexpr int WHAT_BYTES = 512;

// ---- ls ----------------------------------------------------------------------------------
struct names_call {
  const char* objfile;
  const char* object;  // nullptr: all objects
};

// Callback for cli_grow_list. The signature has room only for a buffer and its size, so the file
// and object names travel in context, which must point to a names_call. The library's result is
// passed on unchanged.
int call_names(void* context, char* out, int size) {
  names_call* c = static_cast<names_call*>(context);
  return c->object == nullptr ? objdb_object_names(c->objfile, out, size)
                              : objdb_attribute_names(c->objfile, c->object, out, size);
}

// The two numbers tell whether the option takes a value and whether it may be repeated: 1, 1 for
// --parent and 0, 0 for --json.
const cli_option ls_options[] = {
    {"parent", 'p', 1, 1, "OBJFILE", "parent object file to try for OBJECT (repeatable)"},
    {"json", 'j', 0, 0, nullptr, "print one JSON document"},
};

// Prints the names of list as a JSON document: {"objfile": ..., [ "object": ...,] key: [...]}.
void print_json_names(const char* objfile, const char* object, const char* key,
                      const char* list) {
  // An ordered_json keeps its keys in the order of insertion, so objfile comes first and the list
  // last; a plain json object would sort them.
  nlohmann::ordered_json document = {{"objfile", cli_json_text(objfile)}};
  if (object != nullptr) document["object"] = cli_json_text(object);
  document[key] = cli_json_texts(cli_split_list(list != nullptr ? list : ""));
  cli_json_print(document);
}

// Objects and attributes take the same path: call.object alone picks the library call, the JSON
// key and the result code that counts as empty.
int run_ls(const cli_args* a) {
  names_call call = {a->arguments[0], a->argument_count > 1 ? a->arguments[1] : nullptr};
  const char* parents[MAX_PARENTS + 1];
  // One slot more than allowed, so that a 33rd parent shows up in the count instead of being
  // dropped unseen.
  int parent_count = cli_values(a, "parent", parents, MAX_PARENTS + 1);
  if (parent_count > 0 && call.object == nullptr)
    return cli_usage_error(a->command, "--parent needs an OBJECT");
  char parent_list[PARENTS_BYTES];
  // The count is tested first: with too many parents the join is skipped and never reads beyond
  // the array.
  if (parent_count > MAX_PARENTS ||
      cli_join_list(parents, parent_count, parent_list, sizeof parent_list) != 0)
    return cli_usage_error(a->command, "too many or too long parent names");
  int rc = cli_open_for_reading(a, call.objfile);
  if (rc != 0) return rc;
  if (parent_count > 0)
    rc = cli_register_parents(a->command->name, call.objfile, parents, parent_count, parent_list);
  char* list = nullptr;
  const bool json = cli_flag(a, "json");
  const char* key = call.object == nullptr ? "objects" : "attributes";
  // When registering the parents failed, rc is not 0 and both branches are passed over; only the
  // cleanup at the end still runs.
  if (rc == 0 && cli_grow_list(call_names, &call, &list)) {
    if (json) {
      print_json_names(call.objfile, call.object, key, list);
    } else {
      cli_print_list(list);
    }
  } else if (rc == 0) {
    // The code belongs to the listing call that just failed, so it is fetched before any further
    // library call, cli_library_end included.
    int code = objdb_result();
    // An object file without objects, or an object without attributes, lists nothing.
    bool empty = call.object == nullptr ? code == OBJDB_NO_OBJECT : code == OBJDB_NO_ATTRIBUTE;
    if (empty && json) print_json_names(call.objfile, call.object, key, nullptr);
    if (!empty) {
      char what[WHAT_BYTES];
      if (call.object != nullptr) {
        // The precision keeps a long name from pushing the closing quote out of the buffer: 31
        // bytes of text, at most 200 of the name and the quote make 232 of 512.
        std::snprintf(what, sizeof what, "cannot list the attributes of '%.200s'", call.object);
      } else {
        std::snprintf(what, sizeof what, "cannot list the objects");
      }
      rc = cli_report_last(a->command->name, what);
    }
  }
  // list starts as nullptr, which free accepts, so the paths that got no list can share this line.
  std::free(list);
  cli_library_end();
  return rc;
}

}  // namespace

// option_count has to follow the length of ls_options. At least one argument is required, so
// run_ls reads arguments[0] unasked but tests the count before arguments[1].
const cli_command cli_command_ls = {
    .name = "ls",
    .usage = "[--parent OBJFILE]... [--json] OBJFILE [OBJECT]",
    .summary = "List all objects, or the attribute names of one object.",
    .details =
        "Objects come in the order of the object records, attributes newest first. An\n"
        "object file without objects and an object without attributes list nothing.",
    .options = ls_options,
    .option_count = 2,
    .min_arguments = 1,
    .max_arguments = 2,
    .run = run_ls,
    .writes = 0,
};

// ---- find --------------------------------------------------------------------------------
namespace {

constexpr int MAX_CONDITIONS = CLI_MAX_ARGUMENTS;

struct find_call {
  const char* objfile;
  char** conditions;
  const char* names;  // nullptr: all objects
};

// Like call_names, but context must be a find_call, and names decides between searching all
// objects and only the listed ones.
int call_find(void* context, char* out, int size) {
  find_call* c = static_cast<find_call*>(context);
  if (c->names == nullptr) return objdb_find(c->objfile, c->conditions, out, size);
  // The size includes the terminating NUL: --among a --among bc gives "a\nbc", 4 characters, and 5
  // is passed.
  return objdb_find_among(c->objfile, c->names, static_cast<int>(std::strlen(c->names)) + 1, c->conditions,
                  out, size);
}

const cli_option find_options[] = {
    {"among", 'a', 1, 1, "OBJECT", "test only these objects, in order (repeatable)"},
    {"json", 'j', 0, 0, nullptr, "print one JSON document"},
};

// The arrays here are static, which keeps them off the stack, but a second call overwrites them.
// call only points into them, so they must stay unchanged until the search is over.
int run_find(const cli_args* a) {
  static char empty[1] = "";
  static char* conditions[MAX_CONDITIONS + 1];
  int condition_count = a->argument_count - 1;
  for (int i = 0; i < condition_count; ++i) {
    const char* text = a->arguments[i + 1];
    // Only the presence of a colon is checked; "color:" passes too, as the test for presence.
    if (std::strchr(text, ':') == nullptr)
      return cli_usage_error(a->command, "condition '%.200s' has no colon (ATTRIBUTE:VALUE)", text);
    if (std::strlen(text) >= CLI_VALUE_BYTES)
      return cli_usage_error(a->command, "a condition is longer than %d bytes",
                             CLI_VALUE_BYTES - 1);
    conditions[i] = const_cast<char*>(text);
  }
  // The search gets no count of conditions, so this entry after the last one marks the end.
  // Without any CONDITION it is the first entry.
  conditions[condition_count] = empty;

  static const char* among[CLI_MAX_VALUES];
  int among_count = cli_values(a, "among", among, CLI_MAX_VALUES);
  static char names[CLI_VALUE_BYTES];
  if (cli_join_list(among, among_count, names, sizeof names) != 0)
    return cli_usage_error(a->command, "the --among names are too long");

  // Without --among the names must be nullptr, not an empty list, because call_find takes nullptr
  // to mean all objects.
  find_call call = {a->arguments[0], conditions, among_count > 0 ? names : nullptr};
  int rc = cli_open_for_reading(a, call.objfile);
  if (rc != 0) return rc;
  char* list = nullptr;
  const bool json = cli_flag(a, "json");
  if (cli_grow_list(call_find, &call, &list)) {
    if (json) {
      print_json_names(call.objfile, nullptr, "objects", list);
    } else {
      cli_print_list(list);
    }
  } else if (objdb_result() == OBJDB_NO_OBJECT) {
    if (json) print_json_names(call.objfile, nullptr, "objects", nullptr);
    rc = CLI_EXIT_FAILED;  // no match: no output (an empty list in JSON), as grep has it
  } else {
    rc = cli_report_last(a->command->name, "cannot search the objects");
  }
  std::free(list);
  cli_library_end();
  return rc;
}

}  // namespace

// A max_arguments of -1 stands for no upper limit, as CONDITION may be repeated.
const cli_command cli_command_find = {
    .name = "find",
    .usage = "[--among OBJECT]... [--json] OBJFILE [CONDITION...]",
    .summary = "List the objects that meet every condition.",
    .details =
        "A CONDITION is ATTRIBUTE:VALUE. It holds when the object itself (no\n"
        "inheritance) has the attribute and: VALUE is empty (a test for presence); or\n"
        "the value is a text equal to VALUE; or a list that holds VALUE's elements;\n"
        "or a number equal to VALUE read as a number. The name \"type\" tests the\n"
        "object's type list. When no object meets them, nothing is printed and the\n"
        "exit status is 1 (as grep has it).",
    .options = find_options,
    .option_count = 2,
    .min_arguments = 1,
    .max_arguments = -1,
    .run = run_find,
    .writes = 0,
};

// ---- types -------------------------------------------------------------------------------
namespace {

const cli_option types_options[] = {{"json", 'j', 0, 0, nullptr, "print one JSON document"}};

int run_types(const cli_args* a) {
  const char* objfile = a->arguments[0];
  const char* object = a->arguments[1];
  int rc = cli_open_for_reading(a, objfile);
  if (rc != 0) return rc;
  // objdb_type_closure is given no size, so this buffer must have room for the longest closure the
  // library writes.
  static char closure[CLI_VALUE_BYTES];
  const bool json = cli_flag(a, "json");
  if (objdb_type_closure(objfile, object, closure)) {
    if (json) {
      print_json_names(objfile, object, "types", closure);
    } else {
      cli_print_list(closure);
    }
  } else if (objdb_result() == OBJDB_NO_ATTRIBUTE) {  // 3: the object has no type
    if (json) print_json_names(objfile, object, "types", nullptr);
  } else {
    char what[WHAT_BYTES];
    std::snprintf(what, sizeof what, "cannot read the types of '%.200s'", object);
    rc = cli_report_last(a->command->name, what);
  }
  cli_library_end();
  return rc;
}

}  // namespace

// Two required arguments let run_types read arguments[0] and arguments[1] without looking at the
// count.
const cli_command cli_command_types = {
    .name = "types",
    .usage = "[--json] OBJFILE OBJECT",
    .summary = "List an object's type closure: its types, theirs, and so on.",
    .details =
        "Breadth first: the object's own types in order, then theirs. An object\n"
        "without types lists nothing.",
    .options = types_options,
    .option_count = 1,
    .min_arguments = 2,
    .max_arguments = 2,
    .run = run_types,
    .writes = 0,
};
