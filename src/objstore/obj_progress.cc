// The host's progress function and the reports of the long operations (obj_progress.h).
#include "objstore/obj_progress.h"

namespace {

objdb_progress_fn progress_function = nullptr;
void* progress_context = nullptr;

}  // namespace

void obj_progress_set(objdb_progress_fn progress, void* context) {
  progress_function = progress;
  progress_context = progress != nullptr ? context : nullptr;
}

void obj_progress_report(const char* work, int64_t done, int64_t total) {
  if (progress_function != nullptr) progress_function(progress_context, work, done, total);
}
