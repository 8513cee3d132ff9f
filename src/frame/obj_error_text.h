// The generic error text of a result code.
#pragma once

constexpr int OBJ_ERROR_TEXT_BYTES = 64;  // the caller's buffer holds at least this much
