// Comment blanking with two flags (inside a comment, a slash pending) and the previous character.
// Since the asterisk of an opening slash-asterisk also counts as the previous character of the
// next one, slash, asterisk, slash in a row is a whole comment. Besides, the blanking keeps the
// current line's first characters and the line where the open comment began, for the note
// written when the text ends inside a comment.
#include "text/text_comments.h"

#include <cstdlib>
#include <cstring>

#include "text/text_format.h"
#include "util32.h"

namespace {

// The first TEXT_LINE_SHOWN characters of a line of the source, as they stand in the source.
struct shown_line {
  char text[TEXT_LINE_SHOWN + 1];
  int length;
  void clear() {
    length = 0;
    text[0] = '\0';
  }
  void add(int c) {
    if (length >= TEXT_LINE_SHOWN) return;
    text[length++] = static_cast<char>(c);
    text[length] = '\0';
  }
};

}  // namespace

int obj_blank_comments(FILE* source, FILE* work) {
  bool in_comment = false;
  bool slash_pending = false;
  int previous = 0;
  int32_t line_number = 1;
  int32_t open_line_number = 0;  // the line where the comment now open began
  bool open_line_done = true;    // the open comment's line has been kept up to its end
  shown_line current;
  shown_line open_line;
  current.clear();
  open_line.clear();
  int c;
  // Both streams are the import's own (one request at a time), so the characters move without
  // the streams' locks.
  while ((c = getc_unlocked(source)) != EOF) {
    if (c == '\n') {
      ++line_number;
      current.clear();
      open_line_done = true;
    } else {
      current.add(c);
      if (!open_line_done) open_line.add(c);
    }
    if (in_comment) {
      if (c == '/' && previous == '*') in_comment = false;
      putc_unlocked(c == '\n' || c == '\r' ? c : ' ', work);
    } else if (slash_pending && c == '*') {
      slash_pending = false;
      in_comment = true;
      open_line_number = line_number;
      open_line = current;
      open_line_done = false;
      std::fputs("  ", work);
    } else {
      if (slash_pending) putc_unlocked('/', work);
      slash_pending = c == '/';
      if (!slash_pending) putc_unlocked(c, work);
    }
    previous = c;
  }
  std::putc(TEXT_END_CHAR, work);
  if (in_comment)
    std::fprintf(work, "%s%d\n%s", TEXT_OPEN_COMMENT_MARK, static_cast<int>(open_line_number),
                 open_line.text);
  if (std::fflush(work) != 0 || std::ferror(work) || std::ferror(source)) return -1;
  return 0;
}

int obj_open_comment_note(FILE* work, int32_t* line_number, char* line, int line_bytes) {
  // The mark's own first character 26 follows the one that ended the reading.
  for (const char* m = TEXT_OPEN_COMMENT_MARK; *m != '\0'; ++m) {
    if (std::getc(work) != static_cast<unsigned char>(*m)) return 0;
  }
  char digits[16];
  int n = 0;
  int c;
  while ((c = std::getc(work)) != EOF && c != '\n') {
    if (c < '0' || c > '9' || n >= static_cast<int>(sizeof digits) - 1) return 0;
    digits[n++] = static_cast<char>(c);
  }
  if (c != '\n' || n == 0) return 0;
  digits[n] = '\0';
  int length = 0;
  while ((c = std::getc(work)) != EOF && length < line_bytes - 1 && length < TEXT_LINE_SHOWN)
    line[length++] = static_cast<char>(c);
  line[length] = '\0';
  text_remove_initial_and_trailing_blanks(line);
  *line_number = static_cast<int32_t>(std::strtol(digits, nullptr, 10));
  return 1;
}
