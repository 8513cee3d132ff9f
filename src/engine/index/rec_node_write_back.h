// Holding the changed nodes of an index file in its node cache during bulk work (an index
// build, an import into a new object file), so that a node changed again and again is written
// about once instead of at every change.
//
// Only while the session's locking and flush options are off: the writer then owns its files,
// and an index file that a process left with nodes unwritten is rebuilt by the repair at the
// next open of its object file. Nodes held go out
// when they leave the cache, when holding is switched off, and when the index file is closed.
// Switching holding off writes them in address order, the nodes that lie one after another in
// the file gathered into writes of up to one bulk buffer (OBJDB_BULK_BUFFER_KB, rec_bulk_buffer.h)
// each, which store the bytes the writes one node at a time store.
#pragma once

// Switches holding on or off for the open index file index_number of data file file_number.
// On is refused without a code (nothing held) with locking or the flush option on; off writes
// every node held. 0, or the code of the check of the index file or of a node write.
int rec_hold_node_writes(int file_number, int index_number, bool hold, int session);
// Writes every node the index file's cache holds changed, gathered as above, and goes on
// holding: the nodes stay cached, as written, so that a later eviction of them writes nothing.
// 0, or the code of the first failed write (the nodes not written stay held).
int rec_write_held_nodes(int file_number, int index_number, int session);
// Switching on for the index file of a key context a caller already has (every key insertion).
struct rec_key_ctx;
void rec_hold_node_writes_in(const rec_key_ctx& c);
