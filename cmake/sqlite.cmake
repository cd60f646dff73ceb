# SQLite, compiled here from Debian's source package of it (scripts/install-deps.sh puts its
# single-file form under .deps/sqlite). Debian's library registers full-text search, R*Tree,
# session, dbstat and statement tables at every open and carries their code: in a program
# started once per request that was a fifth of a request with one database read, and most of
# its memory. This build keeps what the stored databases and the code rely on: the same
# release, file format and SQL, secure delete, thread safety, LIKE that never matches a blob.

set(QV_SQLITE_SOURCE "${CMAKE_SOURCE_DIR}/.deps/sqlite" CACHE PATH
    "folder holding SQLite's sqlite3.c and sqlite3.h (made by scripts/install-deps.sh)")
if(NOT EXISTS "${QV_SQLITE_SOURCE}/sqlite3.c" OR NOT EXISTS "${QV_SQLITE_SOURCE}/sqlite3.h")
  message(FATAL_ERROR "SQLite's source is not in ${QV_SQLITE_SOURCE}: run scripts/install-deps.sh")
endif()

add_library(qv_sqlite3 STATIC "${QV_SQLITE_SOURCE}/sqlite3.c")
target_include_directories(qv_sqlite3 SYSTEM PUBLIC "${QV_SQLITE_SOURCE}")
target_compile_definitions(qv_sqlite3 PRIVATE
  # What its configure script finds in glibc, here and on the recorder. Without them it
  # would, among others, sleep whole seconds for sqlite3_sleep(5) and seek before every read.
  HAVE_USLEEP=1 HAVE_FDATASYNC=1 HAVE_PREAD=1 HAVE_PWRITE=1 HAVE_PREAD64=1 HAVE_PWRITE64=1
  HAVE_LOCALTIME_R=1 HAVE_GMTIME_R=1 HAVE_ISNAN=1 HAVE_STRCHRNUL=1 HAVE_UTIME=1
  HAVE_MALLOC_H=1 HAVE_MALLOC_USABLE_SIZE=1 HAVE_STDINT_H=1 HAVE_INTTYPES_H=1
  # As Debian builds it: behaviour the stored data and the callers see.
  SQLITE_THREADSAFE=1
  SQLITE_SECURE_DELETE
  SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_USE_URI=1
  SQLITE_MAX_SCHEMA_RETRY=25
  SQLITE_OMIT_LOOKASIDE=1
  # Also changes how REPLACE writes: a row replaced by the same bytes is still a commit.
  SQLITE_ENABLE_PREUPDATE_HOOK
  # Not used here, and each costs every process that opens a database.
  SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_OMIT_JSON
  SQLITE_OMIT_DEPRECATED
  SQLITE_OMIT_SHARED_CACHE
  SQLITE_OMIT_PROGRESS_CALLBACK
  SQLITE_OMIT_DECLTYPE
  SQLITE_DEFAULT_MEMSTATUS=0)
# Its own options only: always optimised, one section per function (so that the CGI link
# can place the functions a request runs together), no sanitizer or fuzzer instrumentation
# and no warnings of ours, as when it came from the distribution's archive.
set_property(TARGET qv_sqlite3 PROPERTY COMPILE_OPTIONS
             -O2 -fno-strict-aliasing -ffunction-sections -fdata-sections -w)
set_property(TARGET qv_sqlite3 PROPERTY POSITION_INDEPENDENT_CODE ON)
target_link_libraries(qv_sqlite3 PUBLIC m Threads::Threads)
add_library(SQLite::SQLite3 ALIAS qv_sqlite3)
