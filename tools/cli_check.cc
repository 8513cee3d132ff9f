// The check subcommand: the library's integrity walk (objdb_check_file) over both index files
// against their data files, with every disagreement printed (the first SHOWN_PROBLEMS, then a
// count) and a progress bar; besides, the type lists are read and every type name that is no
// object of the object file is named. An object file left by a writer that ended without
// closing it is repaired first; one that another process writes is refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli_codes.h"
#include "cli_commands.h"
#include "cli_contents.h"
#include "cli_json.h"
#include "cli_progress.h"
#include "cli_session.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"
#include "objdb/objdb_check.h"
#include "objdb/objdb_codes.h"

namespace {

constexpr int SHOWN_PROBLEMS = 50;  // disagreements printed; the rest are counted

struct check_state {
  const char* objfile;
  bool json;
  cli_progress bar;
  int64_t problems;
  std::vector<std::string> lines;  // what was found, for the JSON document
};

void on_problem(void* context, const char* problem) {
  check_state* s = static_cast<check_state*>(context);
  s->problems += 1;
  if (s->json) {
    s->lines.push_back(problem);
    return;
  }
  if (s->problems > SHOWN_PROBLEMS) return;
  if (s->bar.active) std::fprintf(stderr, "\r\033[K");
  std::printf("%s: %s\n", s->objfile, problem);
  std::fflush(stdout);
}

void on_progress(void* context, int64_t done, int64_t total) {
  check_state* s = static_cast<check_state*>(context);
  cli_progress_show(&s->bar, done, total > 0 ? total : 1);
}

// Whether a type name is an object of the object file, asked once per name: the answers are
// kept for the last KNOWN_TYPES_MAX names asked (most object files name few types), and forgotten
// all at once when that many are kept, so memory stays bounded whatever the type lists hold.
constexpr size_t KNOWN_TYPES_MAX = 4096;

struct known_types {
  std::unordered_map<std::string, bool> answers;
  bool exists(const char* objfile, const std::string& type) {
    auto found = answers.find(type);
    if (found != answers.end()) return found->second;
    if (answers.size() >= KNOWN_TYPES_MAX) answers.clear();
    bool is = objdb_object_exists(objfile, type.c_str()) != 0;
    answers.emplace(type, is);
    return is;
  }
};

// Calls each with the line of every type of a type list that is no object of objfile
// (read-only open), object by object: only each object's type text is read.
void dangling_types(const char* objfile, const std::function<void(const std::string&)>& each) {
  char* names = nullptr;
  if (!objdb_open_file_read_only(objfile) || cli_read_object_name_list(objfile, &names) != OBJDB_OK)
    return;
  known_types known;
  std::string name, types;
  for (const char* at = names; cli_next_element(&at, &name);) {
    if (cli_read_object_types(objfile, name.c_str(), &types) != OBJDB_OK) continue;
    // A type list is short; cli_split_list keeps its empty elements (a trailing one too), each
    // of which names no object.
    for (const std::string& type : cli_split_list(types)) {
      if (!known.exists(objfile, type))
        each("object '" + name + "': its type list names '" + type +
             "', which is no object of the object file");
    }
  }
  std::free(names);
}

// Prints document, whose last member is the empty "dangling_types" array, as cli_json_print
// lays it out, with the array's elements written as the dangling-type pass finds them: the
// document never holds them all.
void print_with_dangling_types(const nlohmann::ordered_json& document, const char* objfile) {
  std::string text = document.dump(2);
  const std::string empty_end = "[]\n}";
  const size_t open = text.size() - empty_end.size();
  std::fwrite(text.data(), 1, open + 1, stdout);  // up to the array's '['
  bool any = false;
  dangling_types(objfile, [&any](const std::string& line) {
    // One element laid out alone ("[\n  X\n]"), then indented one level further.
    std::string alone = nlohmann::ordered_json::array({cli_json_text(line)}).dump(2);
    std::string element = "  ";
    for (char c : alone.substr(2, alone.size() - 4)) {
      element += c;
      if (c == '\n') element += "  ";
    }
    std::fputs(any ? ",\n" : "\n", stdout);
    std::fputs(element.c_str(), stdout);
    any = true;
  });
  std::fputs(any ? "\n  ]\n}\n" : "]\n}\n", stdout);
}

int run_check(const cli_args* a) {
  static check_state s;
  s.objfile = a->arguments[0];
  s.json = cli_flag(a, "json") != 0;
  s.problems = 0;
  s.lines.clear();
  const char* command = a->command->name;
  int rc = cli_require_objfile(command, s.objfile);
  if (rc != 0) return rc;
  if (cli_library_start(a) != 0) return CLI_EXIT_FAILED;
  objdb_check_summary summary;
  cli_progress_begin(&s.bar, "check", 0);
  int code = objdb_check_file(s.objfile, on_problem, on_progress, &s, &summary);
  cli_progress_end(&s.bar, code == OBJDB_OK);
  if (code != OBJDB_OK) {
    char what[600];
    std::snprintf(what, sizeof what, "cannot check '%.500s'", s.objfile);
    rc = cli_report_code(command, what, code, objdb_engine_result());
    cli_library_end();
    return rc;
  }
  if (s.json) {
    nlohmann::ordered_json document = {{"objfile", cli_json_text(s.objfile)},
                                        {"ok", s.problems == 0},
                                        {"repaired", summary.repaired != 0},
                                        {"objects", summary.objects},
                                        {"attributes", summary.attributes},
                                        {"deleted_records", summary.deleted_records},
                                        {"problems", cli_json_texts(s.lines)},
                                        {"dangling_types", nlohmann::ordered_json::array()}};
    print_with_dangling_types(document, s.objfile);
    cli_library_end();
    return s.problems > 0 ? CLI_EXIT_DAMAGED : CLI_EXIT_OK;
  }
  if (summary.repaired) std::printf("%s: repaired (a writer had ended without closing it)\n",
                                    s.objfile);
  if (s.problems > SHOWN_PROBLEMS)
    std::printf("%s: ... and %lld more\n", s.objfile,
                static_cast<long long>(s.problems - SHOWN_PROBLEMS));
  // The dangling types are printed as they are found.
  dangling_types(s.objfile, [](const std::string& line) {
    std::printf("%s: %s\n", s.objfile, line.c_str());
  });
  cli_library_end();
  if (s.problems > 0) {
    std::fprintf(stderr, "objdb check: %s: %lld disagreement%s found\n", s.objfile,
                 static_cast<long long>(s.problems), s.problems == 1 ? "" : "s");
    return CLI_EXIT_DAMAGED;
  }
  std::printf(
      "%s: ok: %lld objects, %lld attributes (%lld deleted records); "
      ".d03 and .d04 agree with .d01 and .d02\n",
      s.objfile, static_cast<long long>(summary.objects),
      static_cast<long long>(summary.attributes), static_cast<long long>(summary.deleted_records));
  return CLI_EXIT_OK;
}

const cli_option check_options[] = {{"json", 'j', 0, 0, nullptr, "print one JSON document"}};

}  // namespace

const cli_command cli_command_check = {
    .name = "check",
    .usage = "[--json] OBJFILE",
    .summary = "Check both indexes against their data files; report disagreements.",
    .details =
        "Checks that every live record is reachable through its key, that every key\n"
        "entry points at a record with the entry's key value, and that the counts\n"
        "agree (data file headers, records, key entries); also that object ids and\n"
        "names are unique, that every attribute belongs to a live object and that no\n"
        "free id is in use. Exits 3 when it finds a disagreement. Type names that are\n"
        "no object of the object file are named too (they do not change the exit\n"
        "status). An object file whose writer ended without closing it is repaired\n"
        "first; one that another process writes is refused.",
    .options = check_options,
    .option_count = 1,
    .min_arguments = 1,
    .max_arguments = 1,
    .run = run_check,
    .writes = 0,
};
