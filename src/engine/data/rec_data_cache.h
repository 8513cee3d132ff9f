// The read cache of data files: copies of recently read or written 1 KiB blocks of data file
// bytes, as stored (scrambled where the file is), so that a record read finds the record in
// memory instead of asking the system for it: the object record and the attribute records that
// an object's calls read again and again, and the records just written at a file's end.
//
// It serves record reads during a call of the library on an object file (between
// rec_data_cache_begin_call and rec_data_cache_end_call, which the library frame puts around
// each such call) and only while the session's locking is off, when the one writer owns its
// files; engine use outside such a call, and every read with locking on, goes to the file.
//
// It never holds what the file lacks: the file layer tells it of every write, size change, open
// and close on a handle (rec_file_io.cc), in a call or not, and a write puts its bytes into the
// blocks it covers as it reaches the file (write-through), or as the file layer takes it into a
// run of held writes (rec_file_io.h), which it gives back to reads as the file's. Records still
// reach the file before the call that writes them returns, but for the held records of an
// import into a new object file (rec_write_behind.h). A block is the file's as this process last saw it: like
// the node cache, it relies on no other process writing the files while locking is off.
//
// It is bounded and shared by every open data file of the process: OBJDB_DATA_CACHE_KB (read
// when the cache is first used after library start) gives its size in KiB,
// REC_DATA_CACHE_DEFAULT_KB when unset, 0 for none. It is four-way set associative over
// (handle, block), the least recently used block of a set giving way; a set's bookkeeping is one
// cache line. Blocks are 1 KiB: a record missing from memory costs a transfer of one or two
// small blocks (a record is rarely longer), and the memory holds as many records whatever the
// block size, since point reads land anywhere in a file.
#pragma once

#include <cstdint>

constexpr const char* REC_DATA_CACHE_VARIABLE = "OBJDB_DATA_CACHE_KB";
constexpr int32_t REC_DATA_CACHE_DEFAULT_KB = 32768;
constexpr int32_t REC_DATA_CACHE_MAX_KB = 1024 * 1024;
constexpr int32_t REC_DATA_CACHE_BLOCK_BYTES = 1024;
constexpr int REC_DATA_CACHE_WAYS = 4;

// The size setting in KiB: OBJDB_DATA_CACHE_KB when it is a number 0 to REC_DATA_CACHE_MAX_KB,
// else the default.
int32_t rec_data_cache_setting_kb();

// A call of the library begins: the cache serves reads from now on. And the call ends: reads go
// to the file until the next call begins (the blocks stay held, kept current by the notices).
void rec_data_cache_begin_call();
void rec_data_cache_end_call();
// True while a call is on and the cache has memory.
bool rec_data_cache_serving();

// Reads count bytes at offset of the file open on handle into bytes: from the blocks the cache
// holds, reading a missing block whole from the file first (while serving; else directly). Gives
// the count read, short only where the file ends, or -1 when a transfer of the file layer failed
// or came back short of bytes the file holds (its error stays there). Moves the handle's
// position.
int32_t rec_data_cache_read(int handle, int64_t offset, uint8_t* bytes, int32_t count);

// The file layer's notices. count bytes were written at offset: the blocks they fall in take
// them (a block whose held bytes end before the write starts is dropped instead).
void rec_data_cache_written(int handle, int64_t offset, const void* bytes, int32_t count);
// Every block of handle is dropped: the file was opened, closed, cut or extended on it, or its
// records moved.
void rec_data_cache_forget(int handle);

// Gives the cache's memory back (library end); the next use takes it again at the setting.
void rec_data_cache_free();
