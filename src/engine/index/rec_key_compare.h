// Ordering of key values: one part by its type, a search value against a stored entry, and the
// search inside one key node.
//
// A search value is either a record (the parts lie at their part offsets; modes 'd' and 'c') or
// a packed key (the parts back to back in full width; modes 'k', 's' and 'p'). In modes 'd' and
// 'k' a record address breaks ties between equal part values, so that entries of equal values
// lie in descending record address order.
#pragma once

#include <cstdint>

#include "engine/index/index_file_format.h"

// Search modes.
constexpr char REC_MODE_RECORD = 'd';       // record, tie broken by the record address
constexpr char REC_MODE_RECORD_VALUE = 'c'; // record, part values only
constexpr char REC_MODE_KEY = 'k';          // packed key with its record address
constexpr char REC_MODE_SEARCH = 's';       // packed key, part values only
constexpr char REC_MODE_NEAREST = 'p';      // as 's', nearest answer at the leaf

// Comparison results: the search value is lower than, equal to or higher than the entry.
constexpr int REC_CMP_LOWER = -1;
constexpr int REC_CMP_EQUAL = 0;
constexpr int REC_CMP_HIGHER = 1;

// Tolerances of float parts for precision p: 1.0 x 0.1^p (32-bit) and 0.9999999999 x 0.1^p
// (64-bit), formed by p multiplications.
float rec_float_tolerance(int32_t precision);
double rec_double_tolerance(int32_t precision);

// Compares one part of type `type` and width `width`: search bytes against stored bytes.
int rec_compare_part(char type, int width, const uint8_t* search, const uint8_t* stored,
                     int32_t precision);

// Compares a search value with the L key bytes of a stored entry. record_address is the search
// value's record address for mode 'd' (for mode 'k' it is taken from the packed key's last four
// bytes).
int rec_compare_entry(const rec_key_header& header, const uint8_t* value, int32_t record_address,
                      const uint8_t* stored_key, char mode, int32_t precision);

// Whether comparing with this key is a total order: no float parts, which compare equal within
// the precision's tolerance (a ~ b and b ~ c without a ~ c).
bool rec_key_compares_in_order(const rec_key_header& header);

// Searches the first `count` entries of node: 0 and the position of an equal entry, -1 and the
// position of the first entry the value is lower than, or 1 with position = count; the position
// is that of the first entry the value is not higher than. An empty node gives -1 and position
// 0. Keys without float parts are searched by halving, the others entry by entry.
int rec_node_search(const rec_key_header& header, const uint8_t* node, const uint8_t* value,
                    int32_t record_address, int count, int* position, char mode,
                    int32_t precision);

// Builds the L key bytes of an entry from a record: each part's full width from its offset,
// then the record address.
void rec_build_entry_key(const rec_key_header& header, const uint8_t* record,
                         int32_t record_address, uint8_t* key_bytes);
