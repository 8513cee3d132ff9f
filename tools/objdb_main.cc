// objdb: the command-line tool over the library's exports. It reads the global options, finds
// the subcommand, parses its command line and runs it; every subcommand starts the library,
// does its work on the object files it names and ends the library again. Results go to standard
// output, errors to standard error; the exit status is 0 on success, 1 when the work failed,
// 2 for a wrong command line and 3 when check finds a damaged object file.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli_args.h"
#include "cli_codes.h"
#include "cli_commands.h"
#include "cli_session.h"
#include "objdb/objdb.h"

namespace {

const cli_command* const commands[] = {
    &cli_command_create, &cli_command_import, &cli_command_export, &cli_command_show,
    &cli_command_new,    &cli_command_set,    &cli_command_get,    &cli_command_del,
    &cli_command_ls,     &cli_command_find,   &cli_command_types,  &cli_command_check,
    &cli_command_reorg,  &cli_command_backup, &cli_command_restore, &cli_command_copy,
    &cli_command_rm,     &cli_command_graph,
};

const cli_command* find_command(const char* name) {
  for (const cli_command* c : commands) {
    if (std::strcmp(c->name, name) == 0) return c;
  }
  return nullptr;
}

void print_tool_help(FILE* out) {
  std::fprintf(out,
               "usage: objdb [--locking] [-q] [--wait SECONDS] SUBCOMMAND [OPTIONS] ARGUMENTS...\n"
               "       objdb --help | --version | help SUBCOMMAND\n\n"
               "objdb keeps named objects in object files. An object file is named by its base\n"
               "path OBJFILE and consists of the five files OBJFILE.d01 to OBJFILE.d05.\n\n"
               "subcommands:\n");
  for (const cli_command* c : commands) std::fprintf(out, "  %-8s %s\n", c->name, c->summary);
  std::fprintf(out,
               "\noptions:\n"
               "  --locking      start the library with region locking, for object files\n"
               "                 shared with other processes\n"
               "  -q, --quiet    leave out the confirmations of done work\n"
               "  --wait SECONDS while another process holds the object file, retry for up\n"
               "                 to SECONDS instead of failing at once\n"
               "  -h, --help     show this help (after a subcommand: the subcommand's help)\n"
               "  -V, --version  show the version\n\n"
               "Results go to standard output, errors to standard error; an error names the\n"
               "library's result code and its meaning. Import, export, reorg and check draw a\n"
               "progress bar on standard error when it is a terminal.\n\n"
               "exit status: 0 success, 1 the work failed, 2 wrong command line,\n"
               "             3 check found disagreements\n");
}

// Reads a number of seconds (not negative) from text.
bool read_seconds(const char* text, double* seconds) {
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= 0.0) || value > 86400.0 * 365) return false;
  *seconds = value;
  return true;
}

// Waits up to seconds while another process holds an object file the subcommand names (for a
// subcommand that only reads: while one writes it).
void wait_while_held(const cli_command* command, const cli_args* args, double seconds) {
  constexpr long STEP_MS = 50;
  const int objfiles = command == &cli_command_copy ? 2 : 1;
  for (double waited = 0.0; waited < seconds; waited += STEP_MS / 1000.0) {
    bool held = false;
    for (int k = 0; k < objfiles && k < args->argument_count; ++k) {
      if (command->writes ? cli_objfile_held(args->arguments[k])
                          : cli_objfile_written(args->arguments[k]))
        held = true;
    }
    if (!held) return;
    ::usleep(STEP_MS * 1000);
  }
}

int unknown_command(const char* name) {
  std::fprintf(stderr, "objdb: unknown subcommand '%s' (see 'objdb --help')\n", name);
  return CLI_EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
  // The global options, up to the subcommand's name; the rest is the subcommand's.
  CLI::App app{"objdb", "objdb"};
  app.set_help_flag();
  app.prefix_command();
  bool help = false, version = false, locking_flag = false, quiet = false;
  std::string wait_text;
  app.add_flag("-h,--help", help);
  app.add_flag("-V,--version", version);
  app.add_flag("--locking", locking_flag);
  app.add_flag("-q,--quiet", quiet);
  app.add_option("--wait", wait_text)->allow_extra_args(false);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch&) {
    std::fprintf(stderr, "objdb: --wait needs a number of seconds (see 'objdb --help')\n");
    return CLI_EXIT_USAGE;
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    size_t colon = what.rfind(": ");
    std::fprintf(stderr, "objdb: unknown option '%s' (see 'objdb --help')\n",
                 colon == std::string::npos ? what.c_str() : what.c_str() + colon + 2);
    return CLI_EXIT_USAGE;
  }
  if (help) {
    print_tool_help(stdout);
    return CLI_EXIT_OK;
  }
  if (version) {
    std::printf("objdb %s\n", objdb_version());
    return CLI_EXIT_OK;
  }
  int locking = locking_flag ? 1 : 0;
  cli_quiet = quiet ? 1 : 0;
  double wait_seconds = 0.0;
  if (!wait_text.empty() && !read_seconds(wait_text.c_str(), &wait_seconds)) {
    std::fprintf(stderr, "objdb: --wait needs a number of seconds (see 'objdb --help')\n");
    return CLI_EXIT_USAGE;
  }
  // The subcommand's words, as an argv of their own (argv[0] stands for the tool).
  std::vector<std::string> rest = app.remaining();
  if (!rest.empty() && rest[0] == "--") rest.erase(rest.begin());
  if (!rest.empty() && rest[0][0] == '-') {
    std::fprintf(stderr, "objdb: unknown option '%s' (see 'objdb --help')\n", rest[0].c_str());
    return CLI_EXIT_USAGE;
  }
  std::vector<char*> words = {argv[0]};
  for (std::string& word : rest) words.push_back(word.data());
  words.push_back(nullptr);
  argc = static_cast<int>(words.size()) - 1;
  argv = words.data();
  int i = 1;
  if (i >= argc) {
    print_tool_help(stderr);
    return CLI_EXIT_USAGE;
  }
  const char* name = argv[i];
  if (std::strcmp(name, "version") == 0) {
    std::printf("objdb %s\n", objdb_version());
    return CLI_EXIT_OK;
  }
  if (std::strcmp(name, "help") == 0) {
    if (i + 1 >= argc) {
      print_tool_help(stdout);
      return CLI_EXIT_OK;
    }
    const cli_command* c = find_command(argv[i + 1]);
    if (c == nullptr) return unknown_command(argv[i + 1]);
    cli_print_command_help(c, stdout);
    return CLI_EXIT_OK;
  }
  const cli_command* command = find_command(name);
  if (command == nullptr) return unknown_command(name);
  static cli_args args;
  int rc = cli_parse(command, argc, argv, i + 1, &args);
  if (rc != 0) return rc;
  args.locking = locking;
  if (args.help) {
    cli_print_command_help(command, stdout);
    return CLI_EXIT_OK;
  }
  // Every subcommand names an object file first; copy names a second one.
  args.arguments[0] = cli_objfile_argument(args.arguments[0]);
  if (command == &cli_command_copy) args.arguments[1] = cli_objfile_argument(args.arguments[1]);
  if (wait_seconds > 0.0) wait_while_held(command, &args, wait_seconds);
  cli_cause_objfile = args.arguments[command == &cli_command_copy ? 1 : 0];
  return command->run(&args);
}
