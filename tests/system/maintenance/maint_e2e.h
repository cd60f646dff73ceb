#pragma once
// End-to-end runs of the maintenance resources: stub programs and translation texts under
// the test root, raw record payloads, requests in arrival order.

#include <string>
#include <vector>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "tests/support/web_e2e.h"
#include "webcgi/frontend/json.h"
#include "webcgi/system/maintenance/maint_records.h"

class MaintE2E : public WebE2E {
protected:
    void SetUp() override;
    // Writes a file under the root (folders made), mode given.
    void put_file(const std::string &device_path, const std::string &bytes, int mode = 0644);
    // The stub the simulation runs for the program at device_path (tests/support/sim_programs.h).
    void put_program(const std::string &device_path, const std::string &script);
    bool exists(const std::string &device_path);
    std::string slurp(const std::string &device_path);
    // The codes of every request so far, in arrival order.
    std::vector<int> codes();
};

// bytes_of(record): the shared fixture's record builder (tests/support/web_e2e.h).

// The profile tool's stub: records its argv and umask; "-e DIR" writes a profile and the
// marker, "-i FILE" succeeds unless the file "/tmp/import_fails" exists, in which case it
// first copies "/tmp/changed.db" over the database.
extern const char kProfileToolStub[];
