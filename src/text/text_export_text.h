// The export's text: the pieces of the layout of text_format.h (an object's head, its type list,
// one attribute) built in a large buffer and written to the output file in large writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Bytes of text gathered before one write to the output file.
constexpr size_t TEXT_OUT_BUFFER_BYTES = 256 * 1024;

struct text_out {
  std::FILE* file = nullptr;
  char* bytes = nullptr;  // TEXT_OUT_BUFFER_BYTES
  size_t used = 0;
  int64_t objects = 0;    // object heads written, for the progress report
};

// Takes the buffer for writing to file: true, or false when no memory is to be had.
bool text_out_begin(text_out* out, std::FILE* file);
// Writes what the buffer holds to the file (write errors show in the file's error flag).
void text_out_flush(text_out* out);
// Lets the buffer go, dropping what it still holds.
void text_out_end(text_out* out);
// Drops everything written so far, in the buffer and in the file, which is emptied: true, or
// false when the file cannot be emptied.
bool text_out_restart(text_out* out);

// The object head with the name, and the type head with the type list when it is not empty;
// each head is reported to the host's progress function.
void text_out_object(text_out* out, const char* name, const char* type);
// An attribute: its head with the name, and its value: for kinds c and x the value text, for
// every other kind the number.
void text_out_attribute(text_out* out, const char* name, size_t name_len, char kind,
                        const char* value, size_t value_len, double number);
