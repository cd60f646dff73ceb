# How the CGI programs are linked. Each request starts a new process on a small core, and
# half of that start went to the dynamic loader (thousands of symbol relocations against
# libstdc++, libcrypto, SQLite, json-c). So everything is linked in:
#   - a static position-independent executable (-static-pie) where the C library supports
#     it: no loader, no shared library, and the program still lands at a random address;
#   - elsewhere (Debian's armhf C library ships no rcrt1.o) a position-independent program
#     that loads the C library alone, with libstdc++, libgcc and every dependency inside.
# Functions that need glibc's NSS
# (getaddrinfo, getpwnam, ...): the static C library serves "files" and "dns" itself and
# would load another NSS module (of its own version) only where nsswitch.conf names one.
# Sanitizer and fuzz builds keep the default link: their runtimes need the loader. Debian's
# compilers build position-independent code by default, so every library already fits.
include(CheckCXXSourceCompiles)

# A plain -static link would start a little faster still on such a target, but the program
# would always sit at the same address: not offered.
set(QV_CGI_LINK "" CACHE STRING
    "link of the CGI programs: static-pie, libc-only or default (empty: static-pie where supported, else libc-only)")

if(QV_CGI_LINK STREQUAL "")
  if(QV_SANITIZE OR QV_FUZZ)
    set(QV_CGI_LINK_FORM default)
  else()
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
    check_cxx_source_compiles("#include <string>\nint main(int c, char **){ return static_cast<int>(std::to_string(c).size()); }"
                              QV_HAVE_STATIC_PIE)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(QV_HAVE_STATIC_PIE)
      set(QV_CGI_LINK_FORM static-pie)
      # The relative relocations packed as bitmaps: a table of a few KB read at start
      # instead of one of some 160 KB.
      set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie -Wl,-z,pack-relative-relocs -Wl,--fatal-warnings)
      check_cxx_source_compiles("int main(){ return 0; }" QV_HAVE_PACKED_RELOCS)
      unset(CMAKE_REQUIRED_LINK_OPTIONS)
    else()
      set(QV_CGI_LINK_FORM libc-only)
    endif()
  endif()
else()
  set(QV_CGI_LINK_FORM ${QV_CGI_LINK})
endif()
message(STATUS "CGI programs link: ${QV_CGI_LINK_FORM}")

# The functions a request runs, placed together by lld (cmake/webcgi.order, written by
# scripts/cgi-order.sh). Scattered over the program's text they made a request fault in some
# thirty 64 KiB windows of code, most of its memory and a good part of its time; together
# they fill a few. Names the list has and a program lacks are passed over, so the list only
# loses effect as the code changes, never correctness.
set(QV_CGI_ORDER_FILE "${CMAKE_SOURCE_DIR}/cmake/webcgi.order")
set(QV_CGI_ORDER_OPTIONS)
find_program(QV_LLD NAMES ld.lld)
if(NOT QV_CGI_LINK_FORM STREQUAL "default" AND QV_LLD)
  # A folder of its own that holds ld.lld, given to the compiler driver: a cross compiler
  # looks only for its own prefixed name otherwise.
  set(qv_lld_dir "${CMAKE_BINARY_DIR}/lld")
  file(MAKE_DIRECTORY "${qv_lld_dir}")
  file(CREATE_LINK "${QV_LLD}" "${qv_lld_dir}/ld.lld" SYMBOLIC)
  set(qv_order -B${qv_lld_dir}/ -fuse-ld=lld -Wl,--symbol-ordering-file=${QV_CGI_ORDER_FILE}
      -Wl,--no-warn-symbol-ordering)
  if(QV_CGI_LINK_FORM STREQUAL "static-pie")
    # lld's name for the packed relative relocations.
    list(APPEND qv_order -Wl,--pack-dyn-relocs=relr)
    set(qv_form -static-pie)
  else()
    set(qv_form -static-libstdc++ -static-libgcc)
  endif()
  set(CMAKE_REQUIRED_LINK_OPTIONS ${qv_form} ${qv_order})
  check_cxx_source_compiles("#include <string>\nint main(int c, char **){ return static_cast<int>(std::to_string(c).size()); }"
                            QV_HAVE_LLD_ORDER)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(QV_HAVE_LLD_ORDER)
    set(QV_CGI_ORDER_OPTIONS ${qv_order})
  endif()
endif()
if(NOT QV_CGI_LINK_FORM STREQUAL "default" AND NOT QV_CGI_ORDER_OPTIONS)
  message(WARNING "no lld that links this form (package lld): the CGI programs are linked without their function order")
endif()

# qv_cgi_link(TARGET): gives an executable the link form above.
function(qv_cgi_link target)
  if(QV_CGI_ORDER_OPTIONS)
    target_link_options(${target} PRIVATE ${QV_CGI_ORDER_OPTIONS})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${QV_CGI_ORDER_FILE})
  endif()
  if(QV_CGI_LINK_FORM STREQUAL "static-pie")
    target_link_options(${target} PRIVATE -static-pie)
    if(QV_HAVE_PACKED_RELOCS AND NOT QV_CGI_ORDER_OPTIONS)
      target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
    endif()
  elseif(QV_CGI_LINK_FORM STREQUAL "libc-only")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed)
  elseif(NOT QV_CGI_LINK_FORM STREQUAL "default")
    message(FATAL_ERROR "QV_CGI_LINK: unknown form ${QV_CGI_LINK_FORM}")
  endif()
endfunction()
