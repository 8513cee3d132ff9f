// Subcommands on single objects and their values: new (create an object with its types), set (a
// text, list or number value), del (an object or one attribute) and get (a value, optionally
// inherited along the object's types and looked up in parent object files).
#include <charconv>
#include <cstdio>
#include <cstring>

#include "cli_codes.h"
#include "cli_commands.h"
#include "cli_json.h"
#include "cli_reading.h"
#include "cli_session.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"
#include "objdb/util32.h"

namespace {

// Carries out one library operation per subcommand and turns its failure into a message and an
// exit status. new, set and del check their arguments, start the library, and pass rc from
// open_for_writing through the operation to finish_writing, which must be reached on each path
// after the start because it ends the session. get opens for reading instead and ends the session
// itself. Several names or values given on the command line travel to the library as one
// newline-separated text built by cli_join_list, which also serves the listing subcommands.
constexpr int MAX_PARENTS = 32;
constexpr int PARENTS_BYTES = 2560;  // the library's room for one object file's parents list
constexpr int WHAT_BYTES = 512;

// Opens objfile for writing after checking that it is there. 0 or CLI_EXIT_FAILED.
int open_for_writing(const char* command, const char* objfile) {
  // A failure here leaves the library session running; the callers hand rc on to finish_writing,
  // which ends it.
  int rc = cli_require_objfile(command, objfile);
  if (rc != 0) return rc;
  if (objdb_open_file(objfile)) return 0;
  char what[WHAT_BYTES];
  // At most 400 bytes of the file name are shown: with 26 bytes of fixed text the message takes
  // 426 of the 512 bytes.
  std::snprintf(what, sizeof what, "cannot open '%.400s' for writing", objfile);
  return cli_report_last(command, what);
}

// Ends a writing subcommand: on success the object file is closed (and compacted when changed),
// and a failing close fails the subcommand.
int finish_writing(const char* command, const char* objfile, int rc) {
  // After an earlier failure the close is skipped and rc keeps its value, so the first error
  // decides the exit status. The close needs the library and therefore comes before
  // cli_library_end, which runs in both cases. Callers test rc against 0, so CLI_EXIT_OK has to be
  // 0.
  if (rc == CLI_EXIT_OK) rc = cli_close_objfile(command, objfile);
  cli_library_end();
  return rc;
}

// ---- new ---------------------------------------------------------------------------------
int run_new(const cli_args* a) {
  const char* objfile = a->arguments[0];
  const char* object = a->arguments[1];
  char types[CLI_VALUE_BYTES];
  // The types start at the third argument: for "new f a t1 t2" the count is 4 and two names are
  // joined to "t1\nt2". With no TYPE the count is 0 and types becomes an empty text. Joining
  // before the library starts means that a usage error can return directly.
  if (cli_join_list(a->arguments + 2, a->argument_count - 2, types, sizeof types) != 0)
    return cli_usage_error(a->command, "the type list is longer than %d bytes",
                           CLI_VALUE_BYTES - 1);
  if (cli_library_start(a) != 0) return CLI_EXIT_FAILED;
  int rc = open_for_writing(a->command->name, objfile);
  // The order of the test matters: after a failed open the object is not created, and rc already
  // holds the failure.
  if (rc == 0 && !objdb_create_object(objfile, object, types)) {
    char what[WHAT_BYTES];
    std::snprintf(what, sizeof what, "cannot create object '%.200s'", object);
    rc = cli_report_last(a->command->name, what);
  }
  return finish_writing(a->command->name, objfile, rc);
}

// C++ has no arrays of length zero, so one blank entry stands in; an option_count of 0 goes with
// it. new and del share this array.
const cli_option no_options[] = {{"", 0, 0, 0, nullptr, ""}};

}  // namespace

const cli_command cli_command_new = {
    .name = "new",
    .usage = "OBJFILE OBJECT [TYPE...]",
    .summary = "Create an object, with the given type objects.",
    .details =
        "The types are names of other objects of the object file, from which the\n"
        "object inherits values (see 'get --inherit').",
    .options = no_options,
    .option_count = 0,
    .min_arguments = 2,
    .max_arguments = -1,
    .run = run_new,
    .writes = 1,
};

// ---- set ---------------------------------------------------------------------------------
namespace {

const cli_option set_options[] = {
    {"text", 't', 0, 0, nullptr, "store VALUE as a text, even when it reads as a number"},
    {"number", 'n', 0, 0, nullptr, "store VALUE as a number"},
    {"list", 'l', 0, 0, nullptr, "store the VALUEs as the elements of a list"},
    {"append", 'a', 0, 0, nullptr, "add the VALUEs to the list value (implies --list)"},
};

// Settles how VALUE is to be stored before the library starts, then makes exactly one of the four
// storing calls. Nothing has been opened when a usage error returns.
int run_set(const cli_args* a) {
  const char* objfile = a->arguments[0];
  const char* object = a->arguments[1];
  const char* attribute = a->arguments[2];
  const char* const* values = a->arguments + 3;
  int value_count = a->argument_count - 3;
  int as_text = cli_flag(a, "text");
  int as_number = cli_flag(a, "number");
  int append = cli_flag(a, "append");
  // --append switches as_list on as well, so "--list --append" counts as one choice in the sum
  // below and passes, while "--append --number" adds up to 2 and is refused.
  int as_list = cli_flag(a, "list") || append;
  if (as_text + as_number + as_list > 1)
    return cli_usage_error(a->command, "give only one of --text, --number and --list");
  if (!as_list && value_count != 1)
    return cli_usage_error(a->command, "give one VALUE, or --list for several");
  double number = 0.0;
  // Reading values[0] relies on min_arguments being 4. The conversion is tried whatever the
  // options are, and returns 0 when the text is a number; the outcome matters only for --number
  // and when no kind was chosen.
  int reads_as_number = convert_todouble(values[0], &number) == 0;
  if (as_number && !reads_as_number)
    return cli_usage_error(a->command, "'%.200s' is not a number", values[0]);
  char list[CLI_VALUE_BYTES];
  // list is filled only under as_list and stays uninitialised otherwise, so only the list branch
  // below may use it.
  if (as_list && cli_join_list(values, value_count, list, sizeof list) != 0)
    return cli_usage_error(a->command, "the list is longer than %d bytes", CLI_VALUE_BYTES - 1);

  if (cli_library_start(a) != 0) return CLI_EXIT_FAILED;
  int rc = open_for_writing(a->command->name, objfile);
  if (rc == 0) {
    int ok;
    if (as_list) {
      ok = append ? objdb_append_list(objfile, object, attribute, list)
                  : objdb_set_list(objfile, object, attribute, list);
    } else if (as_number || (!as_text && reads_as_number)) {
      ok = objdb_set_number(objfile, object, attribute, number);
    } else {
      // The call wants a pointer to a number even for a text; the kind "c" says that values[0] is
      // the value.
      const double none = 0.0;
      ok = objdb_set_value(objfile, object, attribute, values[0], &none, "c");
    }
    if (!ok) {
      char what[WHAT_BYTES];
      // Two names of at most 200 bytes and 26 bytes of fixed text make 426, within the 512 of
      // what.
      std::snprintf(what, sizeof what, "cannot set '%.200s' of object '%.200s'", attribute, object);
      rc = cli_report_last(a->command->name, what);
    }
  }
  return finish_writing(a->command->name, objfile, rc);
}

}  // namespace

// Four required arguments guarantee at least one VALUE, on which run_set depends when it reads
// values[0].
const cli_command cli_command_set = {
    .name = "set",
    .usage = "[--text|--number|--list [--append]] OBJFILE OBJECT ATTRIBUTE VALUE...",
    .summary = "Set an attribute to a text, a list or a number.",
    .details =
        "Without --text, --number or --list a VALUE that reads as a number is stored\n"
        "as a number, any other as a text, as the object text import does. The\n"
        "attribute \"type\" stands for the object's type list. The object must exist\n"
        "(see 'new').",
    .options = set_options,
    .option_count = 4,
    .min_arguments = 4,
    .max_arguments = -1,
    .run = run_set,
    .writes = 1,
};

// ---- del ---------------------------------------------------------------------------------
namespace {

int run_del(const cli_args* a) {
  const char* objfile = a->arguments[0];
  const char* object = a->arguments[1];
  // The third argument decides how much goes: without it attribute is nullptr and the whole object
  // is deleted, not just a value.
  const char* attribute = a->argument_count > 2 ? a->arguments[2] : nullptr;
  if (cli_library_start(a) != 0) return CLI_EXIT_FAILED;
  int rc = open_for_writing(a->command->name, objfile);
  if (rc == 0) {
    // One ok serves both deletions; the message below has to make the same distinction by
    // attribute again.
    int ok =
        attribute != nullptr ? objdb_delete_attribute(objfile, object, attribute) : objdb_delete_object(objfile, object);
    if (!ok) {
      char what[WHAT_BYTES];
      if (attribute != nullptr) {
        std::snprintf(what, sizeof what, "cannot delete '%.200s' of object '%.200s'", attribute,
                      object);
      } else {
        std::snprintf(what, sizeof what, "cannot delete object '%.200s'", object);
      }
      rc = cli_report_last(a->command->name, what);
    }
  }
  return finish_writing(a->command->name, objfile, rc);
}

}  // namespace

const cli_command cli_command_del = {
    .name = "del",
    .usage = "OBJFILE OBJECT [ATTRIBUTE]",
    .summary = "Delete an object, or one attribute of it.",
    .details = "",
    .options = no_options,
    .option_count = 0,
    .min_arguments = 2,
    .max_arguments = 3,
    .run = run_del,
    .writes = 1,
};

// ---- get ---------------------------------------------------------------------------------
namespace {

const cli_option get_options[] = {
    {"inherit", 'i', 0, 0, nullptr, "look the value up along the object's types"},
    {"parent", 'p', 1, 1, "OBJFILE", "parent object file to try next (repeatable)"},
    {"kind", 'k', 0, 0, nullptr, "print the kind (text, list or number) on a line first"},
    {"json", 'j', 0, 0, nullptr, "print one JSON document with the kind and the value"},
};

// Prints the shortest digits that read back as the same double, whatever the locale: 0.1 comes out
// as 0.1, not as 0.10000000000000001.
void print_number(double number) {
  char text[64];
  // to_chars writes no terminating NUL, so one byte is held back for the one set at r.ptr. The
  // shortest form of a double is far below 63 characters, so the conversion cannot run out of
  // room.
  std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, number);
  *r.ptr = '\0';
  std::printf("%s\n", text);
}

// Fetches a value together with its kind, then prints by kind. Text and list elements arrive in
// text, a number in number.
int run_get(const cli_args* a) {
  const char* objfile = a->arguments[0];
  const char* object = a->arguments[1];
  const char* attribute = a->arguments[2];
  const char* parents[MAX_PARENTS + 1];
  // Asking for one more than MAX_PARENTS makes an excess visible in the count, which is checked
  // before the join walks the array.
  int parent_count = cli_values(a, "parent", parents, MAX_PARENTS + 1);
  if (parent_count > MAX_PARENTS)
    return cli_usage_error(a->command, "at most %d parent object files", MAX_PARENTS);
  char parent_list[PARENTS_BYTES];
  if (cli_join_list(parents, parent_count, parent_list, sizeof parent_list) != 0)
    return cli_usage_error(a->command, "the parents' names are longer than %d bytes in all",
                           PARENTS_BYTES - 1);

  int rc = cli_open_for_reading(a, objfile);
  if (rc != 0) return rc;
  // objdb_get_any has no parameter for parents, so they must be registered for objfile before the
  // value is read. If that fails, the reading is skipped and the session still ends below.
  if (parent_count > 0)
    rc = cli_register_parents(a->command->name, objfile, parents, parent_count, parent_list);
  if (rc == 0) {
    static char text[CLI_VALUE_BYTES];
    // Room for one kind letter and its NUL.
    char kind[2] = {0, 0};
    double number = 0.0;
    const char* mode = cli_flag(a, "inherit") ? "inherit" : "";
    if (!objdb_get_any(objfile, object, attribute, text, kind, &number, mode)) {
      char what[WHAT_BYTES];
      std::snprintf(what, sizeof what, "cannot read '%.200s' of object '%.200s'", attribute,
                    object);
      rc = cli_report_last(a->command->name, what);
    } else {
      // Either case of the letter counts. A kind that is neither c nor x is taken for a number, so
      // a new kind would need a test of its own here.
      bool is_text = kind[0] == 'c' || kind[0] == 'C';
      bool is_list = kind[0] == 'x' || kind[0] == 'X';
      // --json goes first: when both are given, --kind is not looked at and no separate kind line
      // spoils the document.
      if (cli_flag(a, "json")) {
        nlohmann::ordered_json document = {{"objfile", cli_json_text(objfile)},
                                            {"object", cli_json_text(object)},
                                            {"attribute", cli_json_text(attribute)}};
        cli_json_value(kind[0], text, number, &document);
        cli_json_print(document);
      } else {
        if (cli_flag(a, "kind"))
          std::printf("%s\n", is_text ? "text" : is_list ? "list" : "number");
        if (is_list) {
          cli_print_list(text);
        } else if (is_text) {
          std::printf("%s\n", text);
        } else {
          print_number(number);
        }
      }
    }
  }
  cli_library_end();
  return rc;
}

}  // namespace

// Exactly three arguments, so run_get reads all of them without checking the count; parents come
// in only as options.
const cli_command cli_command_get = {
    .name = "get",
    .usage = "[--inherit] [--parent OBJFILE]... [--kind|--json] OBJFILE OBJECT ATTRIBUTE",
    .summary = "Print an attribute's value, inherited or from parents if asked.",
    .details =
        "With --inherit an object that lacks the attribute takes it from its types,\n"
        "depth first. When OBJFILE does not give the value, each --parent object file\n"
        "is tried in turn (for the object and, with --inherit, for the objects its\n"
        "types lead to). The attribute \"type\" gives the object's type list.",
    .options = get_options,
    .option_count = 4,
    .min_arguments = 3,
    .max_arguments = 3,
    .run = run_get,
    .writes = 0,
};

// Joins count texts with newlines between them into out. Returns -1 when they do not fit; out then
// holds the texts that did, still terminated. size must be at least 1, since the NUL is written
// even for a count of 0.
int cli_join_list(const char* const* texts, int count, char* out, size_t size) {
  size_t used = 0;
  out[0] = '\0';
  for (int i = 0; i < count; ++i) {
    size_t length = std::strlen(texts[i]);
    size_t need = length + (i > 0 ? 1 : 0);
    // need covers the text and the newline before it, the further 1 the NUL. For "ab" and "c" in 5
    // bytes the second step is 2 + 2 + 1 = 5 and fits; in 4 bytes it returns -1 and leaves "ab".
    if (used + need + 1 > size) return -1;
    if (i > 0) out[used++] = '\n';
    std::memcpy(out + used, texts[i], length);
    used += length;
    // Terminating after each text keeps out a valid string when a later one makes the function
    // return early; the next newline overwrites this NUL.
    out[used] = '\0';
  }
  return 0;
}
