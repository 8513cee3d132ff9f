// In-memory state of open index files and the session's node work buffers.
#include "engine/index/rec_index_buffers.h"

#include <cstdlib>

#include "engine/data/rec_session.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_index_state.h"
#include "engine/index/rec_node_ops.h"

namespace {

// Keys that are not positioned borrow the shared node buffer; point them at the current one.
void repoint_shared_buffers(rec_session_state* ss) {
  // A key may still be null here, because the control phase sets key_count before the keys phase
  // fills the entries.
  for (auto& slot : ss->slots) {
    for (index_control* ix : slot.index_links) {
      if (ix == nullptr) continue;
      for (int k = 0; k < ix->key_count; ++k) {
        if (ix->keys[k] != nullptr && ix->keys[k]->positioned != 'y') {
          ix->keys[k]->node_buffer = ss->node_buffer;
          // The new buffer holds zeros, not the node the key last read, so an entry position in it
          // would mean nothing.
          ix->keys[k]->current_entry = -1;
        }
      }
    }
  }
}

// Frees nothing itself on failure: what it has allocated already hangs from the key states, and
// the caller releases it through rec_free_index_buffers.
int alloc_buffers(index_control* ix, const int32_t* node_sizes, const char* flags) {
  for (int k = 0; k < ix->key_count; ++k) {
    key_state* ks = ix->keys[k];
    int32_t n = node_sizes[k];
    // Set before any allocation, since rec_free_index_buffers frees node_buffer only for a 'y'
    // key. A failure part way then still frees exactly what the key owns.
    ks->positioned = flags[k] == 'y' ? 'y' : 'n';
    ks->root_copy = static_cast<uint8_t*>(std::calloc(size_t(n), 1));
    if (ks->root_copy == nullptr) return REC_E_NO_MEM_ROOT;
    if (ks->positioned == 'y') {
      ks->node_buffer = static_cast<uint8_t*>(std::calloc(size_t(n), 1));
      if (ks->node_buffer == nullptr) return REC_E_NO_MEM_NODE;
      ks->path_area = static_cast<int32_t*>(std::calloc(REC_PATH_ENTRIES, sizeof(int32_t)));
      if (ks->path_area == nullptr) return REC_E_NO_MEM_PATH;
      // -1 ends a path, so this marks it as empty; the zero left by calloc would read as an
      // address.
      ks->path_area[0] = -1;
    }
  }
  return 0;
}

}  // namespace

int rec_yes_no(char* flag) {
  if (*flag == 'Y') *flag = 'y';
  if (*flag == 'N') *flag = 'n';
  return *flag == 'y' || *flag == 'n' ? 0 : REC_E_FLAG;
}

// The number is not reserved in index_links: the link stays null until the control phase stores
// the block, so a second call before that gives the same number again. With links 0 and 2 set, the
// result is 1.
int rec_take_index_number(int file_number, int* index_number, int session) {
  rec_file_slot& slot = rec_sessions[session].slots[file_number];
  if (slot.index_count + 1 > REC_INDEX_LINK_COUNT) return REC_E_TOO_MANY_INDEXES;
  for (int i = 0; i < REC_INDEX_LINK_COUNT; ++i) {
    if (slot.index_links[i] == nullptr) {
      slot.index_count = int16_t(slot.index_count + 1);
      *index_number = i;
      return 0;
    }
  }
  return REC_E_TOO_MANY_INDEXES;
}

int rec_alloc_index_buffers(int file_number, int index_number, int key_count,
                            const int32_t* node_sizes, const char* flags, int phase,
                            int session) {
  rec_session_state* ss = &rec_sessions[session];
  rec_file_slot& slot = ss->slots[file_number];
  int rc = 0;
  if (phase == REC_PHASE_ALL || phase == REC_PHASE_CONTROL) {
    auto* ix = static_cast<index_control*>(std::calloc(1, sizeof(index_control)));
    if (ix == nullptr) {
      rec_free_index_buffers(file_number, index_number, session);
      return REC_E_NO_MEM_CONTROL;
    }
    // Zero could be a real handle and a real key number, so both "none" values must be set to -1
    // explicitly.
    ix->handle = -1;
    ix->changed = 'n';
    ix->unfinished.key = -1;
    ix->key_count = int16_t(key_count);
    slot.index_links[index_number] = ix;
  }
  // The later phases work on the control block the first one linked, so the phases must run in
  // order.
  index_control* ix = slot.index_links[index_number];
  if (phase == REC_PHASE_ALL || phase == REC_PHASE_KEYS) {
    ix->key_count = int16_t(key_count);
    for (int k = 0; k < key_count; ++k) {
      auto* ks = static_cast<key_state*>(std::calloc(1, sizeof(key_state)));
      if (ks == nullptr) {
        rec_free_index_buffers(file_number, index_number, session);
        return REC_E_NO_MEM_KEY_STATE;
      }
      ks->current_entry = -1;
      ks->positioned = 'n';
      // Linked at once, so that a failure at a later key frees this one too.
      ix->keys[k] = ks;
    }
  }
  if (phase == REC_PHASE_ALL || phase == REC_PHASE_BUFFERS) {
    rc = alloc_buffers(ix, node_sizes, flags);
    int32_t largest = 0;
    // The keys share the work buffers, write copy and cache, so the largest node decides their
    // size: nodes of 512, 2048 and 1024 bytes give 2048.
    for (int k = 0; rc == 0 && k < key_count; ++k) {
      if (node_sizes[k] > largest) largest = node_sizes[k];
    }
    if (rc == 0) rc = rec_size_work_buffers(largest, session);
    if (rc == 0) {
      std::free(ix->write_copy);
      ix->write_copy = static_cast<uint8_t*>(std::malloc(size_t(largest)));
      if (ix->write_copy == nullptr) rc = REC_E_NO_MEM_NODE;
    }
    if (rc == 0) {
      rec_node_cache_free(&ix->cache);
      rec_node_cache_open(&ix->cache, largest);
    }
    if (rc < 0) {
      rec_free_index_buffers(file_number, index_number, session);
      return rc;
    }
    for (int k = 0; k < key_count; ++k) {
      // Needed even after rec_size_work_buffers, which returns early without repointing anything
      // when the buffers are already large enough.
      if (ix->keys[k]->positioned != 'y') ix->keys[k]->node_buffer = ss->node_buffer;
    }
  }
  return 0;
}

void rec_free_index_buffers(int file_number, int index_number, int session) {
  rec_file_slot& slot = rec_sessions[session].slots[file_number];
  index_control* ix = slot.index_links[index_number];
  if (ix != nullptr) {
    for (key_state*& ks : ix->keys) {
      if (ks == nullptr) continue;
      std::free(ks->path_area);
      // Other keys only borrow the session's shared buffer; freeing it here would take it from
      // every other borrower.
      if (ks->positioned == 'y') std::free(ks->node_buffer);
      std::free(ks->root_copy);
      std::free(ks);
      ks = nullptr;
    }
    std::free(ix->split_images);
    std::free(ix->write_copy);
    rec_node_cache_free(&ix->cache);
    std::free(ix);
    slot.index_links[index_number] = nullptr;
  }
  // Lowered even without a control block, because rec_take_index_number counted the file before
  // the block existed.
  if (slot.index_count > 0) slot.index_count = int16_t(slot.index_count - 1);
  // The session's node work buffers serve open index files only: with the last one closed they
  // go, so that nothing is left behind when the session ends.
  rec_session_state* ss = &rec_sessions[session];
  // This file's own link is already null, so any link found belongs to another open index file.
  for (const rec_file_slot& s : ss->slots) {
    for (const index_control* other : s.index_links) {
      if (other != nullptr) return;
    }
  }
  std::free(ss->split_buffer);
  std::free(ss->node_buffer);
  ss->split_buffer = nullptr;
  ss->node_buffer = nullptr;
  ss->split_buffer_size = 0;
}

int rec_size_work_buffers(int32_t node_size, int session) {
  rec_session_state* ss = &rec_sessions[session];
  uint32_t want = uint32_t(node_size) + REC_SPLIT_EXTRA;
  // The buffers only grow. The one recorded size covers both, as the node buffer is always 4 bytes
  // larger than the split buffer.
  if (ss->split_buffer != nullptr && ss->split_buffer_size >= want) return 0;
  uint32_t before = ss->split_buffer != nullptr ? ss->split_buffer_size : 0;
  std::free(ss->split_buffer);
  std::free(ss->node_buffer);
  ss->split_buffer = static_cast<uint8_t*>(std::calloc(want, 1));
  ss->node_buffer = static_cast<uint8_t*>(std::calloc(want + 4, 1));
  if (ss->split_buffer != nullptr && ss->node_buffer != nullptr) {
    ss->split_buffer_size = want;
    repoint_shared_buffers(ss);
    return 0;
  }
  std::free(ss->split_buffer);
  std::free(ss->node_buffer);
  ss->split_buffer = nullptr;
  ss->node_buffer = nullptr;
  ss->split_buffer_size = 0;
  int rc = REC_E_NO_MEM_WORK;
  // Falls back to the previous size so that index files already open keep working buffers. If
  // growing from 1028 to 4100 fails, 1028 and 1032 bytes are tried again, but the result is still
  // an error because the new node size is not served.
  if (before != 0) {
    ss->split_buffer = static_cast<uint8_t*>(std::calloc(before, 1));
    if (ss->split_buffer == nullptr) {
      rc = REC_E_WORK_AGAIN_SPLIT;
    } else {
      ss->node_buffer = static_cast<uint8_t*>(std::calloc(before + 4, 1));
      if (ss->node_buffer == nullptr) {
        std::free(ss->split_buffer);
        ss->split_buffer = nullptr;
        rc = REC_E_WORK_AGAIN_SHARED;
      } else {
        ss->split_buffer_size = before;
        rc = REC_E_NO_MEM_WORK;
      }
    }
  }
  // Also needed on failure: the old buffer is gone, so borrowing keys must get the restored one,
  // or null if there is none.
  repoint_shared_buffers(ss);
  return rc;
}
