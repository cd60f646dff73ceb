/*
 * Builds the inputs of the maintenance tests and drives uploads through the CGI. Entries become a
 * zip or tar.gz in memory, which can then be sealed and base64 encoded into an OEM package; a
 * folder can be read back into a map to compare what an upload or unpack left behind. The fixture
 * methods work on device paths mapped below the test root, so its SetUp has to run before files
 * are put there or requests are sent.
 */
#include "tests/system/maint_e2e.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include "common/fileio.h"
#include "platform/cipher/cipher.h"
#include "tests/support/cgi_runner.h"

std::string make_archive(const std::vector<ArchiveEntry> &entries, bool tar_gz)
{
    archive *a = archive_write_new();
    if (tar_gz) {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    } else {
        archive_write_set_format_zip(a);
    }
    // The archive is written into a fixed buffer of 8 MiB, so the entries together must stay below
    // that once packed.
    std::vector<char> buf(8u << 20);
    size_t used = 0;
    archive_write_open_memory(a, buf.data(), buf.size(), &used);
    for (const ArchiveEntry &e : entries) {
        archive_entry *en = archive_entry_new();
        archive_entry_set_pathname(en, e.name.c_str());
        archive_entry_set_perm(en, 0644);
        switch (e.kind) {
        case 'd':
            archive_entry_set_filetype(en, AE_IFDIR);
            break;
        case 'l':
            // A symlink's target travels in the header and it has no body, so e.data is the target
            // here and not file content.
            archive_entry_set_filetype(en, AE_IFLNK);
            archive_entry_set_symlink(en, e.data.c_str());
            break;
        case 'h':
            archive_entry_set_filetype(en, AE_IFREG);
            archive_entry_set_hardlink(en, e.data.c_str());
            break;
        case 'c':
            archive_entry_set_filetype(en, AE_IFCHR);
            archive_entry_set_rdev(en, 0x0103);
            break;
        default:
            archive_entry_set_filetype(en, AE_IFREG);
            // The size has to be set before the header is written, since the header announces how
            // many bytes follow.
            archive_entry_set_size(en, static_cast<la_int64_t>(e.data.size()));
        }
        archive_write_header(a, en);
        // Just plain files have a body; for links e.data has already been used as the target.
        if (e.kind == 'f')
            archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(en);
    }
    // Closing flushes the compressor and writes the archive's trailer, and only then is used
    // final. The string must be cut from the buffer after this.
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buf.data(), used);
}

std::string make_oem_package(const std::string &archive, const std::string &key)
{
    std::vector<unsigned char> sealed(qv_cipher_sealed_len(archive.size()));
    int n = aesEncryWeb(reinterpret_cast<const unsigned char *>(archive.data()), key.c_str(), sealed.data(),
                        static_cast<int>(archive.size()));
    // Base64 takes 4 characters for every 3 bytes begun, plus the closing NUL that EVP_EncodeBlock
    // writes but does not count. For n = 48 that is 64 + 1, and this formula reserves 70.
    std::vector<unsigned char> text(4 * (static_cast<size_t>(n) + 2) / 3 + 4);
    int t = EVP_EncodeBlock(text.data(), sealed.data(), n);
    return std::string(reinterpret_cast<char *>(text.data()), static_cast<size_t>(t));
}

static void walk(const std::string &dir, const std::string &rel, std::map<std::string, std::string> *out)
{
    for (const std::string &name : qv_list_dir(dir)) {
        std::string p = dir + "/" + name;
        struct stat st;
        // lstat does not follow links, so a symlink shows up as "(other)" instead of as the file
        // or folder it points to, and the walk cannot leave dir through one.
        if (::lstat(p.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            (*out)[rel + name + "/"] = "";
            walk(p, rel + name + "/", out);
        } else {
            (*out)[rel + name] = S_ISREG(st.st_mode) ? qv_slurp(p) : "(other)";
        }
    }
}

std::map<std::string, std::string> snapshot(const std::string &dir)
{
    std::map<std::string, std::string> out;
    walk(dir, "", &out);
    return out;
}

void MaintE2E::SetUp()
{
    WebE2E::SetUp();
    for (const char *d : {"/mnt/nand2", "/opt/app/www/webfile/json", "/opt/app/bin", "/mnt/nand/app", "/tmp",
                          "/var/run"})
        qv_mkdirs(real(d).c_str());
}

void MaintE2E::put_file(const std::string &device, const std::string &data)
{
    // A failed ASSERT returns from this helper only; the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(qv_write_file(real(device).c_str(), data.data(), data.size()), 0) << device;
}

CgiAnswer MaintE2E::upload(const std::string &path, const std::string &filename, const std::string &data,
                           const std::string &query)
{
    CgiRequest req;
    req.method = "POST";
    req.path = path;
    req.query = query;
    // The request runs under the fixture's session, so sid must hold a valid id if the path needs
    // a login.
    req.cookie = "sessionId=" + sid;
    req.content_type = multipart_content_type("QvB0undary");
    req.body = multipart_body("QvB0undary", {{"file", filename, data, "application/octet-stream", ""}});
    req.env.push_back({"QV_SIM_TIME_DIVISOR", "1000"});
    CgiResult r = run_cgi(*root, req);
    // A timeout is reported on its own, so that a cut answer is not mistaken for a wrong one.
    EXPECT_FALSE(r.timed_out);
    return split_answer(r.out);
}
