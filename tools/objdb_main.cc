// objdb: the command-line tool over the library's exports. It reads the global options, finds
// the subcommand, parses its command line and runs it; every subcommand starts the library,
// does its work on the object files it names and ends the library again. Results go to standard
// output, errors to standard error; the exit status is 0 on success, 1 when the work failed,
// 2 for a wrong command line and 3 when check finds a damaged object file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    &cli_command_reorg,  &cli_command_backup, &cli_command_copy,   &cli_command_rm,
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
  int locking = 0;
  double wait_seconds = 0.0;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const char* option = argv[i];
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
      print_tool_help(stdout);
      return CLI_EXIT_OK;
    }
    if (std::strcmp(option, "--version") == 0 || std::strcmp(option, "-V") == 0) {
      std::printf("objdb %s\n", objdb_version());
      return CLI_EXIT_OK;
    }
    if (std::strcmp(option, "--locking") == 0) {
      locking = 1;
      continue;
    }
    if (std::strcmp(option, "--quiet") == 0 || std::strcmp(option, "-q") == 0) {
      cli_quiet = 1;
      continue;
    }
    if (std::strcmp(option, "--wait") == 0 || std::strncmp(option, "--wait=", 7) == 0) {
      const char* value = option[6] == '=' ? option + 7 : (i + 1 < argc ? argv[++i] : nullptr);
      if (value == nullptr || !read_seconds(value, &wait_seconds)) {
        std::fprintf(stderr, "objdb: --wait needs a number of seconds (see 'objdb --help')\n");
        return CLI_EXIT_USAGE;
      }
      continue;
    }
    std::fprintf(stderr, "objdb: unknown option '%s' (see 'objdb --help')\n", option);
    return CLI_EXIT_USAGE;
  }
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
  return command->run(&args);
}
