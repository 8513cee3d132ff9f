// Compaction of a data file into a new file beside it, for a rebuild that must not change the
// file it starts from (the close with rebuild).
#pragma once

#include <cstdint>

// Compacts the open data file file_number (left as it is; it may be open for reading only) into
// a new data file at path, which must not exist: the new file holds the bytes a copy of the file
// compacted in place (rec_compact_data_file_n) holds - the bytes up to the first deleted record
// as they are, then each live record after it with a live header formed anew - and it is made
// by reading the file once, without copying what compaction moves. The new file is left open
// in the session, its header written when it is closed; no index file is opened on it. Gives
// its file number; REC_E_NOTHING_TO_COMPACT when the file holds no deleted record, or the code
// the check of the record area, a transfer or the open of the new file gives (nothing is left
// at path then). *removed is the number of deleted records left out.
int rec_compact_data_file_into(int file_number, const char* path, void* buffer, int32_t capacity,
                               int32_t* removed, int session);
