// Progress bar of the objdb tool on standard error, for long work (import, export, reorg,
// check). It is drawn only when standard error is a terminal; otherwise every call does nothing,
// so that scripts and pipes see no progress output at all. A bar with a known total shows a
// filled part and a percentage; without a total it shows a moving block and the amount done.
//
// Work the tool does itself reports its steps with cli_progress_show. A single long library call
// reports its own progress through the library's progress function, which draws the bar.
#pragma once

#include <cstdint>

struct cli_progress {
  int active;         // 1 when standard error is a terminal and the bar is drawn
  const char* label;  // what the bar stands for, e.g. "import"
  int64_t done;       // last amount drawn
  int64_t total;      // its total, 0 when unknown
  int tick;           // frame of the moving block of a bar without total
  int unit_bytes;     // 1: amounts are bytes (shown as KiB/MiB)
};

// Starts a bar (draws it at 0). unit_bytes 1 shows amounts as bytes.
void cli_progress_begin(cli_progress* bar, const char* label, int unit_bytes);
// Draws the bar at done of total (total 0: unknown).
void cli_progress_show(cli_progress* bar, int64_t done, int64_t total);
// Draws the final state (full when ok and the total is known) and ends the line.
void cli_progress_end(cli_progress* bar, int ok);

// Starts a bar that the library's progress reports (objdb_progress.h) draw while a long library
// call runs: the bar is set as the library's progress function.
void cli_progress_follow(cli_progress* bar, const char* label, int unit_bytes);
// Ends the library's reports to the bar and ends the bar (cli_progress_end).
void cli_progress_unfollow(cli_progress* bar, int ok);
