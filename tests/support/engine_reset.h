// One reset of all process-wide engine state, for the fixtures of tests that drive the engine
// directly: before a test starts and after it ends, so tests do not see each other's leftovers.
#pragma once

// Cancels injected file faults; closes every index file, data file and session still open (a
// file whose close fails has its handle closed and its slot freed); clears the scrambling key
// and flags and the key, node cache and data cache settings of the environment; gives the data
// read cache's memory back; and sets opens for writing.
void reset_engine_state();
