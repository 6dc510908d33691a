# SQLite from Debian's source package, made into its one-file form by scripts/fetch-sqlite.sh in
# the build tree; the engine keeps its catalogues in it. When VYX_SQLITE_DIR is not given, the
# script runs once at configure time into this build folder.
include_guard(GLOBAL)
set(VYX_SQLITE_DIR "" CACHE PATH "Folder of the generated sqlite3.c and sqlite3.h (scripts/fetch-sqlite.sh)")
if(NOT VYX_SQLITE_DIR OR NOT EXISTS "${VYX_SQLITE_DIR}/sqlite3.c")
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-sqlite.sh ${CMAKE_BINARY_DIR}/_deps/sqlite
    OUTPUT_VARIABLE fetched OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${fetched}/sqlite3.c")
    message(FATAL_ERROR "SQLite source not found (VYX_SQLITE_DIR='${VYX_SQLITE_DIR}'); run scripts/fetch-sqlite.sh")
  endif()
  set(VYX_SQLITE_DIR "${fetched}" CACHE PATH "Folder of the generated sqlite3.c and sqlite3.h (scripts/fetch-sqlite.sh)" FORCE)
endif()

add_library(sqlite3 STATIC ${VYX_SQLITE_DIR}/sqlite3.c)
target_include_directories(sqlite3 SYSTEM PUBLIC ${VYX_SQLITE_DIR})
# Serialized threading, no extension loading, no double-quoted string literals, wide-character
# Windows calls only.
target_compile_definitions(sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0
  SQLITE_DEFAULT_FOREIGN_KEYS=1 SQLITE_WIN32_NO_ANSI)
target_compile_options(sqlite3 PRIVATE -w)
