// The operations of the text import and export as the dispatcher registers them: op 15 and
// op 16 (text_import.h) and op 17 (text_export.h).
#pragma once

#include "text/text_export.h"
#include "text/text_import.h"
