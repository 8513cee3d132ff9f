// Record transfer internals shared inside the engine's data side: how much of a record's body
// a read fetches with its header, and the remembered length of the current record in physical
// order, which everything that moves records or changes the file in a slot must forget.
#pragma once

#include <cstdint>

// Body bytes a record read asks for in the transfer that reads the record header. Object and
// attribute records are almost always shorter, so most records take one transfer; a longer
// body costs one more transfer for its rest (two past the first 32500-byte piece).
constexpr int32_t REC_READ_AHEAD_BYTES = 1024;

// Bytes of a data file that reading in physical order keeps with locking off: one window of
// file bytes, filled by one transfer and served record by record while it lasts, so that a walk
// over a file costs one transfer per 64 KiB instead of one per record. Any write through the
// engine to that file's handle, and any change of its header image, lets it go; with locking on
// nothing is kept, since other processes may change the file between calls.
constexpr int32_t REC_READ_WINDOW_BYTES = 64 * 1024;

// Forgets the remembered length of file_number's current record and the bytes kept of the file:
// after a file is created, opened or closed in the slot, and after its records were moved or
// cut (compaction, repair).
void rec_forget_current_length(int file_number, int session);

// Lets go of the bytes kept of the file open on handle; every write of the engine calls it.
void rec_forget_kept_bytes(int handle);

// The body length of file_number's current record in physical order, when the read in that
// order that made it current remembered it (locking off); false when it is not known.
bool rec_current_length_known(int file_number, int session, int32_t* length);

// A record body as stored <-> as its keys read it, in place: scrambled unit by unit as it is
// written, the first 32500 bytes and the rest.
void rec_unscramble_body(uint8_t* body, int32_t length);
void rec_scramble_body(uint8_t* body, int32_t length);
