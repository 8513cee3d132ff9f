// Sessions, options, scrambling flags and file slots: the limits of the fixed tables and the
// option characters each setter accepts.
#include "engine_fixture.h"

namespace {

using SessionTest = EngineTest;

TEST_F(SessionTest, EleventhSessionIsRefusedAndTheLowestFreeNumberIsReused) {
  // The fixture's own session already holds number 0, so the loop opens only the remaining ones,
  // and opened[i] == i shows that numbers are handed out in ascending order.
  std::vector<int> opened = {session};
  for (int i = 1; i < REC_SESSION_COUNT; ++i) opened.push_back(rec_open_session());
  for (int i = 0; i < REC_SESSION_COUNT; ++i) EXPECT_EQ(opened[i], i);
  EXPECT_EQ(rec_open_session(), REC_E_NO_FREE_SESSION);
  // Session 6 is closed before 3, so reusing the most recently freed number would give 6 first;
  // getting 3 and then 6 shows that the lowest free number wins.
  ASSERT_EQ(rec_close_session(6), 0);
  ASSERT_EQ(rec_close_session(3), 0);
  EXPECT_EQ(rec_open_session(), 3);
  EXPECT_EQ(rec_open_session(), 6);
}

TEST_F(SessionTest, OperationsOnAFreeOrOutOfRangeSessionAreRefused) {
  ASSERT_EQ(rec_close_session(session), 0);
  EXPECT_EQ(rec_close_session(session), REC_E_BAD_SESSION);
  // The first value is in range but was just closed; 10 is the first number past the table, whose
  // sessions run from 0 to 9.
  for (int bad : {session, -1, 10, 1000}) {
    EXPECT_EQ(rec_set_locking('y', bad), REC_E_BAD_SESSION) << bad;
    EXPECT_EQ(rec_check_file(0, bad), REC_E_BAD_SESSION) << bad;
    EXPECT_LT(rec_find_free_slot(bad), 0) << bad;
    EXPECT_LT(rec_create_data_file(path("x").c_str(), -1, 0, nullptr, bad), 0) << bad;
  }
  // The session must be checked before the disk is touched, or a refused create would leave an
  // empty file behind.
  EXPECT_FALSE(path_exists(path("x")));
}

TEST_F(SessionTest, OpeningASessionClearsTheScramblingFlagsOfFileNumbers0To14) {
  // The flag table has one entry more than there are file slots: this sets flags 0 to 15, and the
  // open clears 0 to 14, so flag 15 keeps its 1.
  for (int f = 0; f < REC_SCRAMBLE_FLAG_COUNT; ++f) rec_set_scrambling(f, 1);
  int second = rec_open_session();
  ASSERT_GE(second, 0);
  for (int f = 0; f < REC_FILE_SLOT_COUNT; ++f) EXPECT_EQ(rec_get_scrambling(f), 0) << f;
  EXPECT_EQ(rec_get_scrambling(15), 1);
}

TEST_F(SessionTest, ScramblingFlagsOutsideTheTableAreIgnored) {
  rec_set_scrambling(15, 1);
  rec_set_scrambling(16, 1);
  rec_set_scrambling(-1, 1);
  EXPECT_EQ(rec_get_scrambling(15), 1);
  EXPECT_EQ(rec_get_scrambling(16), 0);
  EXPECT_EQ(rec_get_scrambling(-1), 0);
}

TEST_F(SessionTest, OptionSetters) {
  rec_session_state& s = rec_sessions[session];
  EXPECT_EQ(s.locking, 'n');
  EXPECT_EQ(s.reuse, 'n');
  EXPECT_EQ(s.flush, 'n');
  EXPECT_EQ(s.precision, REC_DEFAULT_PRECISION);

  EXPECT_EQ(rec_set_locking('x', session), REC_E_BAD_LOCKING_OPTION);
  EXPECT_EQ(rec_set_locking('n', session), 0);  // off without a table is fine
  EXPECT_EQ(rec_set_locking('Y', session), 0);
  ASSERT_NE(s.lock_table, nullptr);
  // An offset of -1 marks a free entry, so a new table must be filled with it; zeroed memory would
  // read as locks at offset 0.
  EXPECT_EQ(s.lock_table->entries[14][5][4].offset, -1);
  rec_lock_table* table = s.lock_table;
  // A repeated 'y' must keep the same table, because a new one would lose the locks recorded in
  // it.
  EXPECT_EQ(rec_set_locking('y', session), REC_E_LOCKING_ALREADY_ON);
  EXPECT_EQ(s.lock_table, table);
  EXPECT_EQ(s.locking, 'y');
  EXPECT_EQ(rec_set_locking('N', session), 0);
  EXPECT_EQ(s.lock_table, nullptr);
  EXPECT_EQ(s.locking, 'n');

  EXPECT_EQ(rec_set_reuse('Y', session), 0);
  EXPECT_EQ(s.reuse, 'y');
  // Here 'x' is accepted and turns reuse off, whereas the flush setter below refuses it and keeps
  // the 'y' set before.
  EXPECT_EQ(rec_set_reuse('x', session), 0);
  EXPECT_EQ(s.reuse, 'n');

  EXPECT_EQ(rec_set_flush('y', session), 0);
  EXPECT_EQ(rec_set_flush('x', session), REC_E_BAD_FLUSH_OPTION);
  EXPECT_EQ(s.flush, 'y');
  EXPECT_EQ(rec_set_flush('N', session), 0);
  EXPECT_EQ(s.flush, 'n');

  EXPECT_EQ(rec_set_precision(-1, session), REC_E_BAD_PRECISION);
  EXPECT_EQ(s.precision, REC_DEFAULT_PRECISION);
  EXPECT_EQ(rec_set_precision(0, session), 0);
  EXPECT_EQ(s.precision, 0);
}

TEST_F(SessionTest, SixteenthFileIsRefusedAndAClosedNumberIsReusedLowestFirst) {
  for (int i = 0; i < REC_FILE_SLOT_COUNT; ++i) {
    std::string name = "f" + std::to_string(i);
    ASSERT_EQ(create_variable(name.c_str()), i);
  }
  EXPECT_EQ(create_variable("f15"), REC_E_NO_FREE_SLOT);
  EXPECT_FALSE(path_exists(path("f15")));
  EXPECT_EQ(rec_find_free_slot(session), REC_E_NO_FREE_SLOT);
  ASSERT_EQ(rec_close_file(9, session), 0);
  ASSERT_EQ(rec_close_file(4, session), 0);
  // The names are reopened crosswise: f9 gets 4 and f4 gets 9, so a number belongs to the slot and
  // not to the file that had it.
  EXPECT_EQ(rec_open_data_file(path("f9").c_str(), session), 4);
  EXPECT_EQ(rec_open_data_file(path("f4").c_str(), session), 9);
}

TEST_F(SessionTest, FileChecks) {
  EXPECT_EQ(rec_check_file(-1, session), REC_E_BAD_FILE_NUMBER);
  EXPECT_EQ(rec_check_file(15, session), REC_E_BAD_FILE_NUMBER);
  EXPECT_EQ(rec_check_file(0, session), REC_E_FILE_NOT_OPEN);
  EXPECT_EQ(rec_check_current_record(0, session), REC_E_FILE_NOT_OPEN);
  int f = create_variable("a");
  ASSERT_EQ(f, 0);
  EXPECT_EQ(rec_check_file(f, session), 0);
  // Creating a file positions on no record, so the file check passes while the current-record
  // check still fails.
  EXPECT_EQ(rec_check_current_record(f, session), REC_E_NO_CURRENT_RECORD);
  ASSERT_EQ(rec_close_file(f, session), 0);
  EXPECT_EQ(rec_check_file(f, session), REC_E_FILE_NOT_OPEN);
  EXPECT_EQ(rec_close_file(f, session), REC_E_FILE_NOT_OPEN);
}

}  // namespace
