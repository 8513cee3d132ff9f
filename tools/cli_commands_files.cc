// Subcommands on whole object files: create, import (into a new or an existing object file),
// export (all or named objects, to a file or standard output), show (objects as object text),
// backup, copy, rm, restore and reorg. Import, export and reorg are single long library calls
// whose progress the library reports to the bar (cli_progress.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli_codes.h"
#include "cli_commands.h"
#include "cli_contents.h"
#include "cli_interchange.h"
#include "cli_progress.h"
#include "cli_session.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"
#include "objdb/objdb_codes.h"
#include "objdb/objdb_names.h"
#include "objdb/util32.h"

namespace {

constexpr int WHAT_BYTES = 1024;
constexpr char STDIO_NAME[] = "-";            // a text argument meaning stdin or stdout
constexpr char SCRATCH_TEXT[] = "/text.txt";  // the text file inside a scratch directory

const cli_option no_options[] = {{"", 0, 0, 0, nullptr, ""}};
const cli_option json_options[] = {{"json", 'j', 0, 0, nullptr, "write JSON"}};

bool regular_file(const char* path) {
  struct stat info;
  return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// The path of the import's error report: the text's path cut at the dot of its file name, then
// ".obe", as the library forms it.
void report_path(const char* text, char* out, size_t size) {
  std::snprintf(out, size, "%s", text);
  char* dot = std::strrchr(out, '.');
  const char* slash = std::strrchr(out, '/');
  if (dot != nullptr && (slash == nullptr || dot > slash)) *dot = '\0';
  size_t length = std::strlen(out);
  std::snprintf(out + length, size - length, ".obe");
}

// The text file of a scratch directory: room for the directory's path and SCRATCH_TEXT.
constexpr size_t SCRATCH_PATH_BYTES = CLI_PATH_BYTES + sizeof SCRATCH_TEXT;

// Makes a scratch directory (its path into scratch, CLI_PATH_BYTES) and gives the path of the
// text file inside it (into text_path, SCRATCH_PATH_BYTES). 0, or CLI_EXIT_FAILED after a
// message.
int make_scratch_text(const char* command, char* scratch, char* text_path) {
  if (cli_scratch_dir(scratch, CLI_PATH_BYTES) != 0)
    return cli_report(command, "cannot make a scratch directory");
  std::snprintf(text_path, SCRATCH_PATH_BYTES, "%s%s", scratch, SCRATCH_TEXT);
  return 0;
}

// ---- create ------------------------------------------------------------------------------
const cli_option create_options[] = {
    {"force", 'f', 0, 0, nullptr, "replace an object file that exists"},
};

int run_create(const cli_args* a) {
  const char* objfile = cli_objfile_argument(a->arguments[0]);
  if (cli_objfile_any_exists(objfile)) {
    if (!cli_flag(a, "force"))
      return cli_report(a->command->name, "object file '%.500s' exists (--force replaces it)",
                        objfile);
    int rc = cli_refuse_held(a->command->name, objfile);
    if (rc != 0) return rc;
  }
  if (cli_library_start(a) != 0) return CLI_EXIT_FAILED;
  int rc = 0;
  if (!objdb_create_file(objfile)) {
    rc = cli_report_last(a->command->name, "cannot create the object file");
  } else {
    rc = cli_close_objfile(a->command->name, objfile);
  }
  cli_library_end();
  if (rc == 0) cli_say("created %s\n", objfile);
  return rc;
}

}  // namespace

const cli_command cli_command_create = {
    .name = "create",
    .usage = "[--force] OBJFILE",
    .summary = "Create an empty object file (OBJFILE.d01 to OBJFILE.d05).",
    .details = "",
    .options = create_options,
    .option_count = 1,
    .min_arguments = 1,
    .max_arguments = 1,
    .run = run_create,
    .writes = 1,
};

// ---- import ------------------------------------------------------------------------------
namespace {

const cli_option import_options[] = {
    {"existing", 'e', 0, 0, nullptr, "add to an existing object file (kept if the import fails)"},
    {"replace", 'r', 0, 0, nullptr, "replace an object file that exists (kept if it fails)"},
    {"report", 0, 1, 0, "FILE", "also write the error report of a failed import to FILE"},
    {"json", 'j', 0, 0, nullptr, "TEXT is a JSON document of export --json"},
};

// Prints the error report of a failed import to standard error, every byte that is not
// printable (the text may be anything, even a binary file) shown as \xHH.
void print_report_escaped(const char* path) {
  FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return;
  if (std::fgetc(in) == EOF) {  // an import that stopped before reading wrote no report
    std::fclose(in);
    return;
  }
  std::rewind(in);
  std::fprintf(stderr, "error report:");
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f)) {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", static_cast<unsigned>(c));
    }
  }
  std::fclose(in);
  std::fprintf(stderr, "\n");
}

// Imports text_path into a new object file built under a work name, which goes in place of
// objfile only when the import succeeded; a failed import leaves objfile as it was (or
// absent) and no work files. 1 on success; 0 with the library's result standing, or -1 after a
// message of the tool's own.
int import_in_place(const cli_args* a, const char* objfile, const char* text_path) {
  char work[CLI_PATH_BYTES];
  if (cli_work_objfile(objfile, work, sizeof work) != 0) {
    cli_report_code(a->command->name, "the object file's name is too long", OBJDB_TOO_LONG, 0);
    return -1;
  }
  cli_remove_work(work);
  int ok = objdb_import_new(work, text_path);
  if (!ok) {
    cli_remove_work(work);
    return 0;
  }
  const int placed = cli_put_in_place(work, objfile);
  if (placed != 0) {
    cli_report_not_in_place(a->command->name, "the imported object file", objfile, placed);
    cli_remove_work(work);
    return -1;
  }
  return 1;
}

int run_import(const cli_args* a) {
  const char* objfile = cli_objfile_argument(a->arguments[0]);
  const char* text = a->arguments[1];
  int existing = cli_flag(a, "existing");
  const char* report_file = cli_value(a, "report");
  if (existing && cli_flag(a, "replace"))
    return cli_usage_error(a->command, "give only one of --existing and --replace");
  if (existing) {
    int rc = cli_require_objfile(a->command->name, objfile);
    if (rc != 0) return rc;
  } else if (cli_objfile_any_exists(objfile)) {
    if (!cli_flag(a, "replace"))
      return cli_report(
          a->command->name,
          "object file '%.500s' exists (--existing adds to it, --replace replaces it)", objfile);
    int rc = cli_refuse_held(a->command->name, objfile);
    if (rc != 0) return rc;
  }
  if (cli_flag(a, "json")) {
    int rc = cli_import_json(a, objfile, text, existing);
    if (rc == 0) cli_say("imported %s into %s\n", text, objfile);
    return rc;
  }
  // The library writes its work copy and its error report beside the text it reads. It reads a
  // private copy here, so that two imports of one text do not meet, a text in a directory that
  // cannot be written can still be imported, and nothing is written beside the text.
  bool from_stdin = std::strcmp(text, STDIO_NAME) == 0;
  if (!from_stdin && !regular_file(text))
    return cli_report(a->command->name, "no text file '%.500s'", text);
  char scratch[CLI_PATH_BYTES];
  char text_path[SCRATCH_PATH_BYTES];
  if (make_scratch_text(a->command->name, scratch, text_path) != 0) return CLI_EXIT_FAILED;
  if (from_stdin ? cli_save_stdin(text_path) != 0
                 : compiler_copy_file(text, text_path) != UTIL32_COPY_DONE) {
    cli_scratch_remove(scratch);
    return cli_report(a->command->name, "cannot read the text '%.500s'", text);
  }

  int rc = cli_library_start(a);
  if (rc == 0) {
    cli_progress bar;
    cli_progress_follow(&bar, "import", 1);
    int ok = existing ? objdb_import(objfile, text_path) : import_in_place(a, objfile, text_path);
    cli_progress_unfollow(&bar, ok == 1);
    if (ok == 0) {
      char what[WHAT_BYTES];
      std::snprintf(what, sizeof what, "cannot import '%.400s' into '%.400s'", text, objfile);
      rc = cli_report_last(a->command->name, what);
      char report[CLI_PATH_BYTES + 16];
      report_path(text_path, report, sizeof report);
      if (regular_file(report)) {
        print_report_escaped(report);
        if (report_file != nullptr && compiler_copy_file(report, report_file) != UTIL32_COPY_DONE)
          cli_report(a->command->name, "cannot write the error report to '%.500s'", report_file);
      }
      std::fprintf(stderr, existing || cli_objfile_any_exists(objfile)
                               ? "the object file is as it was before the import\n"
                               : "no object file was made\n");
    } else if (ok < 0) {
      rc = CLI_EXIT_FAILED;
    }
    cli_library_end();
  }
  cli_scratch_remove(scratch);
  if (rc == 0) cli_say("imported %s into %s\n", text, objfile);
  return rc;
}

}  // namespace

const cli_command cli_command_import = {
    .name = "import",
    .usage = "[--existing|--replace] [--report FILE] [--json] OBJFILE TEXT",
    .summary = "Import objects from object text ('-': standard input).",
    .details =
        "Without --existing a new object file is made; an object file that exists is\n"
        "kept unless --replace is given. The new object file is built under a work\n"
        "name and put in place only when the whole import succeeded. With --existing\n"
        "the objects are added. A failed import leaves the object file as it was (or\n"
        "none) and prints the error report, which names the line, on standard error.\n"
        "With --json TEXT is the JSON document that export --json writes.",
    .options = import_options,
    .option_count = 4,
    .min_arguments = 2,
    .max_arguments = 2,
    .run = run_import,
    .writes = 1,
};

// ---- export and show ---------------------------------------------------------------------
namespace {

// The first of the objects named in the list names that objfile does not hold, or "".
std::string first_missing_object(const char* objfile, const char* names) {
  if (!objdb_open_file_read_only(objfile)) return "";
  const char* at = names;
  while (*at != '\0') {
    const char* end = std::strchr(at, '\n');
    std::string name = end != nullptr ? std::string(at, end) : std::string(at);
    if (!objdb_object_exists(objfile, name.c_str())) return name;
    if (end == nullptr) break;
    at = end + 1;
  }
  return "";
}

// Exports the objects named in names (or all) of objfile to path. 0 or CLI_EXIT_FAILED.
int export_to(const cli_args* a, const char* objfile, const char* path, const char* names,
              int show_progress) {
  int rc = cli_require_objfile(a->command->name, objfile);
  if (rc != 0) return rc;
  if (cli_library_start(a) != 0) return CLI_EXIT_FAILED;
  cli_progress bar;
  if (show_progress) cli_progress_follow(&bar, "export", 0);
  int ok = objdb_export(objfile, path, names);
  if (show_progress) cli_progress_unfollow(&bar, ok);
  // The export (not show) names the values that its text cannot hold.
  if (ok && show_progress)
    cli_report_text_losses(a->command->name, objfile, cli_split_list(names));
  if (!ok) {
    char what[WHAT_BYTES];
    int code = objdb_result();
    std::string missing = code == OBJDB_NO_OBJECT ? first_missing_object(objfile, names) : "";
    if (!missing.empty()) {
      std::snprintf(what, sizeof what, "no object '%.300s' in '%.400s'", missing.c_str(), objfile);
      rc = cli_report_code(a->command->name, what, code, 0);
    } else {
      std::snprintf(what, sizeof what, "cannot export '%.400s'", objfile);
      rc = cli_report_last(a->command->name, what);
    }
  }
  cli_library_end();
  return rc;
}

// Joins the object names among the arguments, from argument first on, into names (a list). 0,
// or CLI_EXIT_USAGE after a message.
int join_object_names(const cli_args* a, int first, char* names, size_t size) {
  if (cli_join_list(a->arguments + first, a->argument_count - first, names, size) != 0)
    return cli_usage_error(a->command, "the object names are longer than %d bytes",
                           CLI_VALUE_BYTES - 1);
  return 0;
}

// Exports the objects named in names (or all) of objfile into a scratch file and copies it to
// standard output (cli_print_file with skip_leading_newlines); read_back_failure is the message
// when the copy fails. 0 or CLI_EXIT_FAILED.
int export_to_stdout(const cli_args* a, const char* objfile, const char* names, int show_progress,
                     int skip_leading_newlines, const char* read_back_failure) {
  char scratch[CLI_PATH_BYTES];
  char path[SCRATCH_PATH_BYTES];
  if (make_scratch_text(a->command->name, scratch, path) != 0) return CLI_EXIT_FAILED;
  int rc = export_to(a, objfile, path, names, show_progress);
  if (rc == 0 && cli_print_file(path, stdout, skip_leading_newlines) != 0)
    rc = cli_report(a->command->name, "%s", read_back_failure);
  cli_scratch_remove(scratch);
  return rc;
}

// The object names given among the arguments from first on.
std::vector<std::string> argument_names(const cli_args* a, int first) {
  std::vector<std::string> names;
  for (int i = first; i < a->argument_count; ++i) names.push_back(a->arguments[i]);
  return names;
}

int run_export(const cli_args* a) {
  const char* objfile = a->arguments[0];
  const char* text = a->arguments[1];
  if (cli_flag(a, "json")) {
    int rc = cli_export_json(a, objfile, text, argument_names(a, 2));
    if (rc == 0 && std::strcmp(text, STDIO_NAME) != 0)
      cli_say("exported %s to %s\n", objfile, text);
    return rc;
  }
  static char names[CLI_VALUE_BYTES];
  int rc = join_object_names(a, 2, names, sizeof names);
  if (rc != 0) return rc;
  if (std::strcmp(text, STDIO_NAME) == 0)
    return export_to_stdout(a, objfile, names, 1, 0, "cannot read the exported text back");
  rc = export_to(a, objfile, text, names, 1);
  if (rc == 0) cli_say("exported %s to %s\n", objfile, text);
  return rc;
}

int run_show(const cli_args* a) {
  if (cli_flag(a, "json")) return cli_export_json(a, a->arguments[0], "-", argument_names(a, 1));
  static char names[CLI_VALUE_BYTES];
  int rc = join_object_names(a, 1, names, sizeof names);
  if (rc != 0) return rc;
  return export_to_stdout(a, a->arguments[0], names, 0, 1, "cannot read the object text back");
}

}  // namespace

const cli_command cli_command_export = {
    .name = "export",
    .usage = "[--json] OBJFILE TEXT [OBJECT...]",
    .summary = "Export all or the named objects as object text ('-': stdout).",
    .details =
        "All objects come in the order of their names; named ones in the order given.\n"
        "A named object that does not exist fails the export with result 1 and leaves\n"
        "no TEXT. Values that the object text cannot hold (they would come back\n"
        "otherwise from an import) are named on standard error; --json writes the JSON\n"
        "document that import --json reads, which holds every value exactly.",
    .options = json_options,
    .option_count = 1,
    .min_arguments = 2,
    .max_arguments = -1,
    .run = run_export,
    .writes = 0,
};

const cli_command cli_command_show = {
    .name = "show",
    .usage = "[--json] OBJFILE OBJECT...",
    .summary = "Print objects in object text, as the export writes them.",
    .details = "With --json: as the JSON document of export --json.",
    .options = json_options,
    .option_count = 1,
    .min_arguments = 2,
    .max_arguments = -1,
    .run = run_show,
    .writes = 0,
};

// ---- backup, copy, rm --------------------------------------------------------------------
namespace {

int run_backup(const cli_args* a) {
  const char* objfile = cli_objfile_argument(a->arguments[0]);
  int rc = cli_require_objfile(a->command->name, objfile);
  if (rc != 0) return rc;
  if (cli_library_start(a) != 0) return CLI_EXIT_FAILED;
  if (!objdb_backup_file(objfile)) {
    char what[WHAT_BYTES];
    std::snprintf(what, sizeof what, "cannot back up '%.500s' (the previous backup stays whole)",
                  objfile);
    rc = cli_report_last(a->command->name, what);
  }
  cli_library_end();
  // Every file is tried; the library reports only the last copy, so the others are looked at.
  for (int part = 1; part <= OBJDB_FILE_COUNT && rc == 0; ++part) {
    char path[CLI_PATH_BYTES];
    objdb_file_name(path, sizeof path, objfile, OBJDB_FILE_BACKUP, part);
    if (!regular_file(path))
      rc = cli_report(a->command->name, "the backup '%.500s' is missing", path);
  }
  if (rc == 0) cli_say("backed up %s to %s.bk1-.bk5\n", objfile, objfile);
  return rc;
}

const cli_option copy_options[] = {
    {"object", 'o', 1, 0, "OBJECT", "copy only this object, with all its values, into TO"},
    {"as", 0, 1, 0, "NEW", "with --object: the name of the copy (default: OBJECT)"},
    {"force", 'f', 0, 0, nullptr, "replace an object file TO that exists"},
};

// Copies one object with every value it has in from (or in from's parents) into the existing
// object file to. Messages of the library about a failing step go to standard error.
int copy_object(const cli_args* a, const char* from, const char* to) {
  const char* object = cli_value(a, "object");
  const char* copy = cli_value(a, "as") != nullptr ? cli_value(a, "as") : object;
  int rc = cli_require_objfile(a->command->name, to);
  if (rc != 0) return rc;
  if (cli_library_start(a) != 0) return CLI_EXIT_FAILED;
  if (!objdb_copy_object(from, object, to, copy)) {
    int code = objdb_result();
    // An object without attributes is copied as the empty object that the call has made.
    if (code != OBJDB_NO_ATTRIBUTE) {
      char what[WHAT_BYTES];
      std::snprintf(what, sizeof what, "cannot copy object '%.200s' of '%.300s'", object, from);
      rc = cli_report_last(a->command->name, what);
    }
  }
  if (rc == 0) rc = cli_close_objfile(a->command->name, to);
  cli_library_end();
  if (rc == 0) cli_say("copied object %s of %s to %s in %s\n", object, from, copy, to);
  return rc;
}

int run_copy(const cli_args* a) {
  const char* from = cli_objfile_argument(a->arguments[0]);
  const char* to = cli_objfile_argument(a->arguments[1]);
  if (cli_value(a, "as") != nullptr && cli_value(a, "object") == nullptr)
    return cli_usage_error(a->command, "--as needs --object");
  int rc = cli_require_objfile(a->command->name, from);
  if (rc != 0) return rc;
  if (cli_value(a, "object") != nullptr) return copy_object(a, from, to);
  if (std::strlen(to) > CLI_OBJFILE_NAME_MAX)
    return cli_report_code(a->command->name, "the target name is too long", OBJDB_TOO_LONG, 0);
  if (cli_objfile_any_exists(to)) {
    if (!cli_flag(a, "force"))
      return cli_report(a->command->name, "object file '%.500s' exists (--force replaces it)", to);
    rc = cli_refuse_held(a->command->name, to);
    if (rc != 0) return rc;
  }
  rc = cli_refuse_held(a->command->name, from);
  if (rc != 0) return rc;
  if (cli_library_start(a) != 0) return CLI_EXIT_FAILED;
  if (!objdb_copy_file(from, to)) {
    char what[WHAT_BYTES];
    std::snprintf(what, sizeof what, "cannot copy '%.400s' to '%.400s'", from, to);
    rc = cli_report_last(a->command->name, what);
  }
  cli_library_end();
  if (rc == 0 && cli_objfile_missing(to) != 0)
    rc = cli_report(a->command->name, "the copy '%.500s' is incomplete", to);
  if (rc == 0) cli_say("copied %s to %s\n", from, to);
  return rc;
}

int run_rm(const cli_args* a) {
  const char* objfile = cli_objfile_argument(a->arguments[0]);
  if (!cli_objfile_any_exists(objfile)) return cli_require_objfile(a->command->name, objfile);
  int held = cli_refuse_held(a->command->name, objfile);
  if (held != 0) return held;
  if (cli_library_start(a) != 0) return CLI_EXIT_FAILED;
  int refused = objdb_delete_file(objfile) != 0 && objdb_result() != OBJDB_OK;
  int rc = 0;
  if (refused) {
    char what[WHAT_BYTES];
    std::snprintf(what, sizeof what, "cannot remove '%.500s'", objfile);
    rc = cli_report_last(a->command->name, what);
  }
  cli_library_end();
  for (int part = 1; part <= OBJDB_FILE_COUNT && rc == 0; ++part) {
    char path[CLI_PATH_BYTES];
    objdb_file_name(path, sizeof path, objfile, OBJDB_FILE_PART, part);
    if (regular_file(path))
      rc = cli_report(a->command->name, "cannot remove '%.500s': %s", path,
                      ::access(path, F_OK) == 0 && cli_objfile_held(objfile)
                          ? "another process holds it (busy)"
                          : "permission denied or in use");
  }
  if (rc == 0) cli_say("removed %s\n", objfile);
  return rc;
}

// ---- restore -----------------------------------------------------------------------------
// Puts the backup .bk1-.bk5 back in place of the five files: copied under a work name first,
// then put in place as a whole (cli_put_in_place), so that a failed copy or rename leaves the
// object file as it was.
int run_restore(const cli_args* a) {
  const char* objfile = a->arguments[0];
  const char* command = a->command->name;
  for (int part = 1; part <= OBJDB_FILE_COUNT; ++part) {
    char path[CLI_PATH_BYTES];
    objdb_file_name(path, sizeof path, objfile, OBJDB_FILE_BACKUP, part);
    if (!regular_file(path)) return cli_report(command, "no backup '%.500s'", path);
  }
  int rc = cli_refuse_held(command, objfile);
  if (rc != 0) return rc;
  char work[CLI_PATH_BYTES];
  if (cli_work_objfile(objfile, work, sizeof work) != 0)
    return cli_report_code(command, "the object file's name is too long", OBJDB_TOO_LONG, 0);
  cli_remove_work(work);
  for (int part = 1; part <= OBJDB_FILE_COUNT && rc == 0; ++part) {
    char from[CLI_PATH_BYTES];
    char to[CLI_PATH_BYTES + 16];
    objdb_file_name(from, sizeof from, objfile, OBJDB_FILE_BACKUP, part);
    objdb_file_name(to, sizeof to, work, OBJDB_FILE_PART, part);
    if (compiler_copy_file(from, to) != UTIL32_COPY_DONE)
      rc = cli_report(command, "cannot copy '%.500s': %s", from, std::strerror(errno));
  }
  if (rc == 0) {
    const int placed = cli_put_in_place(work, objfile);
    if (placed != 0) rc = cli_report_not_in_place(command, "the backup", objfile, placed);
  }
  if (rc != 0) {
    cli_remove_work(work);
    return rc;
  }
  cli_say("restored %s from %s.bk1-.bk5\n", objfile, objfile);
  return 0;
}

// ---- reorg -------------------------------------------------------------------------------
int run_reorg(const cli_args* a) {
  const char* objfile = cli_objfile_argument(a->arguments[0]);
  int rc = cli_require_objfile(a->command->name, objfile);
  if (rc != 0) return rc;
  if (cli_library_start(a) != 0) return CLI_EXIT_FAILED;
  cli_progress bar;
  cli_progress_follow(&bar, "reorg", 0);
  int ok = objdb_reorganise_file(objfile);
  cli_progress_unfollow(&bar, ok);
  if (!ok) rc = cli_report_last(a->command->name, "cannot reorganise the object file");
  cli_library_end();
  if (rc == 0) cli_say("reorganised %s (backup in %s.bk1-.bk5)\n", objfile, objfile);
  return rc;
}

}  // namespace

const cli_command cli_command_backup = {
    .name = "backup",
    .usage = "OBJFILE",
    .summary = "Copy the five files to OBJFILE.bk1-.bk5.",
    .details = "",
    .options = no_options,
    .option_count = 0,
    .min_arguments = 1,
    .max_arguments = 1,
    .run = run_backup,
    .writes = 0,
};

const cli_command cli_command_copy = {
    .name = "copy",
    .usage = "[--force] [--object OBJECT [--as NEW]] FROM TO",
    .summary = "Copy an object file over another, or one object into another.",
    .details =
        "An object file TO that exists is replaced only with --force. With --object\n"
        "the object (found in FROM) is made in the existing object file TO, unless it\n"
        "is there already, and receives every value it has in FROM; its type list is\n"
        "not copied.",
    .options = copy_options,
    .option_count = 3,
    .min_arguments = 2,
    .max_arguments = 2,
    .run = run_copy,
    .writes = 1,
};

const cli_command cli_command_rm = {
    .name = "rm",
    .usage = "OBJFILE",
    .summary = "Delete the five files of an object file.",
    .details = "",
    .options = no_options,
    .option_count = 0,
    .min_arguments = 1,
    .max_arguments = 1,
    .run = run_rm,
    .writes = 1,
};

const cli_command cli_command_reorg = {
    .name = "reorg",
    .usage = "OBJFILE",
    .summary = "Back up, then reorganise: drop dead records, build the indexes anew.",
    .details = "The backup goes to OBJFILE.bk1-.bk5 first.",
    .options = no_options,
    .option_count = 0,
    .min_arguments = 1,
    .max_arguments = 1,
    .run = run_reorg,
    .writes = 1,
};

const cli_command cli_command_restore = {
    .name = "restore",
    .usage = "OBJFILE",
    .summary = "Put the backup OBJFILE.bk1-.bk5 back in place of the five files.",
    .details =
        "The backup is the one that backup (or the backup step of reorg) made last. It\n"
        "is copied under a work name, the old files are kept under OBJFILE.old-PID, and\n"
        "the copies are renamed over the five files; when a step fails the old files\n"
        "are put back, so a failed restore leaves the object file as it was. Refused\n"
        "while another process holds the object file.",
    .options = no_options,
    .option_count = 0,
    .min_arguments = 1,
    .max_arguments = 1,
    .run = run_restore,
    .writes = 1,
};
