// One reset of all process-wide engine state, for the fixtures of tests that drive the engine
// directly: before a test starts and after it ends, so tests do not see each other's leftovers.
#pragma once

// Cancels injected file faults; closes every index file, data file and session still open (a
// file whose close fails has its handle closed and its slot freed); clears the scrambling key
// and flags, the key and node cache settings of the environment, and sets opens for writing.
void reset_engine_state();
