#pragma once
// A module that exists only in tests: one relay resource "/probe" and its record, to show
// that a relay is one table row plus its record. Linked into webcgi_echo_sim and into the
// tests that read its tables.

#include <cstdint>

#include "common/record.h"
#include "webcgi/frontend/fields.h"
#include "webcgi/frontend/module.h"

#define REQ_PROBE_SET 4321

struct probe_rec {
    int32_t id;
    int32_t level;
    double gain;
    char name[16];
};
QV_RECORD(probe_rec, 32);
QV_OFFSET(probe_rec, gain, 8);
QV_OFFSET(probe_rec, name, 16);

constexpr cgi_field kProbeFieldList[] = {
    CGI_FIELD(probe_rec, id, "id", CGI_FIELD_REQUIRED, 0, 63),
    CGI_FIELD(probe_rec, level, "level", 0, -5, 5),
    CGI_FIELD(probe_rec, gain, "gain", 0, 0, 0),
    CGI_TEXT(probe_rec, name, "name", 0),
};
constexpr cgi_field_map kProbeFields = cgi_fields(kProbeFieldList, sizeof(probe_rec));

CGI_MODULE_DECLARE(probe, on_probe_ipc_callback)
