#pragma once
// Shared steps of the maintenance tests: uploads, archives built in memory, OEM packages
// and snapshots of a folder.

#include <map>
#include <string>
#include <vector>

#include "tests/support/multipart_builder.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_system.h"
#include "tests/support/web_e2e.h"

struct ArchiveEntry {
    std::string name;
    char kind = 'f';       // 'f' file, 'd' folder, 'l' symlink, 'h' hard link, 'c' device
    std::string data;      // file bytes, or the link target
};

// A zip (or, with tar_gz, a gzip-compressed tar) of the entries.
std::string make_archive(const std::vector<ArchiveEntry> &entries, bool tar_gz = false);
// The upload text of an OEM package: base64 of the sealed archive.
std::string make_oem_package(const std::string &archive, const std::string &key);
// Every file under dir (relative name -> bytes; folders as name + "/" -> "").
std::map<std::string, std::string> snapshot(const std::string &dir);

class MaintE2E : public WebE2E {
protected:
    void SetUp() override;
    // A multipart upload of one file part named "file".
    CgiAnswer upload(const std::string &path, const std::string &filename, const std::string &data,
                     const std::string &query = "");
    std::string real(const std::string &device) const { return root->path(device); }
    void put_file(const std::string &device, const std::string &data);
};
