#pragma once
// A configuration database whose rows can be neither read nor written (parameters are read,
// not written), except the user rows that the access gate reads before any resource runs: handlers meet failing reads and
// writes while the request still reaches them. Real paths; connections of the calling
// process must be closed first (qvdb_close_all).

#include <string>

// 0, or -1 when the file could not be changed.
int qv_test_break_database(const std::string &db);
// Undoes qv_test_break_database.
int qv_test_mend_database(const std::string &db);
