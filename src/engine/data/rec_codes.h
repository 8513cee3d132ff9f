// Result codes of the record engine's data side: sessions, file slots, data files, records,
// region locking and the low-level file access under them.
//
// Success is 0 or a non-negative number (a session, file or region result); every failure is a
// distinct negative number naming the step that failed. The values are part of the engine's
// interface (the object layer stores and maps them), so they never change. Codes marked
// "objdb" are codes of our own, for checks the engine adds.
#pragma once

// ---- Arguments, state and contents (-1 to -99) ----------------------------------------------
constexpr int REC_E_DATA_FILE_EXISTS = -1;        // rec_create_data_file: path already exists
constexpr int REC_E_DATA_FILE_MISSING = -2;       // rec_open_data_file: no file at path
constexpr int REC_E_NO_NEXT_RECORD = -4;          // rec_read_next: current record is the last
constexpr int REC_E_NO_RECORDS = -17;             // rec_read_first: record_count is 0
constexpr int REC_E_NOTHING_TO_COMPACT = -19;     // rec_compact_data_file: no deleted records
constexpr int REC_E_ALREADY_DELETED = -21;        // rec_delete_record: record already deleted
constexpr int REC_E_RECOVER_FILE_MISSING = -30;   // rec_recover_data_file: no file at path
constexpr int REC_E_BAD_RECORD_LENGTH = -50;      // create: length neither 1-65499 nor -1
constexpr int REC_E_SESSION_NEVER_OPENED = -51;   // rec_find_free_slot: slots never set up
constexpr int REC_E_NO_FREE_SLOT = -52;           // rec_find_free_slot: all 15 slots in use
constexpr int REC_E_BAD_SESSION = -54;            // objdb: session number outside 0-9 or not open
constexpr int REC_E_BAD_FILE_NUMBER = -61;        // rec_check_file: file number outside 0-14
constexpr int REC_E_FILE_NOT_OPEN = -62;          // rec_check_file: slot not open
constexpr int REC_E_BAD_MAGIC = -72;              // rec_check_prefix: bytes 1-3 not the magic
constexpr int REC_E_WRITE_LENGTH = -73;           // rec_write_record_at: length outside 1-65000
constexpr int REC_E_NO_MEMORY_PATH = -74;         // rec_open_session: path buffer
constexpr int REC_E_NO_MEMORY_KEY_WORK = -75;     // rec_open_session: key work buffer
constexpr int REC_E_NO_CURRENT_RECORD = -76;      // rec_check_current_record
constexpr int REC_E_RECORD_TOO_LONG = -78;        // objdb: record body longer than the buffer
constexpr int REC_E_BAD_RECORD_ADDRESS = -35;     // objdb: address before the record area
constexpr int REC_E_RECORD_LENGTH_MISMATCH = -36; // objdb: fixed-length record header says
                                                  // another length than record_length
constexpr int REC_E_CLOSE_FAILED = -82;           // rec_close_file: closing the handle failed
constexpr int REC_E_BAD_FLUSH_OPTION = -93;       // rec_set_flush: not Y, y, N, n
constexpr int REC_E_TRUNCATE_FAILED = -96;        // rec_compact_data_file: cutting the file
constexpr int REC_E_BAD_PRECISION = -97;          // rec_set_precision: negative
constexpr int REC_E_BAD_SCRAMBLE_KEY = -98;       // objdb: OBJDB_SCRAMBLE_KEY malformed
constexpr int REC_E_NO_MEMORY_COMPACT = -99;      // objdb: rec_compact_data_file: its
                                                  // transfer buffers (nothing changed)

// ---- Locking and field table (-200 to -222) -------------------------------------------------
constexpr int REC_E_BAD_LOCKING_OPTION = -200;    // rec_set_locking: not Y, y, N, n
constexpr int REC_E_LOCK_DENIED = -201;           // platform lock refused: another process
                                                  // holds the region (after retrying)
constexpr int REC_E_LOCK_INVALID = -203;          // platform lock: invalid request (bad class,
                                                  // negative length)
constexpr int REC_E_LOCK_FAILED = -204;           // platform lock: any other failure
constexpr int REC_E_LOCK_INDEX_OFF = -205;        // rec_lock_index_file: locking is off
constexpr int REC_E_LOCKING_ALREADY_ON = -206;    // rec_set_locking('y'): table exists
constexpr int REC_E_NO_MEMORY_LOCK_TABLE = -207;  // rec_set_locking('y'): no memory
constexpr int REC_E_LOCK_POSITION = -208;         // rec_lock_region: position unreadable
constexpr int REC_E_UNLOCK_EMPTY = -209;          // rec_lock_region: unlock reached empty entry
constexpr int REC_E_UNLOCK_NOT_FOUND = -210;      // rec_lock_region: unlock, no entry matches
constexpr int REC_E_LOCK_TABLE_FULL = -211;       // rec_lock_region: five regions recorded
constexpr int REC_E_LOCK_FILE_OFF = -213;         // rec_lock_data_file: locking is off
constexpr int REC_E_LOCK_RECORD_OFF = -214;       // rec_lock_record: locking is off
constexpr int REC_E_LOCK_RECORD_NUMBER = -215;    // rec_lock_record: number outside 1-count
constexpr int REC_E_RELEASE_OFF = -216;           // rec_release_all: locking is off
constexpr int REC_E_FIELD_WRITE = -218;           // rec_create_data_file: descriptor write
constexpr int REC_E_FIELD_TABLE_TOO_LARGE = -219; // rec_create_data_file: table > 65000 bytes
constexpr int REC_E_NO_LOCK_TABLE = -221;         // objdb: region lock without a lock table
constexpr int REC_E_KEY_EXISTS = -222;            // rec_write_record (checking mode)

// ---- Format version and header (-302 to -310) -----------------------------------------------
constexpr int REC_E_MAJOR_VERSION = -302;         // rec_check_prefix: major version not 2
constexpr int REC_E_MINOR_VERSION = -303;         // rec_check_prefix: minor version not 0
constexpr int REC_E_HEADER_SEEK = -304;           // rec_write_header: seek to 4
constexpr int REC_E_BAD_HEADER = -305;            // objdb: header fields inconsistent with each
                                                  // other or with the file's size
constexpr int REC_E_FILE_SIZE = -306;             // objdb: the file's size cannot be read
constexpr int REC_E_FLUSH_DUP = -309;             // rec_flush_file: commit of the file failed

// ---- Platform transfers (-1000 to -1101) ----------------------------------------------------
constexpr int REC_E_CREATE_FAILED = -1000;        // rec_create_data_file: creating the file
constexpr int REC_E_PREFIX_SEEK = -1001;          // rec_write_prefix: seek to 0
constexpr int REC_E_PREFIX_WRITE = -1002;         // rec_write_prefix: 4 bytes
constexpr int REC_E_HEADER_READ_SEEK = -1003;     // rec_read_header: seek to 4
constexpr int REC_E_HEADER_WRITE = -1004;         // rec_write_header: 20 bytes
constexpr int REC_E_OPEN_FAILED = -1012;          // rec_open_data_file: opening the file
constexpr int REC_E_HEADER_READ = -1013;          // rec_read_header: 20 bytes
constexpr int REC_E_PREFIX_CHECK_SEEK = -1014;    // rec_check_prefix: seek to 0
constexpr int REC_E_PREFIX_READ = -1015;          // rec_check_prefix: 4 bytes
constexpr int REC_E_RECORD_SEEK = -1022;          // rec_write_record_at: seek to the address
constexpr int REC_E_WRITE_FIRST_PIECE = -1024;    // rec_write_data: first 32500 bytes
constexpr int REC_E_WRITE_REST = -1025;           // rec_write_data: the rest / the one unit
constexpr int REC_E_READ_FIRST_PIECE = -1026;     // rec_read_record_at: first 32500 bytes
constexpr int REC_E_READ_REST = -1027;            // rec_read_record_at: the rest / one unit
constexpr int REC_E_RECORD_HEADER_SEEK = -1028;   // rec_read_record_header: seek
constexpr int REC_E_RECORD_HEADER_READ = -1029;   // rec_read_record_header: 3 bytes
constexpr int REC_E_DELETE_SEEK = -1035;          // rec_delete_record: seek to the record
constexpr int REC_E_RECOVER_OPEN = -1051;         // rec_recover_data_file: open
constexpr int REC_E_RECOVER_SEEK_END = -1052;     // rec_recover_data_file: seek to the end
constexpr int REC_E_LOCK_SEEK_BACK = -1101;       // rec_lock_region: seek back after a change

// ---- Whole-file lock at open and sessions ---------------------------------------------------
constexpr int REC_E_OPEN_LOCK = -2919;            // rec_open_data_file: whole-file lock failed
constexpr int REC_E_NO_FREE_SESSION = -4000;      // rec_open_session: all 10 sessions in use

// ---- Keyed record write and delete ----------------------------------------------------------
constexpr int REC_E_DATA_FILE_FULL = -47;         // objdb: rec_write_record: an append would
                                                  // take end_offset past 2147483647

// ---- Further record operations: reads by number, positions, delete, recall, rewrite --------
constexpr int REC_E_VARIABLE_LENGTH = -5;         // rec_read_last, rec_read_previous: the file
                                                  // has variable-length records
constexpr int REC_E_NO_PREVIOUS_RECORD = -6;      // rec_read_previous: current record is 1
constexpr int REC_E_NUMBER_NOT_DELETED = -7;      // rec_recall_by_number: record is live
constexpr int REC_E_NUMBER_ALREADY_DELETED = -8;  // rec_delete_by_number
constexpr int REC_E_VALUE_ALREADY_DELETED = -14;  // rec_delete_by_key_value
constexpr int REC_E_VALUE_NOT_DELETED = -15;      // rec_recall_by_key_value: record is live
constexpr int REC_E_REWRITE_LENGTH = -16;         // rec_compare_keys: new length differs from
                                                  // the old record's
constexpr int REC_E_LAST_NO_RECORDS = -18;        // rec_read_last: record_count is 0
constexpr int REC_E_KEYS_DIFFER = -20;            // rec_compare_keys: a key part changed
constexpr int REC_E_ENTRY_NOT_DELETED = -22;      // rec_recall_record: record at the key's
                                                  // current entry is live
constexpr int REC_E_CURRENT_ALREADY_DELETED = -23;  // rec_delete_current
constexpr int REC_E_CURRENT_NOT_DELETED = -24;    // rec_recall_current: record is live
constexpr int REC_E_REWRITE_NUMBER_DELETED = -32; // rec_rewrite_by_number: record is deleted
constexpr int REC_E_REWRITE_ENTRY_DELETED = -33;  // rec_rewrite_record: record is deleted
constexpr int REC_E_REWRITE_VALUE_DELETED = -34;  // rec_rewrite_by_key_value: record is deleted
constexpr int REC_E_TEXT_TARGET_TOO_SMALL = -37;  // objdb: rec_normalize_text_n: the source
                                                  // does not fit the target
constexpr int REC_E_BAD_RECORD_NUMBER = -77;      // rec_locate_record: number outside 1 to
                                                  // record_count
constexpr int REC_E_REWRITE_NO_CURRENT = -79;     // rec_rewrite_current: no valid current record
constexpr int REC_E_NO_VALID_CURRENT = -80;       // rec_delete_current, rec_recall_current:
                                                  // current number outside 1 to record_count
constexpr int REC_E_REWRITE_CURRENT_DELETED = -310;  // rec_rewrite_current: record is deleted
constexpr int REC_E_DELETE_NUMBER_SEEK = -1030;   // rec_delete_by_number: seek to the record
constexpr int REC_E_RECALL_NUMBER_SEEK = -1031;   // rec_recall_by_number: seek to the record
constexpr int REC_E_DELETE_VALUE_SEEK = -1033;    // rec_delete_by_key_value: seek
constexpr int REC_E_RECALL_VALUE_SEEK = -1034;    // rec_recall_by_key_value: seek
constexpr int REC_E_RECALL_ENTRY_SEEK = -1036;    // rec_recall_record: seek
constexpr int REC_E_DELETE_CURRENT_SEEK = -1037;  // rec_delete_current: seek
constexpr int REC_E_RECALL_CURRENT_SEEK = -1038;  // rec_recall_current: seek

// ---- File and version information, dBASE III tables ----------------------------------------
constexpr int REC_E_DBF_TARGET_EXISTS = -25;      // rec_export_dbf: the table path exists
constexpr int REC_E_DBF_FIELD_COUNT = -26;        // rec_export_dbf: field count below 0 or
                                                  // above 128
constexpr int REC_E_DBF_VARIABLE_LENGTH = -27;    // rec_export_dbf: variable-length records
constexpr int REC_E_DBF_RECORD_TOO_LONG = -28;    // rec_export_dbf: table record above 65535
constexpr int REC_E_DBF_NO_MEMORY_TABLE = -31;    // rec_export_dbf: buffer of the field table
constexpr int REC_E_DBF_NO_MEMORY_FIELDS = -32;   // rec_export_dbf: built field entries
constexpr int REC_E_FIELD_TABLE_BUFFER = -38;     // objdb: rec_read_field_table_n: the table
                                                  // does not fit the caller's capacity
constexpr int REC_E_DBF_BAD_HEADER = -40;         // objdb: rec_import_dbf: header length below
                                                  // 33, record length outside 2-65001, field
                                                  // descriptors that do not fit the header or
                                                  // whose lengths do not sum to the record
constexpr int REC_E_DBF_SIZE_MISMATCH = -41;      // objdb: rec_import_dbf: the file is longer
                                                  // than header length plus rows (and an
                                                  // end-of-file mark), or its size cannot be
                                                  // read
constexpr int REC_E_DBF_DESCRIPTOR_READ = -42;    // objdb: rec_import_dbf: reading the field
                                                  // descriptors came short
constexpr int REC_E_DBF_FIELD_OUTSIDE = -43;      // objdb: rec_export_dbf: a field entry of
                                                  // length 0, above 255, or reading bytes past
                                                  // the engine record
constexpr int REC_E_DBF_VALUE_TOO_LONG = -44;     // objdb: rec_export_dbf: a formatted value
                                                  // is longer than its field
constexpr int REC_E_DBF_TARGET_CLOSE = -46;       // objdb: rec_export_dbf: closing the table
constexpr int REC_E_FORMAT_KIND = -81;            // rec_format_version: kind not 0, 1 or 2
constexpr int REC_E_DBF_HEAD_READ = -84;          // rec_import_dbf: first 12 bytes
constexpr int REC_E_DBF_OPEN = -85;               // rec_import_dbf: opening the table
constexpr int REC_E_DBF_ROWS_SEEK = -86;          // rec_import_dbf: seek to the header length
constexpr int REC_E_DBF_NO_MEMORY_ROW = -87;      // rec_import_dbf: row buffer
constexpr int REC_E_DBF_ROW_READ = -88;           // rec_import_dbf: a row came short, or the
                                                  // file holds fewer rows than its count says
                                                  // (found before anything is created)
constexpr int REC_E_DBF_CLOSE = -89;              // rec_import_dbf: closing the table
constexpr int REC_E_DBF_CREATE = -90;             // rec_export_dbf: creating the table
constexpr int REC_E_FIELD_TABLE_READ = -220;      // rec_read_field_table: short read
constexpr int REC_E_FIELD_TABLE_SEEK = -1003;     // rec_read_field_table: seek to 24 (the
                                                  // number of rec_read_header's seek)
constexpr int REC_E_FORMAT_SEEK = -1039;          // rec_format_version: seek to 0
constexpr int REC_E_FORMAT_READ = -1040;          // rec_format_version: the version byte
constexpr int REC_E_DBF_HEAD_WRITE = -1041;       // rec_export_dbf: table header bytes 0-11
constexpr int REC_E_DBF_HEAD_REST_WRITE = -1042;  // rec_export_dbf: table header bytes 12-31
constexpr int REC_E_DBF_BAD_TYPE = -1043;         // rec_export_dbf: dBASE type not C, D, L, N
constexpr int REC_E_DBF_DESCRIPTOR_WRITE = -1044; // rec_export_dbf: a field descriptor
constexpr int REC_E_DBF_TERMINATOR_WRITE = -1045; // rec_export_dbf: the 0x0D byte
constexpr int REC_E_DBF_ENGINE_TYPE = -1046;      // rec_export_dbf: engine type letter outside
                                                  // H h i L U l c s d f
constexpr int REC_E_DBF_VALUE_WRITE = -1047;      // rec_export_dbf: a field value
constexpr int REC_E_DBF_LENGTH_SEEK = -1048;      // rec_export_dbf: seek to offset 10
constexpr int REC_E_DBF_LENGTH_WRITE = -1049;     // rec_export_dbf: the record length
constexpr int REC_E_DBF_FLAG_WRITE = -1050;       // rec_export_dbf: a row's deletion flag
