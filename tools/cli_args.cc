// Parsing a subcommand's command line against its description with CLI11, and its help text.
#include "cli_args.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The help option every subcommand takes; it is index option_count in the parsed tables.
const cli_option help_option = {"help", 'h', 0, 0, nullptr, "show this help and exit"};

// Index of the option whose long name is name (length name_length), or -1.
int find_long(const cli_command* c, const char* name, size_t name_length) {
  // Both lengths must agree as well as the characters, so "js" does not match an option named
  // "json".
  for (int i = 0; i < c->option_count; ++i) {
    if (std::strlen(c->options[i].name) == name_length &&
        std::strncmp(c->options[i].name, name, name_length) == 0)
      return i;
  }
  // The help option is not in the command's own table, so it gets the index just past it, which
  // option_at turns back into help_option.
  if (name_length == 4 && std::strncmp(name, "help", 4) == 0) return c->option_count;
  return -1;
}

// index must lie in 0..option_count; a -1 from find_long has to be filtered out before the call.
const cli_option* option_at(const cli_command* c, int index) {
  return index == c->option_count ? &help_option : &c->options[index];
}

// Searches the command's own table only, so "help" gives -1 here unless the table lists it; the
// parser reports help through args->help.
int option_index(const cli_args* args, const char* name) {
  const cli_command* c = args->command;
  for (int i = 0; i < c->option_count; ++i) {
    if (std::strcmp(c->options[i].name, name) == 0) return i;
  }
  return -1;
}

}  // namespace

// Uses up list; the caller still owns it and calls va_end.
void cli_print_message(const char* command, const char* format, va_list list) {
  std::fprintf(stderr, "objdb %s: ", command);
  std::vfprintf(stderr, format, list);
}

// Gives the exit status back so that a caller can report and leave in one return statement.
int cli_usage_error(const cli_command* command, const char* format, ...) {
  va_list list;
  va_start(list, format);
  cli_print_message(command->name, format, list);
  va_end(list);
  std::fprintf(stderr, "\nusage: objdb %s %s\n(see 'objdb %s --help')\n", command->name,
               command->usage, command->name);
  return CLI_EXIT_USAGE;
}

namespace {

// The words of the last command line parsed: the arguments point into them.
std::vector<std::string> parsed_words;

// The long name a CLI11 fault text starts with ("--parent: 1 required TEXT missing").
std::string fault_option(const std::string& what) {
  size_t colon = what.find(':');
  return colon == std::string::npos ? what : what.substr(0, colon);
}

// What follows the colon of a CLI11 fault text ("... not expected: --bogus"), trimmed.
std::string fault_word(const std::string& what) {
  // The last ": " is taken, and 2 skips the colon and the space: "not expected: --bogus" gives
  // "--bogus".
  size_t colon = what.rfind(": ");
  return colon == std::string::npos ? what : what.substr(colon + 2);
}

}  // namespace

// Clears all of args first, locking included, so a caller that wants locking set must do it after
// this call.
int cli_parse(const cli_command* c, int argc, char** argv, int first, cli_args* args) {
  std::memset(args, 0, sizeof *args);
  args->command = c;
  CLI::App app{c->summary, std::string("objdb ") + c->name};
  app.set_help_flag();  // --help is the tool's own, with the tool's help text
  // Sized once and not resized afterwards, because CLI11 keeps a reference to each element and
  // fills it during the parse.
  std::vector<std::vector<std::string>> values(static_cast<size_t>(c->option_count));
  std::vector<CLI::Option*> options(static_cast<size_t>(c->option_count) + 1, nullptr);
  for (int i = 0; i <= c->option_count; ++i) {
    const cli_option* option = option_at(c, i);
    std::string names = "--" + std::string(option->name);
    if (option->short_name != 0) names = std::string("-") + option->short_name + "," + names;
    // Binding a vector lets CLI11 accept repeats, which are judged by the repeatable field below.
    // Without allow_extra_args(false) one option would also swallow the plain arguments after its
    // value.
    if (option->takes_value) {
      options[i] = app.add_option(names, values[i])->allow_extra_args(false);
    } else {
      options[i] = app.add_flag(names);
    }
  }
  std::vector<std::string> positionals;
  app.add_option("arguments", positionals);

  std::vector<std::string> words;
  bool options_end = false;
  for (int i = first; i < argc; ++i) {
    const std::string word = argv[i];
    // Stays true from the first "--" on, so a later "--a=b" is left alone as an argument.
    options_end = options_end || word == "--";
    // A flag takes no value: "--force=yes" is refused rather than read as the flag.
    size_t equals = word.find('=');
    if (!options_end && word.rfind("--", 0) == 0 && equals != std::string::npos) {
      // For "--force=yes" equals is 7, so 5 characters from position 2 give "force". An unknown
      // name passes through and is left for CLI11 to refuse.
      const std::string name = word.substr(2, equals - 2);
      int index = find_long(c, name.c_str(), name.size());
      if (index >= 0 && !option_at(c, index)->takes_value)
        return cli_usage_error(c, "option --%s takes no value", name.c_str());
    }
    words.push_back(word);
  }
  std::reverse(words.begin(), words.end());  // CLI11 takes the words last first
  try {
    // The specific faults are caught before ParseError, their base class, which would otherwise
    // take them all.
    app.parse(words);
  } catch (const CLI::ExtrasError& e) {
    const std::string word = fault_word(e.what());
    if (!word.empty() && word[0] == '-')
      return cli_usage_error(c, "unknown option '%s'", word.c_str());
    return cli_usage_error(c, "too many arguments");
  } catch (const CLI::ArgumentMismatch& e) {
    return cli_usage_error(c, "option %s needs a value", fault_option(e.what()).c_str());
  } catch (const CLI::ParseError& e) {
    return cli_usage_error(c, "%s", e.what());
  }
  // Only noted here: repeated options and full tables are still refused when help is asked for.
  if (options[c->option_count]->count() > 0) args->help = 1;
  parsed_words.clear();
  for (int i = 0; i < c->option_count; ++i) {
    const cli_option* option = option_at(c, i);
    int count = static_cast<int>(options[i]->count());
    if (count > 1 && !option->repeatable)
      return cli_usage_error(c, "option --%s given twice", option->name);
    args->given[i] = count;
  }
  // Values and arguments point into parsed_words, which keeps them until the next parse.
  size_t needed = positionals.size();
  for (const std::vector<std::string>& v : values) needed += v.size();
  // Reserving the full number keeps push_back from reallocating. A reallocation would move the
  // strings, and pointers already taken with c_str() could dangle.
  parsed_words.reserve(needed);
  // Values are stored by option index, not in command line order; within one option their order is
  // kept.
  for (int i = 0; i < c->option_count; ++i) {
    for (const std::string& value : values[i]) {
      if (args->value_count >= CLI_MAX_VALUES)
        return cli_usage_error(c, "too many values for option --%s", option_at(c, i)->name);
      parsed_words.push_back(value);
      // Overwritten by each further value, so after "a" and "b" it points at "b" while values
      // holds both.
      args->value[i] = parsed_words.back().c_str();
      args->values[args->value_count] = args->value[i];
      args->value_owner[args->value_count] = i;
      args->value_count += 1;
    }
  }
  for (const std::string& positional : positionals) {
    if (args->argument_count >= CLI_MAX_ARGUMENTS)
      return cli_usage_error(c, "too many arguments (at most %d)", CLI_MAX_ARGUMENTS);
    parsed_words.push_back(positional);
    args->arguments[args->argument_count++] = parsed_words.back().c_str();
  }
  // Leaves before the argument counts are checked, so --help works without the required arguments.
  if (args->help) return 0;
  if (args->argument_count < c->min_arguments) return cli_usage_error(c, "too few arguments");
  if (c->max_arguments >= 0 && args->argument_count > c->max_arguments)
    return cli_usage_error(c, "too many arguments");
  return 0;
}

int cli_flag(const cli_args* args, const char* name) {
  int index = option_index(args, name);
  return index >= 0 && args->given[index] > 0 ? 1 : 0;
}

const char* cli_value(const cli_args* args, const char* name) {
  int index = option_index(args, name);
  // Also nullptr for a known option that was not given, since the parse cleared the table.
  return index >= 0 ? args->value[index] : nullptr;
}

int cli_values(const cli_args* args, const char* name, const char** out, int capacity) {
  int index = option_index(args, name);
  int count = 0;
  // An unknown name has index -1, which owns no value, so the result is 0. The scan stops once
  // capacity is reached, so the result counts the values written, not those given.
  for (int i = 0; i < args->value_count && count < capacity; ++i) {
    if (args->value_owner[i] == index) out[count++] = args->values[i];
  }
  return count;
}

void cli_print_command_help(const cli_command* c, void* stream) {
  FILE* out = static_cast<FILE*>(stream);
  std::fprintf(out, "usage: objdb %s %s\n\n%s\n", c->name, c->usage, c->summary);
  if (c->details != nullptr && c->details[0] != '\0') std::fprintf(out, "\n%s\n", c->details);
  std::fprintf(out, "\noptions:\n");
  // Runs up to and including option_count, which puts the help option last.
  for (int i = 0; i <= c->option_count; ++i) {
    const cli_option* option = option_at(c, i);
    char head[64];
    if (option->short_name != 0) {
      std::snprintf(head, sizeof head, "-%c, --%s%s%s", option->short_name, option->name,
                    option->takes_value ? " " : "", option->takes_value ? option->value_name : "");
    } else {
      // Four spaces stand in for "-x, ", so the long names line up.
      std::snprintf(head, sizeof head, "    --%s%s%s", option->name, option->takes_value ? " " : "",
                    option->takes_value ? option->value_name : "");
    }
    // A head such as "-j, --json" is padded to 24 characters; a longer one pushes its help text to
    // the right.
    std::fprintf(out, "  %-24s %s\n", head, option->help);
  }
}
