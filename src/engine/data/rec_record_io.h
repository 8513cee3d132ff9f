// Record transfer internals shared inside the engine's data side: how much of a record's body
// a read fetches with its header, and the remembered length of the current record in physical
// order, which everything that moves records or changes the file in a slot must forget.
#pragma once

#include <cstdint>

// Body bytes a record read asks for in the transfer that reads the record header. Object and
// attribute records are almost always shorter, so most records take one transfer; a longer
// body costs one more transfer for its rest (two past the first 32500-byte piece).
constexpr int32_t REC_READ_AHEAD_BYTES = 1024;

// Forgets the remembered length of file_number's current record: after a file is created,
// opened or closed in the slot, and after its records were moved or cut (compaction, repair).
void rec_forget_current_length(int file_number, int session);

// The body length of file_number's current record in physical order, when the read in that
// order that made it current remembered it (locking off); false when it is not known.
bool rec_current_length_known(int file_number, int session, int32_t* length);
