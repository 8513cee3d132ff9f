// What the object layer's result codes mean, in words, and the tool's one way of reporting a
// failed library call: the subcommand, what it tried, the result code with its meaning, the
// library's own text for the code and, when there is one, the record engine's code.
#pragma once

#include <cstddef>

// The meaning of a result code of the object layer ("unknown result code" for any other).
const char* cli_code_meaning(int code);

// The meaning of a record-engine code that a user may meet (damaged, foreign or busy files), or
// nullptr for the others.
const char* cli_engine_code_meaning(int code);

// "engine code N", followed by ": MEANING" when the meaning is known, into out of size bytes;
// gives out.
const char* cli_engine_code_text(int code, char* out, unsigned size);

// Prints "objdb COMMAND: WHAT: result CODE (MEANING) [ZEL - error CODE.]" and, when
// engine_code is not 0, ", engine code N" with its meaning when known, and for a code about the
// files "; cause: ..." when the system shows one (cli_file_cause), to standard error. Gives
// CLI_EXIT_FAILED.
int cli_report_code(const char* command, const char* what, int code, int engine_code);

// The object file of the subcommand, whose files cli_report_code looks at for the cause of a
// failure about files (set by main; nullptr: none).
extern const char* cli_cause_objfile;
// What the system shows of why the files of objfile may be refused: its directory missing,
// another process holding it (busy), permission denied, no space left. 1 with the cause in out
// (size bytes), or 0 when none of these shows.
int cli_file_cause(const char* objfile, char* out, size_t size);

// cli_report_code with the result and engine codes of the library's last operation.
int cli_report_last(const char* command, const char* what);

// Prints "objdb COMMAND: " and a message of the tool's own to standard error; CLI_EXIT_FAILED.
int cli_report(const char* command, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Set by the global -q/--quiet: the confirmations of done work ("created OBJFILE") are left out.
extern int cli_quiet;
// Prints a confirmation of done work to standard output, unless cli_quiet.
void cli_say(const char* format, ...) __attribute__((format(printf, 1, 2)));
