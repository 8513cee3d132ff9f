// Comment blanking with two flags (inside a comment, a slash pending) and the previous character.
// Since the asterisk of an opening slash-asterisk also counts as the previous character of the
// next one, slash, asterisk, slash in a row is a whole comment.
#include "text/text_comments.h"

#include "text/text_format.h"

int obj_blank_comments(FILE* source, FILE* work) {
  bool in_comment = false;
  bool slash_pending = false;
  int previous = 0;
  int c;
  while ((c = std::getc(source)) != EOF) {
    if (in_comment) {
      if (c == '/' && previous == '*') in_comment = false;
      std::putc(c == '\n' || c == '\r' ? c : ' ', work);
    } else if (slash_pending && c == '*') {
      slash_pending = false;
      in_comment = true;
      std::fputs("  ", work);
    } else {
      if (slash_pending) std::putc('/', work);
      slash_pending = c == '/';
      if (!slash_pending) std::putc(c, work);
    }
    previous = c;
  }
  std::putc(TEXT_END_CHAR, work);
  if (std::fflush(work) != 0 || std::ferror(work) || std::ferror(source)) return -1;
  return 0;
}
