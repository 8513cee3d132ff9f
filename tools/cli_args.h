// Command line of the objdb tool: the description of a subcommand (its usage, options and
// number of arguments) and the parser that checks a command line against it, which hands the
// words to CLI11. Options may stand anywhere after the subcommand name, as "--name",
// "--name=value", "--name value", "-x value" or "-xy"; "--" ends them, and a lone "-" or a
// negative number ("-0.5") is an argument. Every subcommand takes --help. The parsed values and
// arguments stay valid until the next parse; a command line with more of them than the tables
// below hold is refused.
#pragma once

#include <cstdarg>

constexpr int CLI_MAX_OPTIONS = 12;     // options of one subcommand, --help included
constexpr int CLI_MAX_ARGUMENTS = 256;  // positional arguments of one command line
constexpr int CLI_MAX_VALUES = 64;      // values of repeatable options, all together

// Exit statuses of the tool.
constexpr int CLI_EXIT_OK = 0;       // the work was done
constexpr int CLI_EXIT_FAILED = 1;   // the library or a file refused the work (message says why)
constexpr int CLI_EXIT_USAGE = 2;    // the command line is wrong
constexpr int CLI_EXIT_DAMAGED = 3;  // check: the object file's indexes and data disagree

struct cli_option {
  const char* name;  // long name without the dashes
  char short_name;   // 0 when there is none
  int takes_value;   // 1: the option is followed by a value
  int repeatable;    // 1: may be given more than once (values are collected)
  const char* value_name;
  const char* help;
};

struct cli_args;

struct cli_command {
  const char* name;
  const char* usage;    // arguments after the name, e.g. "OBJFILE OBJECT"
  const char* summary;  // one line for the tool's help
  const char* details;  // further lines of the subcommand's help (may be empty)
  const cli_option* options;
  int option_count;
  int min_arguments;
  int max_arguments;  // -1: no upper bound
  int (*run)(const cli_args* args);
  int writes;  // 1: changes its object file (the global --wait waits for every other user)
};

struct cli_args {
  const cli_command* command;
  int locking;  // global --locking: start the library with region locking
  const char* arguments[CLI_MAX_ARGUMENTS];
  int argument_count;
  int given[CLI_MAX_OPTIONS];          // times each option was given
  const char* value[CLI_MAX_OPTIONS];  // its last value
  const char* values[CLI_MAX_VALUES];  // every value of repeatable options, in order
  int value_owner[CLI_MAX_VALUES];     // index of the option of each value
  int value_count;
  int help;  // --help was given
};

// Parses argv[first..argc-1] for command into args. 0 on success; otherwise prints the fault and
// a hint to standard error and returns CLI_EXIT_USAGE.
int cli_parse(const cli_command* command, int argc, char** argv, int first, cli_args* args);

// 1 when the option named name was given.
int cli_flag(const cli_args* args, const char* name);
// The last value of the option named name, or nullptr.
const char* cli_value(const cli_args* args, const char* name);
// The values of the repeatable option named name, in order, into out (at most capacity); gives
// their number.
int cli_values(const cli_args* args, const char* name, const char** out, int capacity);

// Prints the help of one subcommand to out (a FILE*).
void cli_print_command_help(const cli_command* command, void* out);
// Prints "objdb COMMAND: " and the message that format and list make to standard error, without
// a newline.
void cli_print_message(const char* command, const char* format, va_list list)
    __attribute__((format(printf, 2, 0)));
// Prints "objdb NAME: " and a usage fault with a hint to standard error; gives CLI_EXIT_USAGE.
int cli_usage_error(const cli_command* command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
