# The outside libraries, linked from their static archives (Debian's -dev packages ship
# them, for armhf too). A CGI program is started once per request: every shared library it
# loads costs the dynamic loader relocations and memory at each start. The targets keep the
# names the find modules give, so that every library and module that links them gets the
# archives without knowing it.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# qv_static_archive(VAR NAME): the full path of libNAME.a, or a configure error naming the
# package that ships it.
function(qv_static_archive var name package)
  find_library(${var} NAMES lib${name}.a NO_CACHE)
  if(NOT ${var})
    message(FATAL_ERROR "lib${name}.a not found: install ${package} (scripts/install-deps.sh)")
  endif()
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()

# json-c: the pkg-config module gives the include folder; the target is ours.
pkg_check_modules(JSONC REQUIRED json-c)
qv_static_archive(QV_JSONC_ARCHIVE json-c libjson-c-dev)
add_library(PkgConfig::JSONC STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::JSONC PROPERTIES
  IMPORTED_LOCATION ${QV_JSONC_ARCHIVE}
  INTERFACE_INCLUDE_DIRECTORIES "${JSONC_INCLUDE_DIRS}")

include(${CMAKE_CURRENT_LIST_DIR}/sqlite.cmake)

# The find modules take a library path already in the cache as it is: set it, so that a
# build folder configured before keeps no shared library.
qv_static_archive(QV_ZLIB_ARCHIVE z zlib1g-dev)
foreach(var ZLIB_LIBRARY ZLIB_LIBRARY_RELEASE)
  set(${var} ${QV_ZLIB_ARCHIVE} CACHE FILEPATH "zlib's static archive" FORCE)
endforeach()
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

qv_static_archive(QV_CRYPTO_ARCHIVE crypto libssl-dev)
qv_static_archive(QV_SSL_ARCHIVE ssl libssl-dev)
set(OPENSSL_CRYPTO_LIBRARY ${QV_CRYPTO_ARCHIVE} CACHE FILEPATH "libcrypto's static archive" FORCE)
set(OPENSSL_SSL_LIBRARY ${QV_SSL_ARCHIVE} CACHE FILEPATH "libssl's static archive" FORCE)
set(OPENSSL_USE_STATIC_LIBS ON)
find_package(OpenSSL REQUIRED)
# On 32-bit ARM libcrypto's atomics come from libatomic; take its archive, not the shared one.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libatomic.a
                  OUTPUT_VARIABLE QV_ATOMIC_ARCHIVE OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(EXISTS "${QV_ATOMIC_ARCHIVE}")
    set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${QV_ATOMIC_ARCHIVE})
  endif()
endif()

# libdeflate: CRC-32 over image data at memory speed.
find_path(QV_LIBDEFLATE_INCLUDE libdeflate.h)
qv_static_archive(QV_LIBDEFLATE_ARCHIVE deflate libdeflate-dev)
if(NOT QV_LIBDEFLATE_INCLUDE)
  message(FATAL_ERROR "libdeflate.h not found: install libdeflate-dev (scripts/install-deps.sh)")
endif()
add_library(libdeflate::libdeflate STATIC IMPORTED GLOBAL)
set_target_properties(libdeflate::libdeflate PROPERTIES
  IMPORTED_LOCATION ${QV_LIBDEFLATE_ARCHIVE}
  INTERFACE_INCLUDE_DIRECTORIES ${QV_LIBDEFLATE_INCLUDE})

# Nettle: the CGI program's digests and block cipher. libarchive calls it already, and unlike
# libcrypto its block functions pull in nothing else.
qv_static_archive(QV_nettle_ARCHIVE nettle nettle-dev)
add_library(Nettle::Nettle STATIC IMPORTED GLOBAL)
set_target_properties(Nettle::Nettle PROPERTIES IMPORTED_LOCATION ${QV_nettle_ARCHIVE})

# libarchive (the system module's package reader) with the libraries its formats and its disk
# writer call (libxml2 and ICU only for the xar format, which a program that does not use it
# never pulls in). Defined before that module asks pkg-config for it, which then
# keeps this target.
pkg_check_modules(QV_LIBARCHIVE_PC REQUIRED libarchive)
qv_static_archive(QV_LIBARCHIVE_ARCHIVE archive libarchive-dev)
set(qv_libarchive_deps)
foreach(dep nettle:nettle-dev acl:libacl1-dev xml2:libxml2-dev icui18n:libicu-dev icuuc:libicu-dev
            icudata:libicu-dev lzma:liblzma-dev zstd:libzstd-dev lz4:liblz4-dev bz2:libbz2-dev)
  string(REPLACE ":" ";" dep "${dep}")
  list(GET dep 0 name)
  list(GET dep 1 package)
  qv_static_archive(QV_${name}_ARCHIVE ${name} ${package})
  list(APPEND qv_libarchive_deps ${QV_${name}_ARCHIVE})
endforeach()
add_library(PkgConfig::LIBARCHIVE STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::LIBARCHIVE PROPERTIES
  IMPORTED_LOCATION ${QV_LIBARCHIVE_ARCHIVE}
  INTERFACE_INCLUDE_DIRECTORIES "${QV_LIBARCHIVE_PC_INCLUDE_DIRS}"
  INTERFACE_LINK_LIBRARIES "${qv_libarchive_deps};ZLIB::ZLIB;Threads::Threads")
