// The tool's reports of failed library calls, with the library's words for its codes.
#include "cli_codes.h"

#include <cstdarg>
#include <cstdio>

#include "cli_args.h"
#include "objdb/objdb.h"
#include "objdb/objdb_codes.h"

const char* cli_engine_code_meaning(int code) { return objdb_engine_code_meaning(code); }

const char* cli_engine_code_text(int code, char* out, unsigned size) {
  const char* meaning = cli_engine_code_meaning(code);
  if (meaning != nullptr) {
    std::snprintf(out, size, "engine code %d: %s", code, meaning);
  } else {
    std::snprintf(out, size, "engine code %d", code);
  }
  return out;
}

const char* cli_code_meaning(int code) { return objdb_code_meaning(code); }

int cli_report_code(const char* command, const char* what, int code, int engine_code) {
  char text[64];
  obj_err_get_error_text(code, text);
  std::fprintf(stderr, "objdb %s: %s: result %d (%s) [%s]", command, what, code,
               cli_code_meaning(code), text);
  if (engine_code != 0) {
    const char* meaning = cli_engine_code_meaning(engine_code);
    std::fprintf(stderr, ", engine code %d", engine_code);
    if (meaning != nullptr) std::fprintf(stderr, " (%s)", meaning);
  }
  std::fprintf(stderr, "\n");
  return CLI_EXIT_FAILED;
}

int cli_report_last(const char* command, const char* what) {
  return cli_report_code(command, what, _qe_ld_55(), _qe_ld_54());
}

int cli_report(const char* command, const char* format, ...) {
  va_list list;
  va_start(list, format);
  cli_print_message(command, format, list);
  va_end(list);
  std::fprintf(stderr, "\n");
  return CLI_EXIT_FAILED;
}

int cli_quiet = 0;

void cli_say(const char* format, ...) {
  if (cli_quiet) return;
  va_list list;
  va_start(list, format);
  std::vprintf(format, list);
  va_end(list);
}
