// What the object layer's result codes mean, in words, and the tool's one way of reporting a
// failed library call: the subcommand, what it tried, the result code with its meaning, the
// library's own text for the code and, when there is one, the record engine's code.
#pragma once

// The meaning of a result code of the object layer ("unknown result code" for any other).
const char* cli_code_meaning(int code);

// Prints "objdb COMMAND: WHAT: result CODE (MEANING) [ZEL - error CODE.]" and, when
// engine_code is not 0, ", engine code N" to standard error. Gives CLI_EXIT_FAILED.
int cli_report_code(const char* command, const char* what, int code, int engine_code);

// cli_report_code with the result and engine codes of the library's last operation.
int cli_report_last(const char* command, const char* what);

// Prints "objdb COMMAND: " and a message of the tool's own to standard error; CLI_EXIT_FAILED.
int cli_report(const char* command, const char* format, ...) __attribute__((format(printf, 2, 3)));
