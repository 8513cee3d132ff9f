// The fixed texts of the `_qe_af3_` family. Each utility and attribute procedure works in texts of
// its own of these sizes (terminator included); an input that would not fit one of them is
// refused before anything is changed, never cut short and never written past the text. The
// sizes are part of the family's interface: hosts size their data to them.
#pragma once

#include <cstring>

#include "objstore/obj_request.h"

// `_qe_af3_27` and `_qe_af3_28`: the working copy of the list and the new list, one element.
constexpr int AF3_EDIT_LIST_BYTES = 4096;
constexpr int AF3_EDIT_ELEMENT_BYTES = 512;
// `_qe_af3_28`: the prefix.
constexpr int AF3_EDIT_PREFIX_BYTES = 128;

// `_qe_af3_29`: each attribute name collected, each value read, the element looked for.
constexpr int AF3_FIND_NAME_BYTES = 400;
constexpr int AF3_FIND_VALUE_BYTES = 400;

// `_qe_af3_30`: the value read and the new list, the element removed.
constexpr int AF3_REMOVE_VALUE_BYTES = 400;
constexpr int AF3_REMOVE_ELEMENT_BYTES = 100;

// `_qe_af3_31`: the attribute name read at each step.
constexpr int AF3_COUNT_NAME_BYTES = 400;

// `_qe_af3_33`: the working copy of the list, the element looked for.
constexpr int AF3_CONTAINS_LIST_BYTES = 400;
constexpr int AF3_CONTAINS_ELEMENT_BYTES = 400;

// `_qe_af3_6`: the attribute-name list.
constexpr int AF3_NAME_LIST_BYTES = OBJ_TEXT_BYTES;

// The reads of the family receive whatever a value search gives, up to a full value text; the
// procedures read into a text of this size and then apply their own limit above.
constexpr int AF3_READ_BYTES = OBJ_TEXT_BYTES;

// Room for a number written in the form of the typed reads (sign, 16 digits, point, exponent).
constexpr int AF3_NUMBER_TEXT_BYTES = 32;

// True when text (not null) fits a text of size bytes with its terminator. Reads at most size
// bytes of it.
inline bool af3_fits(const char* text, int size) {
  return size > 0 && strnlen(text, static_cast<size_t>(size)) < static_cast<size_t>(size);
}
