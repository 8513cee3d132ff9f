// Progress bar of the objdb tool on standard error, for long work (import, export, reorg,
// check). It is drawn only when standard error is a terminal; otherwise every call does nothing,
// so that scripts and pipes see no progress output at all. A bar with a known total shows a
// filled part and a percentage; without a total it shows a moving block and the amount done.
//
// Work the tool does itself reports its steps with cli_progress_show. A single long library call
// is watched instead: a second thread asks a probe every 100 ms how far the work has come (from
// what it can see of the files, never by calling the library) and redraws the bar.
#pragma once

#include <pthread.h>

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

// A probe gives how far watched work has come: 1 with *done (and *total, 0 when unknown) set,
// or 0 when it cannot tell yet.
typedef int (*cli_progress_probe)(void* context, int64_t* done, int64_t* total);

struct cli_progress_watch {
  cli_progress bar;
  cli_progress_probe probe;
  void* context;
  pthread_t thread;
  int running;           // 1 while the watching thread runs
  volatile int stop;     // set to end the thread
  pthread_mutex_t lock;  // guards stop against the thread's sleep
  pthread_cond_t wake;
};

// Starts watching work with probe on a bar labelled label, whose total is total when it is known
// beforehand (else 0); nothing happens when standard error is not a terminal.
void cli_progress_watch_begin(cli_progress_watch* watch, const char* label, int unit_bytes,
                              int64_t total, cli_progress_probe probe, void* context);
// Stops the watching thread and ends the bar.
void cli_progress_watch_end(cli_progress_watch* watch, int ok);
