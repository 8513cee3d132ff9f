// The few low-level file calls the index side makes, on the engine's own file layer: seeking,
// transfers through the byte scrambling, and making, opening, closing and removing files.
//
// Keeping them in one narrow place lets every index-side file speak in index terms only.
#pragma once

#include <cstdint>

// Seeks to offset; gives the resulting position (negative on failure).
int64_t rec_ix_seek(int16_t handle, int64_t offset);
// The file's size (negative on failure).
int64_t rec_ix_size(int16_t handle);
// Transfers count bytes at the current position, through the scrambling when scramble is
// non-zero; gives the number of bytes moved.
int32_t rec_ix_read(int16_t handle, uint8_t* buffer, int32_t count, int scramble);
int32_t rec_ix_write(int16_t handle, uint8_t* buffer, int32_t count, int scramble);
// Writes count bytes of node at the current position, scrambled into scratch (count bytes)
// when scramble is non-zero, so that node itself is never changed; gives the bytes moved.
int32_t rec_ix_write_node(int16_t handle, const uint8_t* node, int32_t count, int scramble,
                          uint8_t* scratch);
// Engine files by the shared opening rules: a new one (fails when the path exists) and an
// existing one; negative on failure.
int rec_ix_create(const char* path, int session);
int rec_ix_open(const char* path, int session);
// Close (0 or negative), existence, removal.
int rec_ix_close(int16_t handle);
bool rec_ix_exists(const char* path);
void rec_ix_remove(const char* path);
