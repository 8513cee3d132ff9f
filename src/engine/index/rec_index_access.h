// Reaching an open index file and its keys from (file number, index number, key number,
// session), the checks every key operation starts with, and the transfers of key nodes and of
// the key header table.
#pragma once

#include <cstdint>

#include "engine/data/rec_session.h"
#include "engine/index/rec_index_state.h"

// Everything one key operation works with, looked up once after rec_check_key.
struct rec_key_ctx {
  int file;
  int index;
  int key;
  int session;
  rec_session_state* ss;
  rec_file_slot* slot;
  index_control* ix;
  key_state* ks;  // null when the operation names no key
};

// rec_check_key, then fills ctx. key_number is only checked and looked up when check_key is
// non-zero.
int rec_key_context(int file_number, int index_number, int key_number, int check_key,
                    int session, rec_key_ctx* ctx);

// True when the session's locking / flush option is on.
inline bool rec_locking_on(const rec_session_state* ss) { return ss->locking == 'y'; }
inline bool rec_flush_on(const rec_session_state* ss) { return ss->flush == 'y'; }

// Whether address names a whole node of N bytes inside the key node area of the file. Under a
// call hold an address past the end known so far asks the file's end first (once per hold).
bool rec_node_address_ok(index_control* ix, int32_t address, int node_size);
// Under a call hold, the index file's end is asked of the file only when a call needs it: before
// it adds nodes at the end, or for an address past the end known so far (another process may
// have added nodes since this one last looked). Asks once per hold; outside a hold nothing (the
// end is asked at each reload of a key). 0, or REC_E_INDEX_SIZE when the size is not there.
int rec_learn_index_end(index_control* ix);

// Checks a node just read: kind 'l' with count 0 to C, or kind 'b' with count 1 to C - 2.
int rec_check_node(const rec_key_header& h, const uint8_t* node);

// Node transfers (N bytes of key ctx.key) and key header table transfers.
int rec_read_node(int file_number, int index_number, int key_number, int32_t address,
                  uint8_t* buffer, int session);
int rec_write_node(int file_number, int index_number, int key_number, uint8_t* buffer,
                   int32_t address, int session);
// The node at address for looking into only: *node is the node cache's image when it holds the
// node, else buffer with the node read into it. *node stays valid until the next node transfer
// of the index file.
int rec_peek_node(int file_number, int index_number, int key_number, int32_t address,
                  uint8_t* buffer, const uint8_t** node, int session);
int rec_read_key_headers(int file_number, int index_number, int session);
// Starts (on) or ends a call hold over the index file (rec_call_hold.h): while it lasts the node
// cache serves with locking on; at its end the nodes it took in are forgotten.
void rec_hold_index(index_control* ix, bool on);
// Writes every node the node cache holds that the file lacks (an index build's), in address
// order. 0, or the failing write's code with the rest still held.
int rec_flush_node_cache(int file_number, int index_number, int session);
int rec_write_key_headers(int file_number, int index_number, int session);

// Node helpers on the key's node buffer or a given buffer.
int rec_node_init(int file_number, int index_number, int key_number, uint8_t kind,
                  uint8_t* buffer, int session);
int rec_set_node_count(int file_number, int index_number, int key_number, uint8_t* buffer,
                       int count, int session);
int rec_node_count(int file_number, int index_number, int key_number, int* count,
                   uint8_t** first_key, int session);
int rec_entry_pointer(int file_number, int index_number, int key_number, int slot,
                      int32_t* pointer, int session);
