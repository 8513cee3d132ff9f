// objdb: the command-line tool over the library's exports. It reads the global options, finds
// the subcommand, parses its command line and runs it; every subcommand starts the library,
// does its work on the object files it names and ends the library again. Results go to standard
// output, errors to standard error; the exit status is 0 on success, 1 when the work failed,
// 2 for a wrong command line and 3 when check finds a damaged object file.
#include <cstdio>
#include <cstring>

#include "cli_args.h"
#include "cli_commands.h"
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
               "usage: objdb [--locking] SUBCOMMAND [OPTIONS] ARGUMENTS...\n"
               "       objdb --help | --version | help SUBCOMMAND\n\n"
               "objdb keeps named objects in object files. An object file is named by its base\n"
               "path OBJFILE and consists of the five files OBJFILE.d01 to OBJFILE.d05.\n\n"
               "subcommands:\n");
  for (const cli_command* c : commands) std::fprintf(out, "  %-8s %s\n", c->name, c->summary);
  std::fprintf(out,
               "\noptions:\n"
               "  --locking      start the library with region locking, for object files\n"
               "                 shared with other processes\n"
               "  -h, --help     show this help (after a subcommand: the subcommand's help)\n"
               "  -V, --version  show the version\n\n"
               "Results go to standard output, errors to standard error; an error names the\n"
               "library's result code and its meaning. Import, export, reorg and check draw a\n"
               "progress bar on standard error when it is a terminal.\n\n"
               "exit status: 0 success, 1 the work failed, 2 wrong command line,\n"
               "             3 check found disagreements\n");
}

int unknown_command(const char* name) {
  std::fprintf(stderr, "objdb: unknown subcommand '%s' (see 'objdb --help')\n", name);
  return CLI_EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
  int locking = 0;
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
  return command->run(&args);
}
