// Parsing a subcommand's command line against its description, and its help text.
#include "cli_args.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The help option every subcommand takes; it is index option_count in the parsed tables.
const cli_option help_option = {"help", 'h', 0, 0, nullptr, "show this help and exit"};

// Index of the option whose long name is name (length name_length), or -1.
int find_long(const cli_command* c, const char* name, size_t name_length) {
  for (int i = 0; i < c->option_count; ++i) {
    if (std::strlen(c->options[i].name) == name_length &&
        std::strncmp(c->options[i].name, name, name_length) == 0)
      return i;
  }
  if (name_length == 4 && std::strncmp(name, "help", 4) == 0) return c->option_count;
  return -1;
}

int find_short(const cli_command* c, char letter) {
  for (int i = 0; i < c->option_count; ++i) {
    if (c->options[i].short_name != 0 && c->options[i].short_name == letter) return i;
  }
  if (letter == 'h') return c->option_count;
  return -1;
}

const cli_option* option_at(const cli_command* c, int index) {
  return index == c->option_count ? &help_option : &c->options[index];
}

// Records option index with its value (nullptr for a flag). 0, or CLI_EXIT_USAGE.
int take_option(const cli_command* c, cli_args* args, int index, const char* value) {
  const cli_option* option = option_at(c, index);
  if (index == c->option_count) {
    args->help = 1;
    return 0;
  }
  if (args->given[index] > 0 && !option->repeatable)
    return cli_usage_error(c, "option --%s given twice", option->name);
  args->given[index] += 1;
  args->value[index] = value;
  if (option->takes_value && option->repeatable) {
    if (args->value_count >= CLI_MAX_VALUES)
      return cli_usage_error(c, "too many values for option --%s", option->name);
    args->values[args->value_count] = value;
    args->value_owner[args->value_count] = index;
    args->value_count += 1;
  }
  return 0;
}

int add_argument(const cli_command* c, cli_args* args, const char* text) {
  if (args->argument_count >= CLI_MAX_ARGUMENTS)
    return cli_usage_error(c, "too many arguments (at most %d)", CLI_MAX_ARGUMENTS);
  args->arguments[args->argument_count++] = text;
  return 0;
}

int option_index(const cli_args* args, const char* name) {
  const cli_command* c = args->command;
  for (int i = 0; i < c->option_count; ++i) {
    if (std::strcmp(c->options[i].name, name) == 0) return i;
  }
  return -1;
}

}  // namespace

void cli_print_message(const char* command, const char* format, va_list list) {
  std::fprintf(stderr, "objdb %s: ", command);
  std::vfprintf(stderr, format, list);
}

int cli_usage_error(const cli_command* command, const char* format, ...) {
  va_list list;
  va_start(list, format);
  cli_print_message(command->name, format, list);
  va_end(list);
  std::fprintf(stderr, "\nusage: objdb %s %s\n(see 'objdb %s --help')\n", command->name,
               command->usage, command->name);
  return CLI_EXIT_USAGE;
}

int cli_parse(const cli_command* c, int argc, char** argv, int first, cli_args* args) {
  std::memset(args, 0, sizeof *args);
  args->command = c;
  bool options_end = false;
  for (int i = first; i < argc; ++i) {
    const char* word = argv[i];
    int rc = 0;
    // A word of a dash and a digit or a point is a negative number, not an option.
    bool number = word[0] == '-' && ((word[1] >= '0' && word[1] <= '9') || word[1] == '.');
    if (options_end || word[0] != '-' || word[1] == '\0' || number) {
      rc = add_argument(c, args, word);
    } else if (word[1] == '-' && word[2] == '\0') {
      options_end = true;
    } else if (word[1] == '-') {
      const char* name = word + 2;
      const char* equals = std::strchr(name, '=');
      size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name);
      int index = find_long(c, name, length);
      if (index < 0) return cli_usage_error(c, "unknown option '%s'", word);
      const cli_option* option = option_at(c, index);
      const char* value = nullptr;
      if (option->takes_value) {
        if (equals != nullptr) {
          value = equals + 1;
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          return cli_usage_error(c, "option --%s needs a value", option->name);
        }
      } else if (equals != nullptr) {
        return cli_usage_error(c, "option --%s takes no value", option->name);
      }
      rc = take_option(c, args, index, value);
    } else {
      // One or more short flags; the last of them may take the following word as its value.
      for (const char* letter = word + 1; *letter != '\0' && rc == 0; ++letter) {
        int index = find_short(c, *letter);
        if (index < 0) return cli_usage_error(c, "unknown option '-%c'", *letter);
        const cli_option* option = option_at(c, index);
        const char* value = nullptr;
        if (option->takes_value) {
          if (letter[1] != '\0') {
            value = letter + 1;
          } else if (i + 1 < argc) {
            value = argv[++i];
          } else {
            return cli_usage_error(c, "option -%c needs a value", *letter);
          }
          rc = take_option(c, args, index, value);
          break;
        }
        rc = take_option(c, args, index, value);
      }
    }
    if (rc != 0) return rc;
  }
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
  return index >= 0 ? args->value[index] : nullptr;
}

int cli_values(const cli_args* args, const char* name, const char** out, int capacity) {
  int index = option_index(args, name);
  int count = 0;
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
  for (int i = 0; i <= c->option_count; ++i) {
    const cli_option* option = option_at(c, i);
    char head[64];
    if (option->short_name != 0) {
      std::snprintf(head, sizeof head, "-%c, --%s%s%s", option->short_name, option->name,
                    option->takes_value ? " " : "", option->takes_value ? option->value_name : "");
    } else {
      std::snprintf(head, sizeof head, "    --%s%s%s", option->name, option->takes_value ? " " : "",
                    option->takes_value ? option->value_name : "");
    }
    std::fprintf(out, "  %-24s %s\n", head, option->help);
  }
}
