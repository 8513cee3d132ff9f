// Comment blanking: the first pass of an import copies the object text into its work file with
// every comment turned into blanks, so that the reader never sees a comment and every line keeps
// its number.
#pragma once

#include <cstdio>

// Copies source to work, one character at a time: every character of a comment, its slash-
// asterisk and asterisk-slash included, becomes a blank, except newlines and carriage returns,
// which are kept. Comments are not nested; an asterisk-slash outside a comment is plain text.
// The work text ends with the character 26; a slash at the very end of the source is dropped.
// 0, or -1 when writing the work file failed.
int obj_blank_comments(FILE* source, FILE* work);
