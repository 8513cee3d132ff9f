// Record transfer: a record is a 3-byte record header (deletion mark, uint16 body length) and
// the body, at its record address in the record area of a data file. Header and body are
// scrambled as separate units, the body in pieces of at most 32500 bytes. This file reads and
// writes records at an address, maps record numbers to addresses, and reads in physical order.
//
// A record moves in as few transfers as its units allow: a write sends header and body in one
// transfer from a scrambled copy (the caller's body is never touched); a read fetches the header
// with up to REC_READ_AHEAD_BYTES of body, never past end_offset, and a second (and, past the
// first piece, a third) transfer only for a longer body. Reading in physical order remembers the
// current record's length, so that the next record is found without reading the header again,
// and with locking off serves records from a window of the file's bytes (rec_record_io.h).
// During a call of the library with locking off, records read at an address come through the
// data read cache (rec_data_cache.h) instead of one transfer each: the header first, then
// exactly the body, copied once from the cached blocks into the caller's buffer, so that a read
// takes no block the record does not lie in.
//
// The sized reads (_n) refuse a body longer than the caller's buffer before reading it; the
// unsized forms keep the plain interface for callers that size buffers by the record format.
#include "engine/data/rec_record_io.h"

#include <cstdint>
#include <cstring>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_data_cache.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_scramble.h"
#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"

namespace {

// The length of the current record in physical order, as the last read in that order saw it at
// its address; known false when not known (the zero state every entry starts in). Used with
// locking off only, where no other process moves records, and forgotten whenever the records of
// the file may move or the slot changes.
struct remembered_length {
  bool known;
  int32_t address;
  int32_t length;
};
constexpr remembered_length REC_LENGTH_UNKNOWN = {false, 0, 0};
remembered_length current_lengths[REC_SESSION_COUNT][REC_FILE_SLOT_COUNT];

remembered_length* remembered(int file_number, int session) {
  return &current_lengths[session][file_number];
}

// The bytes kept of one data file for reading in physical order (see REC_READ_WINDOW_BYTES),
// as stored (scrambled where the file is), valid while the slot's handle and header image are
// what they were when the window was filled.
struct read_window {
  int session = -1;
  int file_number = -1;
  int handle = -1;
  rec_header_image header = {};
  int32_t start = 0;
  int32_t length = 0;
  uint8_t bytes[REC_READ_WINDOW_BYTES + REC_UNSCRAMBLE_OVERRUN];  // room for the pass's runs
};
read_window window;

bool window_serves(const rec_file_slot* slot, int file_number, int session, int32_t at,
                   int32_t count) {
  return window.handle >= 0 && window.handle == slot->handle && window.session == session &&
         window.file_number == file_number &&
         std::memcmp(&window.header, &slot->header, sizeof window.header) == 0 &&
         at >= window.start && int64_t{at} + count <= int64_t{window.start} + window.length;
}

// A record as one transfer: the header unit and the body units scrambled in a copy.
uint8_t write_staging[REC_RECORD_HEADER_BYTES + REC_MAX_BODY_WRITE];

int32_t record_area_start(const rec_file_slot* slot) {
  return REC_FIELD_TABLE_OFFSET + slot->header.field_table_size;
}

int scramble_flag(int file_number) { return rec_get_scrambling(file_number); }


// The code for a body that came in (or went out) only up to done of its length bytes.
int cut_body_code(int32_t done, int32_t length, int first_piece_code, int rest_code) {
  return length > REC_SCRAMBLE_PIECE && done < REC_SCRAMBLE_PIECE ? first_piece_code : rest_code;
}

// Whether record reads go through the data read cache: during a call, with locking off.
bool cache_serves(const rec_session_state* s) {
  return s->locking != 'y' && rec_data_cache_serving();
}

// Reads count bytes at the handle's position in one transfer; true when they all came.
bool read_exact(int handle, uint8_t* bytes, int32_t count) {
  return count <= 0 || rec_io_read(handle, bytes, count) == count;
}

// What one header read gave: the body length and deletion mark, and the body bytes that came
// with it (at most ahead of them, in ahead_bytes, still scrambled as stored).
struct header_read {
  int32_t length;
  int deleted;
  int32_t ahead;
  uint8_t ahead_bytes[REC_READ_AHEAD_BYTES];
};

// Reads the record header at address with up to want body bytes in the same transfer (fewer
// where the record area ends first). The transfer is locked as the header's region with locking
// on. A transfer that comes back short of what the header needs is the header's failure; one
// short of the body bytes asked for is the body's, since the file holds them (its header says
// so) unless it is shorter than end_offset, which is checked before blaming the transfer.
int read_header_ahead(int file_number, int32_t at, int32_t want, header_read* out, int session) {
  rec_session_state* s = &rec_sessions[session];
  rec_file_slot* slot = &s->slots[file_number];
  if (at < record_area_start(slot)) return REC_E_BAD_RECORD_ADDRESS;
  int64_t room = int64_t{slot->header.end_offset} - at - REC_RECORD_HEADER_BYTES;
  if (want < 0) want = 0;
  if (want > room) want = room > 0 ? static_cast<int32_t>(room) : 0;
  if (want > REC_READ_AHEAD_BYTES) want = REC_READ_AHEAD_BYTES;
  uint8_t bytes[REC_RECORD_HEADER_BYTES + REC_READ_AHEAD_BYTES];
  const int32_t asked = REC_RECORD_HEADER_BYTES + want;
  int32_t got = 0;
  if (cache_serves(s)) {
    got = rec_data_cache_read(slot->handle, at, bytes, asked);
  } else {
    if (rec_io_seek(slot->handle, at, REC_IO_SEEK_SET) != at) return REC_E_RECORD_HEADER_SEEK;
    int locked = 0;
    if (s->locking == 'y') {
      locked = rec_lock_region(slot->handle, 1, file_number, REC_LOCK_CLASS_DATA, at,
                               REC_RECORD_HEADER_BYTES, session);
      if (locked < 0) return locked;
    }
    got = rec_io_read(slot->handle, bytes, asked);
    if (locked == 1) {
      int rc = rec_lock_region(slot->handle, 0, file_number, REC_LOCK_CLASS_DATA, at,
                               REC_RECORD_HEADER_BYTES, session);
      if (rc < 0) return rc;
    }
  }
  if (got < REC_RECORD_HEADER_BYTES) return REC_E_RECORD_HEADER_READ;
  if (scramble_flag(file_number) != 0) rec_unscramble(bytes, REC_RECORD_HEADER_BYTES);
  const int32_t body = rec_get_u16(bytes + REC_RECORD_LENGTH);
  // In a fixed-length file every record has the file's length; another one means damage.
  if (slot->header.record_length > 0 && body != slot->header.record_length)
    return REC_E_RECORD_LENGTH_MISMATCH;
  int32_t ahead = got - REC_RECORD_HEADER_BYTES;
  if (ahead > body) ahead = body;
  if (got < asked) {
    // Every byte asked for lies before end_offset. A file cut shorter than that gives what it
    // still holds, as a read of the body alone would; a short transfer from a file that holds
    // them failed.
    const int64_t size = rec_io_size(slot->handle);
    if (size < 0 || size >= int64_t{at} + asked)
      return cut_body_code(ahead, body, REC_E_READ_FIRST_PIECE, REC_E_READ_REST);
  }
  out->length = body;
  out->deleted = bytes[REC_RECORD_MARK] == REC_MARK_DELETED ? 1 : 0;
  out->ahead = ahead;
  std::memcpy(out->ahead_bytes, bytes + REC_RECORD_HEADER_BYTES, static_cast<size_t>(ahead));
  return 0;
}

// Takes an unscrambled record header whose body is body bytes long for a read into buffer of
// capacity bytes: 1 when the body is to be read, 0 when it is empty, else the code that refuses
// the record (a length the fixed-length file does not have, a body longer than the buffer).
int take_header(const rec_file_slot* slot, const uint8_t* header, int32_t body, void* buffer,
                int32_t capacity, int* deleted, int32_t* length) {
  // In a fixed-length file every record has the file's length; another one means damage.
  if (slot->header.record_length > 0 && body != slot->header.record_length)
    return REC_E_RECORD_LENGTH_MISMATCH;
  *deleted = header[REC_RECORD_MARK] == REC_MARK_DELETED ? 1 : 0;
  *length = body;
  if (body > capacity) return REC_E_RECORD_TOO_LONG;
  if (body == 0) return 0;
  if (buffer == nullptr) return REC_E_RECORD_TOO_LONG;
  return 1;
}

// Reads the record at at into buffer from the data read cache: the header alone, then exactly
// the body, copied once from the cached blocks into buffer. A body that comes back short fails as
// the transfers of the file path do: the first piece's code while that piece is not whole.
int read_record_cached(int file_number, void* buffer, int32_t capacity, int32_t at,
                       int* deleted, int32_t* length, int session) {
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  if (at < record_area_start(slot)) return REC_E_BAD_RECORD_ADDRESS;
  uint8_t header[REC_RECORD_HEADER_BYTES];
  if (rec_data_cache_read(slot->handle, at, header, REC_RECORD_HEADER_BYTES) !=
      REC_RECORD_HEADER_BYTES)
    return REC_E_RECORD_HEADER_READ;
  const int scramble = scramble_flag(file_number);
  if (scramble != 0) rec_unscramble(header, REC_RECORD_HEADER_BYTES);
  const int32_t body = rec_get_u16(header + REC_RECORD_LENGTH);
  const int taken = take_header(slot, header, body, buffer, capacity, deleted, length);
  if (taken != 1) return taken;
  auto* bytes = static_cast<uint8_t*>(buffer);
  const int32_t got =
      rec_data_cache_read(slot->handle, int64_t{at} + REC_RECORD_HEADER_BYTES, bytes, body);
  if (got != body)
    return cut_body_code(got > 0 ? got : 0, body, REC_E_READ_FIRST_PIECE, REC_E_READ_REST);
  if (scramble != 0) rec_unscramble_body(bytes, body);
  return 0;
}

// Reads the record at *address into buffer: the header with what fits of the body in one
// transfer, the rest of the body after it.
int read_record(int file_number, void* buffer, int32_t capacity, int32_t at, int* deleted,
                int32_t* length, int session) {
  if (cache_serves(&rec_sessions[session]))
    return read_record_cached(file_number, buffer, capacity, at, deleted, length, session);
  header_read h;
  int rc = read_header_ahead(file_number, at, capacity, &h, session);
  if (rc < 0) return rc;
  *deleted = h.deleted;
  *length = h.length;
  if (h.length > capacity) return REC_E_RECORD_TOO_LONG;
  if (h.length == 0) return 0;
  if (buffer == nullptr) return REC_E_RECORD_TOO_LONG;
  auto* bytes = static_cast<uint8_t*>(buffer);
  std::memcpy(bytes, h.ahead_bytes, static_cast<size_t>(h.ahead));
  const rec_session_state* s = &rec_sessions[session];
  const int handle = s->slots[file_number].handle;
  const bool cached = cache_serves(s);
  int32_t done = h.ahead;
  // The rest of the first piece, then the rest of the body: each transfer ends on a unit's end.
  // Without the cache the handle's position is where the header's transfer ended.
  while (done < h.length) {
    const int32_t unit_end = done < REC_SCRAMBLE_PIECE && h.length > REC_SCRAMBLE_PIECE
                                 ? REC_SCRAMBLE_PIECE
                                 : h.length;
    const int32_t count = unit_end - done;
    const int64_t from = int64_t{at} + REC_RECORD_HEADER_BYTES + done;
    if (cached ? rec_data_cache_read(handle, from, bytes + done, count) != count
               : !read_exact(handle, bytes + done, count))
      return cut_body_code(done, h.length, REC_E_READ_FIRST_PIECE, REC_E_READ_REST);
    done = unit_end;
  }
  if (scramble_flag(file_number) != 0) rec_unscramble_body(bytes, h.length);
  return 0;
}

// The records of the window from one record on, unscrambled (scrambled files only): a walk
// thus unscrambles a window's records in one pass instead of record by record. The pass follows
// the record lengths from a window offset and, for each record that lies whole in the window,
// writes its header and body unscrambled into bytes at the same offsets as the window holds them
// scrambled. The pass goes forwards: each unit's whole blocks go through in runs of eight
// (rec_unscramble_run_over), whose bytes past the unit's blocks are then written again by the
// unit's last 0-7 bytes, unscrambled by their place after the blocks, and by the records after
// it. The bytes are those the record-by-record unscrambling gives, since every block is
// unscrambled alone. A read in order then takes the next record of the pass (the first, then
// the one after the last it took) with its header read once and its body copied once; any other
// offset of the window is read from the window's stored bytes, which stay as they are. Valid for
// the window's current filling.
struct plain_window {
  bool ready = false;
  int32_t next = 0;  // window offset of the record of the pass a read in order takes next
  int32_t end = 0;   // window offset where the records of the pass end
  uint8_t bytes[REC_READ_WINDOW_BYTES + REC_UNSCRAMBLE_OVERRUN];
};
plain_window plain;

int32_t whole_blocks(int32_t count) { return count - count % REC_SCRAMBLE_BLOCK_BYTES; }

// Writes the scrambling unit of count bytes at window offset at unscrambled into the plain bytes.
void unscramble_unit(int32_t at, int32_t count) {
  const int32_t whole = whole_blocks(count);
  rec_unscramble_run_over(window.bytes + at, plain.bytes + at, whole);
  rec_scramble_tail_copy(window.bytes + at + whole, plain.bytes + at + whole, count - whole);
}

// Unscrambles the records that lie whole in the window, following the record lengths from
// window offset from.
void unscramble_window_from(int32_t from) {
  static_assert(REC_RECORD_HEADER_BYTES < REC_SCRAMBLE_BLOCK_BYTES, "a header is a tail");
  int32_t at = from;
  while (at + REC_RECORD_HEADER_BYTES <= window.length) {
    uint8_t header[REC_RECORD_HEADER_BYTES];
    rec_scramble_tail_copy(window.bytes + at, header, REC_RECORD_HEADER_BYTES);
    const int32_t body = rec_get_u16(header + REC_RECORD_LENGTH);
    const int32_t start = at + REC_RECORD_HEADER_BYTES;
    if (start + body > window.length) break;
    std::memcpy(plain.bytes + at, header, REC_RECORD_HEADER_BYTES);
    const int32_t first = body > REC_SCRAMBLE_PIECE ? REC_SCRAMBLE_PIECE : body;
    unscramble_unit(start, first);
    if (body > first) unscramble_unit(start + first, body - first);
    at = start + body;
  }
  plain.next = from;
  plain.end = at;
  plain.ready = true;
}

// Whether the record at window offset is the one the pass has ready for the next read in order.
bool unscrambled(int32_t offset) {
  return plain.ready && offset == plain.next && offset < plain.end;
}

// Writes the unscrambled form of the stored body of length bytes at from into to: the first
// 32500 bytes and the rest as their own units.
void unscramble_body_into(const uint8_t* from, uint8_t* to, int32_t length) {
  const int32_t first = length > REC_SCRAMBLE_PIECE ? REC_SCRAMBLE_PIECE : length;
  rec_unscramble_copy(from, to, first);
  if (length > first) rec_unscramble_copy(from + first, to + first, length - first);
}

// Fills the window with the file's bytes from at up to end_offset (at most the window): 0, or
// the code a record read at at gives when the transfer comes back short of bytes the file holds.
// A file cut shorter than end_offset keeps what it holds.
int fill_window(int file_number, const rec_file_slot* slot, int32_t at, int session) {
  window.handle = -1;
  plain.ready = false;
  const int64_t room = int64_t{slot->header.end_offset} - at;
  const int32_t want =
      static_cast<int32_t>(room < REC_READ_WINDOW_BYTES ? (room > 0 ? room : 0)
                                                         : REC_READ_WINDOW_BYTES);
  if (want < REC_RECORD_HEADER_BYTES) return 0;  // nothing to keep: the record is read alone
  if (rec_io_seek(slot->handle, at, REC_IO_SEEK_SET) != at) return REC_E_RECORD_HEADER_SEEK;
  const int32_t got = rec_io_read(slot->handle, window.bytes, want);
  if (got < want) {
    const int64_t size = rec_io_size(slot->handle);
    if (got < REC_RECORD_HEADER_BYTES || size < 0 || size >= int64_t{at} + want)
      return got < REC_RECORD_HEADER_BYTES ? REC_E_RECORD_HEADER_READ : REC_E_READ_REST;
  }
  window.session = session;
  window.file_number = file_number;
  window.handle = slot->handle;
  window.header = slot->header;
  window.start = at;
  window.length = got;
  return 0;
}

// Reads the record at at for reading in physical order: from the window with locking off,
// filled anew when it does not hold the record; a record the window cannot hold (one running
// past end_offset, or any with locking on) is read alone. The second record read from one
// filling of a scrambled file's window unscrambles it and the records after it in one pass
// (plain_window); a walk that reads only the first record of a filling does not pay for the
// rest, and a record outside the pass is unscrambled straight from the window into buffer.
int read_record_in_order(int file_number, void* buffer, int32_t capacity, int32_t at,
                         int* deleted, int32_t* length, int session) {
  rec_session_state* s = &rec_sessions[session];
  const rec_file_slot* slot = &s->slots[file_number];
  if (s->locking == 'y' || at < record_area_start(slot))
    return read_record(file_number, buffer, capacity, at, deleted, length, session);
  if (!window_serves(slot, file_number, session, at, REC_RECORD_HEADER_BYTES)) {
    int rc = fill_window(file_number, slot, at, session);
    if (rc < 0) return rc;
    if (!window_serves(slot, file_number, session, at, REC_RECORD_HEADER_BYTES))
      return read_record(file_number, buffer, capacity, at, deleted, length, session);
  }
  const int scramble = scramble_flag(file_number);
  int32_t offset = at - window.start;
  if (scramble != 0 && !plain.ready && offset != 0) unscramble_window_from(offset);
  if (scramble != 0 && unscrambled(offset)) {
    // Header and body were unscrambled by the pass, which took the record as lying whole in
    // the window.
    const uint8_t* header = plain.bytes + offset;
    const int32_t body = rec_get_u16(header + REC_RECORD_LENGTH);
    const int taken = take_header(slot, header, body, buffer, capacity, deleted, length);
    if (taken < 0) return taken;
    if (taken == 1) std::memcpy(buffer, header + REC_RECORD_HEADER_BYTES, static_cast<size_t>(body));
    plain.next = offset + REC_RECORD_HEADER_BYTES + body;
    return 0;
  }
  uint8_t header[REC_RECORD_HEADER_BYTES];
  std::memcpy(header, window.bytes + offset, REC_RECORD_HEADER_BYTES);
  if (scramble != 0) rec_scramble_tail(header, REC_RECORD_HEADER_BYTES);
  const int32_t body = rec_get_u16(header + REC_RECORD_LENGTH);
  // The window is the file's (checked above); only its reach is in question.
  if (int64_t{at} + REC_RECORD_HEADER_BYTES + body > int64_t{window.start} + window.length) {
    // The record runs past the window: from its own address the window holds it unless it runs
    // past end_offset too.
    int rc = at == window.start ? 0 : fill_window(file_number, slot, at, session);
    if (rc < 0) return rc;
    if (!window_serves(slot, file_number, session, at, REC_RECORD_HEADER_BYTES + body))
      return read_record(file_number, buffer, capacity, at, deleted, length, session);
    offset = 0;
  }
  const int taken = take_header(slot, header, body, buffer, capacity, deleted, length);
  if (taken != 1) return taken;
  auto* bytes = static_cast<uint8_t*>(buffer);
  const uint8_t* stored = window.bytes + offset + REC_RECORD_HEADER_BYTES;
  if (scramble != 0) {
    unscramble_body_into(stored, bytes, body);
  } else {
    std::memcpy(bytes, stored, static_cast<size_t>(body));
  }
  return 0;
}

}  // namespace

void rec_forget_current_length(int file_number, int session) {
  if (session < 0 || session >= REC_SESSION_COUNT || file_number < 0 ||
      file_number >= REC_FILE_SLOT_COUNT)
    return;
  *remembered(file_number, session) = REC_LENGTH_UNKNOWN;
  if (window.session == session && window.file_number == file_number) window.handle = -1;
  // What the data read cache holds of the file is read again from the file as it is now.
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  if (slot->handle >= 0) rec_data_cache_forget(slot->handle);
}

void rec_forget_kept_bytes(int handle) {
  if (window.handle == handle) window.handle = -1;
}

int rec_record_position(int file_number, int32_t number, int32_t* address, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (address == nullptr || number < 1) return REC_E_BAD_RECORD_ADDRESS;
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  const int32_t start = record_area_start(slot);
  if (number == 1) {
    *address = start;
    return 0;
  }
  // Only fixed-length records have a position computed from their number.
  if (slot->header.record_length <= 0) return REC_E_BAD_RECORD_ADDRESS;
  int64_t position = int64_t{start} + (int64_t{slot->header.record_length} + REC_RECORD_HEADER_BYTES) *
                                          (int64_t{number} - 1);
  if (position > INT32_MAX) return REC_E_BAD_RECORD_ADDRESS;
  *address = static_cast<int32_t>(position);
  return 0;
}

int rec_read_record_header(int file_number, int32_t* address, int32_t* length, int* deleted,
                           int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (address == nullptr || length == nullptr || deleted == nullptr)
    return REC_E_BAD_RECORD_ADDRESS;
  header_read h;
  rc = read_header_ahead(file_number, *address, 0, &h, session);
  if (rc < 0) return rc;
  *length = h.length;
  *deleted = h.deleted;
  return 0;
}

int rec_read_record_at_n(int file_number, void* buffer, int32_t capacity, int32_t* address,
                         int* deleted, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (address == nullptr || deleted == nullptr) return REC_E_BAD_RECORD_ADDRESS;
  int32_t length = 0;
  return read_record(file_number, buffer, capacity, *address, deleted, &length, session);
}

int rec_read_record_at(int file_number, void* buffer, int32_t* address, int* deleted,
                       int session) {
  return rec_read_record_at_n(file_number, buffer, INT32_MAX, address, deleted, session);
}

int rec_write_data(int file_number, void* bytes, int32_t count, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (count <= 0) return 0;
  if (bytes == nullptr) return REC_E_WRITE_REST;
  const int handle = rec_sessions[session].slots[file_number].handle;
  const int scramble = scramble_flag(file_number);
  auto* p = static_cast<uint8_t*>(bytes);
  if (count > REC_SCRAMBLE_PIECE) {
    if (rec_write_bytes(handle, p, REC_SCRAMBLE_PIECE, scramble) != REC_SCRAMBLE_PIECE)
      return REC_E_WRITE_FIRST_PIECE;
    p += REC_SCRAMBLE_PIECE;
    count -= REC_SCRAMBLE_PIECE;
  }
  if (rec_write_bytes(handle, p, count, scramble) != count) return REC_E_WRITE_REST;
  return 0;
}

int rec_write_record_at(int file_number, void* body, int32_t length, int32_t address,
                        int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (length < 1 || length > REC_MAX_BODY_WRITE || body == nullptr) return REC_E_WRITE_LENGTH;
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  if (address < record_area_start(slot)) return REC_E_BAD_RECORD_ADDRESS;
  // Offsets are 32-bit: no record may end past the largest one.
  if (int64_t{address} + REC_RECORD_HEADER_BYTES + length > INT32_MAX)
    return REC_E_DATA_FILE_FULL;
  if (rec_io_seek(slot->handle, address, REC_IO_SEEK_SET) != address) return REC_E_RECORD_SEEK;
  uint8_t* out = write_staging;
  out[REC_RECORD_MARK] = REC_MARK_LIVE;
  rec_put_u16(out + REC_RECORD_LENGTH, static_cast<uint16_t>(length));
  std::memcpy(out + REC_RECORD_HEADER_BYTES, body, static_cast<size_t>(length));
  if (scramble_flag(file_number) != 0) {
    rec_scramble(out, REC_RECORD_HEADER_BYTES);
    rec_scramble_body(out + REC_RECORD_HEADER_BYTES, length);
  }
  rec_forget_kept_bytes(slot->handle);
  const int32_t total = REC_RECORD_HEADER_BYTES + length;
  const int32_t put = rec_io_write(slot->handle, out, total);
  if (put == total) return 0;
  const int32_t body_done = put > REC_RECORD_HEADER_BYTES ? put - REC_RECORD_HEADER_BYTES : 0;
  return cut_body_code(body_done, length, REC_E_WRITE_FIRST_PIECE, REC_E_WRITE_REST);
}

int rec_read_first_n(int file_number, void* buffer, int32_t capacity, int* deleted,
                     int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  rec_session_state* s = &rec_sessions[session];
  if (s->locking == 'y') {
    rc = rec_read_header(file_number, session);
    if (rc < 0) return rc;
  }
  rec_file_slot* slot = &s->slots[file_number];
  if (slot->header.record_count == 0) return REC_E_NO_RECORDS;
  if (deleted == nullptr) return REC_E_BAD_RECORD_ADDRESS;
  const int32_t address = record_area_start(slot);
  int32_t length = 0;
  window.handle = -1;  // a walk starts from the file's bytes as they are now
  rc = read_record_in_order(file_number, buffer, capacity, address, deleted, &length, session);
  slot->current_number = 1;
  slot->current_address = address;
  *remembered(file_number, session) =
      rc == 0 ? remembered_length{true, address, length} : REC_LENGTH_UNKNOWN;
  return rc;
}

int rec_read_next_n(int file_number, void* buffer, int32_t capacity, int* deleted,
                    int session) {
  int rc = rec_check_current_record(file_number, session);
  if (rc < 0) return rc;
  rec_session_state* s = &rec_sessions[session];
  if (s->locking == 'y') {
    rc = rec_read_header(file_number, session);
    if (rc < 0) return rc;
  }
  rec_file_slot* slot = &s->slots[file_number];
  if (slot->current_number >= slot->header.record_count) return REC_E_NO_NEXT_RECORD;
  if (deleted == nullptr) return REC_E_BAD_RECORD_ADDRESS;
  const int32_t address = slot->current_address;
  remembered_length* known = remembered(file_number, session);
  int32_t length = 0;
  if (s->locking != 'y' && known->known && known->address == address) {
    length = known->length;
  } else {
    header_read h;
    rc = read_header_ahead(file_number, address, 0, &h, session);
    if (rc < 0) return rc;
    length = h.length;
  }
  const int64_t next = int64_t{address} + length + REC_RECORD_HEADER_BYTES;
  if (next > INT32_MAX) return REC_E_BAD_RECORD_ADDRESS;
  int32_t next_length = 0;
  rc = read_record_in_order(file_number, buffer, capacity, static_cast<int32_t>(next), deleted,
                            &next_length, session);
  if (rc < 0) return rc;
  slot->current_number += 1;
  slot->current_address = static_cast<int32_t>(next);
  *known = {true, slot->current_address, next_length};
  return 0;
}

int rec_read_first(int file_number, void* buffer, int* deleted, int session) {
  return rec_read_first_n(file_number, buffer, INT32_MAX, deleted, session);
}

int rec_read_next(int file_number, void* buffer, int* deleted, int session) {
  return rec_read_next_n(file_number, buffer, INT32_MAX, deleted, session);
}

bool rec_current_length_known(int file_number, int session, int32_t* length) {
  if (session < 0 || session >= REC_SESSION_COUNT || file_number < 0 ||
      file_number >= REC_FILE_SLOT_COUNT || length == nullptr)
    return false;
  const rec_session_state* s = &rec_sessions[session];
  const remembered_length* known = remembered(file_number, session);
  if (s->locking == 'y' || !known->known ||
      known->address != s->slots[file_number].current_address)
    return false;
  *length = known->length;
  return true;
}

void rec_unscramble_body(uint8_t* body, int32_t length) {
  const int32_t first = length > REC_SCRAMBLE_PIECE ? REC_SCRAMBLE_PIECE : length;
  rec_unscramble(body, first);
  if (length > first) rec_unscramble(body + first, length - first);
}

void rec_scramble_body(uint8_t* body, int32_t length) {
  const int32_t first = length > REC_SCRAMBLE_PIECE ? REC_SCRAMBLE_PIECE : length;
  rec_scramble(body, first);
  if (length > first) rec_scramble(body + first, length - first);
}
