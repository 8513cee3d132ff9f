// The two reporters of the list loaders: each builds its message in a text of LO_MESSAGE_BYTES
// bytes and shows it through m_printf as a finished text, never as a format, so a '%' in a name
// or path is shown as it is.
//
// A message never runs past its text. When the texts passed in (a path, an attribute name of up
// to 6143 bytes) would make it longer, the texts share the room left by the message's fixed
// words evenly, a text shorter than its share keeping all of it, and each shortened text ends
// with "..."; so the step code, the error number and every label always show.
#include "api/lo_report.h"

#include <cstdio>
#include <cstring>

#include "util32.h"

namespace {

constexpr char CUT_MARK[] = "...";  // ends a text shortened to fit the message
constexpr size_t CUT_MARK_LENGTH = sizeof CUT_MARK - 1;
constexpr int OBJ_TEXTS = 5;   // code, path, tag, name, information
constexpr int LIST_TEXTS = 3;  // code, item, information

// How much of one text a message shows, and the mark written after it.
struct shown_text {
  int length;
  const char* mark;
};

const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// Sets shown[i] for each of the count texts so that all of them together take at most room
// characters, marks included.
void share_room(const char* const* texts, shown_text* shown, int count, size_t room) {
  size_t length[OBJ_TEXTS];
  size_t allotted[OBJ_TEXTS];
  bool settled[OBJ_TEXTS];
  size_t total = 0;
  for (int i = 0; i < count; ++i) {
    length[i] = std::strlen(texts[i]);
    allotted[i] = length[i];
    settled[i] = false;
    total += length[i];
  }
  if (total > room) {
    // Texts within an even share of what is left keep their length; the others split the rest.
    size_t left = room;
    int open = count;
    for (bool changed = true; changed && open > 0;) {
      changed = false;
      const size_t share = left / static_cast<size_t>(open);
      for (int i = 0; i < count; ++i) {
        if (settled[i] || length[i] > share) continue;
        settled[i] = true;
        left -= length[i];
        --open;
        changed = true;
      }
    }
    size_t extra = open > 0 ? left % static_cast<size_t>(open) : 0;
    for (int i = 0; i < count; ++i) {
      if (settled[i]) continue;
      allotted[i] = left / static_cast<size_t>(open) + (extra > 0 ? 1 : 0);
      if (extra > 0) --extra;
    }
  }
  for (int i = 0; i < count; ++i) {
    const bool cut = allotted[i] < length[i] && allotted[i] >= CUT_MARK_LENGTH;
    shown[i].length = static_cast<int>(cut ? allotted[i] - CUT_MARK_LENGTH : allotted[i]);
    shown[i].mark = cut ? CUT_MARK : "";
  }
}

// The room left for the texts in a message whose fixed words take fixed characters.
size_t room_beside(int fixed) {
  const int room = static_cast<int>(LO_MESSAGE_BYTES) - 1 - fixed;
  return room > 0 ? static_cast<size_t>(room) : 0;
}

int write_obj_error(char* out, size_t size, const char* const* t, const shown_text* s,
                    int error) {
  return std::snprintf(out, size,
                       "Error '%.*s%s' occurred in processing file '%.*s%s'.\n Tag='%.*s%s', "
                       "Name='%.*s%s', Error='%d'.\nAdditional Information='%.*s%s'",
                       s[0].length, t[0], s[0].mark, s[1].length, t[1], s[1].mark, s[2].length,
                       t[2], s[2].mark, s[3].length, t[3], s[3].mark, error, s[4].length, t[4],
                       s[4].mark);
}

int write_list_error(char* out, size_t size, const char* const* t, const shown_text* s) {
  return std::snprintf(out, size,
                       "Error '%.*s%s' occurred in processing a list.\n Item='%.*s%s'\n"
                       "Additional Information='%.*s%s'",
                       s[0].length, t[0], s[0].mark, s[1].length, t[1], s[1].mark, s[2].length,
                       t[2], s[2].mark);
}

}  // namespace

void lo_report_obj_error(const char* code, const char* path, const char* tag, const char* name,
                         const char* information, int error) {
  const char* texts[OBJ_TEXTS] = {text_or_empty(code), text_or_empty(path), text_or_empty(tag),
                                  text_or_empty(name), text_or_empty(information)};
  shown_text shown[OBJ_TEXTS];
  for (shown_text& s : shown) s = {0, ""};
  const int fixed = write_obj_error(nullptr, 0, texts, shown, error);
  share_room(texts, shown, OBJ_TEXTS, room_beside(fixed));
  char message[LO_MESSAGE_BYTES];
  write_obj_error(message, sizeof message, texts, shown, error);
  m_printf("%s", message);
}

void lo_report_list_error(const char* code, const char* item, const char* information) {
  const char* texts[LIST_TEXTS] = {text_or_empty(code), text_or_empty(item),
                                   text_or_empty(information)};
  shown_text shown[LIST_TEXTS];
  for (shown_text& s : shown) s = {0, ""};
  const int fixed = write_list_error(nullptr, 0, texts, shown);
  share_room(texts, shown, LIST_TEXTS, room_beside(fixed));
  char message[LO_MESSAGE_BYTES];
  write_list_error(message, sizeof message, texts, shown);
  m_printf("%s", message);
}
