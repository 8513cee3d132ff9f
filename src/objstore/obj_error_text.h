// The generic error text of a result code, as the export obj_err_get_error_text and the import's
// error report give it.
#pragma once

constexpr int OBJ_ERROR_TEXT_BYTES = 64;  // the caller's buffer holds at least this much

// Writes "ZEL - error <code>." into out (OBJ_ERROR_TEXT_BYTES at least) and returns out; with a
// null out nothing is written and null is returned. Every code, known or not, gets this one
// text: the library keeps no table of texts.
char* obj_error_text(int code, char* out);
