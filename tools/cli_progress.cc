// Drawing the progress bar, and following the library's progress reports with it.
#include "cli_progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "objdb/objdb_progress.h"

namespace {

constexpr int BAR_WIDTH = 30;   // characters between the brackets
constexpr int BLOCK_WIDTH = 6;  // the moving block of a bar without total

void format_amount(char* out, size_t size, int64_t amount, int unit_bytes) {
  if (!unit_bytes) {
    std::snprintf(out, size, "%lld", static_cast<long long>(amount));
  } else if (amount < 1024) {
    std::snprintf(out, size, "%lld B", static_cast<long long>(amount));
  } else if (amount < 1024 * 1024) {
    std::snprintf(out, size, "%.1f KiB", static_cast<double>(amount) / 1024.0);
  } else {
    std::snprintf(out, size, "%.1f MiB", static_cast<double>(amount) / (1024.0 * 1024.0));
  }
}

void draw(cli_progress* bar) {
  char cells[BAR_WIDTH + 1];
  char tail[128];
  char amount[32];
  char whole[32];
  format_amount(amount, sizeof amount, bar->done, bar->unit_bytes);
  if (bar->total > 0) {
    // Reports may overshoot the total. Capping keeps cells and percentage at full, while the
    // amount in the tail still shows the uncapped number.
    int64_t done = bar->done < bar->total ? bar->done : bar->total;
    // Multiplied before dividing, since the integer done / total would be 0 until the end: 50 of
    // 200 gives 1500 / 200 = 7 cells and 25%.
    int filled = static_cast<int>(done * BAR_WIDTH / bar->total);
    for (int i = 0; i < BAR_WIDTH; ++i) cells[i] = i < filled ? '#' : '.';
    format_amount(whole, sizeof whole, bar->total, bar->unit_bytes);
    std::snprintf(tail, sizeof tail, "%3d%%  %s/%s", static_cast<int>(done * 100 / bar->total),
                  amount, whole);
  } else {
    int span = BAR_WIDTH - BLOCK_WIDTH;
    // The block runs to the right end and back. With span 24 a round takes 48 ticks: tick 24 puts
    // it at 24, tick 30 at 48 - 30 = 18, tick 48 at 0 again.
    int at = bar->tick % (2 * span);
    if (at > span) at = 2 * span - at;
    for (int i = 0; i < BAR_WIDTH; ++i) cells[i] = i >= at && i < at + BLOCK_WIDTH ? '#' : '.';
    std::snprintf(tail, sizeof tail, "%s", bar->done > 0 ? amount : "");
  }
  cells[BAR_WIDTH] = '\0';
  // The carriage return draws over the previous frame, and \033[K clears what a longer one left
  // behind. No newline here, or each frame would take a line of its own.
  std::fprintf(stderr, "\r%s [%s] %s\033[K", bar->label, cells, tail);
  std::fflush(stderr);
}

// The library's progress function: draws the bar it was given.
void on_library_progress(void* context, const char* /*work*/, int64_t done, int64_t total) {
  cli_progress_show(static_cast<cli_progress*>(context), done, total);
}

}  // namespace

void cli_progress_begin(cli_progress* bar, const char* label, int unit_bytes) {
  std::memset(bar, 0, sizeof *bar);
  bar->label = label;
  bar->unit_bytes = unit_bytes;
  bar->active = ::isatty(STDERR_FILENO) ? 1 : 0;
  if (bar->active) draw(bar);
}

void cli_progress_show(cli_progress* bar, int64_t done, int64_t total) {
  if (!bar->active) return;
  // An unchanged amount of a known total needs no new frame. Without a total the call goes on, so
  // that the block moves even when done stays the same.
  if (done == bar->done && total == bar->total && total > 0) return;
  bar->done = done;
  bar->total = total;
  if (total <= 0) bar->tick += 1;
  draw(bar);
}

void cli_progress_end(cli_progress* bar, int ok) {
  if (!bar->active) return;
  if (ok) {
    if (bar->total > 0) bar->done = bar->total;
    if (bar->total <= 0) {
      // Work of unknown size: the bar is shown full, with the amount done when there is one.
      bar->total = bar->done > 0 ? bar->done : 0;
      // Nothing was counted, so draw would print a meaningless "1/1". The full bar is written by
      // hand instead, without amounts.
      if (bar->total == 0) {
        bar->total = 1;
        bar->done = 1;
        bar->unit_bytes = 0;
        std::fprintf(stderr, "\r%s [", bar->label);
        for (int i = 0; i < BAR_WIDTH; ++i) std::fputc('#', stderr);
        std::fprintf(stderr, "] 100%%\033[K done\n");
        std::fflush(stderr);
        bar->active = 0;
        return;
      }
    }
  }
  draw(bar);
  std::fprintf(stderr, ok ? " done\n" : " failed\n");
  std::fflush(stderr);
  bar->active = 0;
}

void cli_progress_follow(cli_progress* bar, const char* label, int unit_bytes) {
  cli_progress_begin(bar, label, unit_bytes);
  // The library's reports hand bar back as their context, so it must stay valid until
  // cli_progress_unfollow.
  if (bar->active) objdb_set_progress(on_library_progress, bar);
}

void cli_progress_unfollow(cli_progress* bar, int ok) {
  // Taken off before the bar ends, so that no later report draws over the finished line.
  objdb_set_progress(nullptr, nullptr);
  cli_progress_end(bar, ok);
}
