// Holding the record writes of a data file in memory during an import into a new object file,
// so that the records written one after another reach the file in a few large writes instead of
// one transfer each.
//
// Only while the session's locking and flush options are off, when the one writer owns its
// files, and only for files that are not in place yet: a failed import removes them and a
// process killed during it leaves them to the repair at the next open, so records held at a
// kill are lost with the work that was not finished. The hold is bounded: one run of
// OBJDB_BULK_BUFFER_KB (rec_bulk_buffer.h) per data file, written out whenever it fills. Reads
// of the data file, its size and its read cache see the held records as if they were written.
// Held records of every held file go out together, in the order the holds began.
#pragma once

// Switches holding on or off for the open data file file_number. On is refused without a code
// (nothing held) with locking or the flush option on, and when no memory is left; off writes
// what is held. 0, REC_E_FILE_NOT_OPEN (or the code of the file check), or REC_E_WRITE_REST when
// the held records, or a part of them written earlier, failed to reach the file.
int rec_hold_record_writes(int file_number, bool hold, int session);
// Writes what is held (of every held data file) and keeps holding: 0, the code of the file
// check, or REC_E_WRITE_REST when the records of file_number failed to reach the file.
int rec_write_held_records(int file_number, int session);
// 1 when the session's options let the records of the open data file file_number be held (locking
// and the flush option off: the one writer owns its files), 0 when they do not, or the code of
// the file check.
int rec_record_writes_holdable(int file_number, int session);
