// Argument handling shared by the exports: a text argument is copied into its request field only
// when the pointer is not null, and only when it fits the field; an argument that does not fit
// is refused with OBJ_R_TOO_LONG before anything runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "objstore/obj_request.h"

// Copies text (when not null) into field of field_size bytes: true when it was null or fitted.
bool ld_set_text(char* field, size_t field_size, const char* text);

// Sets object_name and, when attribute is given, attribute_name of the request: false with
// result OBJ_R_TOO_LONG when one does not fit (nothing is changed then).
bool ld_set_names(obj_request* request, const char* object, const char* attribute);

// As ld_set_names, and value from text.
bool ld_set_names_value(obj_request* request, const char* object, const char* attribute,
                        const char* text);

// Copies the terminated text of a request field (field_size bytes) into the caller's buffer.
void ld_copy_out(char* out, const char* field, size_t field_size);

// Runs op on objfile through obj_call: 1 when it ran with result 0, else 0.
int ld_run(obj_request* request, const char* objfile, int32_t op);
