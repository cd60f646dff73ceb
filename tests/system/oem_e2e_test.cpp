// OEM package installation and undoing, OEM users, download stub and camera addresses.

#include <sys/stat.h>
#include <unistd.h>

#include "common/fileio.h"
#include "platform/qvdb/qvdb_camera.h"
#include "tests/system/maint_e2e.h"

namespace {

// It has 32 characters, the length at which the test below expects a key to be cut. install() uses
// it by default both to make the package and as the aes value.
const char kKey[] = "0123456789abcdef0123456789abcdef";

class Oem : public MaintE2E {
protected:
    void SetUp() override
    {
        MaintE2E::SetUp();
        // keep.txt is in no package, so its survival shows that an installation adds to the folder
        // instead of replacing it. logo.png is the file that a package overwrites.
        put_file("/mnt/nand2/keep.txt", "kept");
        put_file("/mnt/nand2/logo.png", "old logo");
    }
    // The same key makes the package and goes into the query, so a test of a wrong key has to call
    // upload() itself. extra is appended as it stands and must bring its own "&".
    CgiAnswer install(const std::string &archive, const std::string &key = kKey, const std::string &extra = "")
    {
        return upload("/oem", "pkg.txt", make_oem_package(archive, key), "aes=" + std::string(key) + extra);
    }
    bool exists(const std::string &device)
    {
        // lstat looks at the name itself, so a symbolic link counts as existing even when its
        // target does not.
        struct stat st;
        return ::lstat(real(device).c_str(), &st) == 0;
    }
};

TEST_F(Oem, PackageRoundTrip)
{
    // The archive covers three situations: a file that replaces an old one, a new folder, and a
    // file inside that folder.
    std::string zip = make_archive({{"logo.png", 'f', "new logo"}, {"web", 'd', ""}, {"web/a.css", 'f', "css"}});
    expect_text(install(zip), "OK");
    auto files = snapshot(real("/mnt/nand2"));
    EXPECT_EQ(files["logo.png"], "new logo");
    EXPECT_EQ(files["web/a.css"], "css");
    EXPECT_EQ(files["keep.txt"], "kept");
    // oem_upload is not in the archive; the installation itself leaves it there, and oemclean must
    // take it away again, as ScenarioInstallListUndo checks.
    EXPECT_TRUE(exists("/mnt/nand2/oem_upload"));
    EXPECT_FALSE(exists("/tmp/oem.zip"));
    // No staging folder and no upload left behind.
    for (const auto &f : files)
        EXPECT_NE(f.first[0], '.') << f.first;
    // rfind with position 0 only tries the start of the name, so the result 0 means that the name
    // begins with "cgic".
    for (const std::string &f : qv_list_dir(real("/tmp")))
        EXPECT_NE(f.rfind("cgic", 0), 0u) << f;
}

TEST_F(Oem, KeyEndsAtAmpersandOrAfter32Characters)
{
    std::string zip = make_archive({{"a.txt", 'f', "A"}});
    // A 32-character key with more text behind "&" still opens the package.
    expect_text(install(zip, kKey, "&x=1"), "OK");
    // A short key ends at "&".
    expect_text(install(zip, "short", "&more=1"), "OK");
}

TEST_F(Oem, HostileArchivesAndWrongKeysChangeNothing)
{
    std::vector<ArchiveEntry> many;
    for (int i = 0; i < 1025; i++)
        many.push_back({"f" + std::to_string(i), 'f', "x"});
    // Several archives put a good ok.txt before the bad entry, so unpacking straight into the
    // folder would leave ok.txt behind and fail the comparison. The large entry is (64 << 20) + 1
    // = 67108865 bytes, one more than 64 MiB.
    struct Case {
        const char *what;
        std::string package;
        std::string key;
    } cases[] = {
        {"dot-dot", make_archive({{"ok.txt", 'f', "x"}, {"../x", 'f', "evil"}}), kKey},
        {"inner dot-dot", make_archive({{"ok.txt", 'f', "x"}, {"web/../../x", 'f', "evil"}}), kKey},
        {"absolute", make_archive({{"/tmp/abs", 'f', "evil"}}), kKey},
        {"symlink", make_archive({{"ok.txt", 'f', "x"}, {"link", 'l', "/etc"}}), kKey},
        {"hard link", make_archive({{"ok.txt", 'f', "x"}, {"hl", 'h', "ok.txt"}}, true), kKey},
        {"device", make_archive({{"dev", 'c', ""}}, true), kKey},
        {"too many", make_archive(many), kKey},
        {"too large", make_archive({{"big", 'f', std::string((64u << 20) + 1, 'z')}}, true), kKey},
        {"not an archive", "plain text, not an archive", kKey},
    };
    // Taken once for all cases, so every refused package is measured against the state before the
    // first one.
    auto before = snapshot(real("/mnt/nand2"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expect_text(install(c.package, c.key), "ERROR");
        EXPECT_EQ(snapshot(real("/mnt/nand2")), before);
    }
    EXPECT_FALSE(exists("/x"));
    EXPECT_FALSE(exists("/tmp/abs"));
    // A wrong key, a missing key and text that is not base64.
    std::string good = make_archive({{"logo.png", 'f', "new"}});
    // The archive is a good one here, so only the key can be the cause of the error. upload() is
    // called directly because install() would send the matching key.
    expect_text(upload("/oem", "p.txt", make_oem_package(good, kKey), "aes=wrongwrongwrong"), "ERROR");
    expect_text(upload("/oem", "p.txt", make_oem_package(good, kKey), "key=x"), "ERROR");
    expect_text(upload("/oem", "p.txt", "!!!not base64!!!", "aes=x"), "ERROR");
    EXPECT_EQ(snapshot(real("/mnt/nand2")), before);
}

// The installed state is built by hand, without /oem. oemclean must bring back the logo from its
// _bk copy, clear plain files and links out of the folder, unpack the web archive again, leave
// three marks and reset oem_type.
TEST_F(Oem, OemcleanUndoesAPackage)
{
    put_file("/mnt/nand2/logo.jpg_bk", "factory logo");
    put_file("/opt/app/bin/logo.jpg", "oem logo");
    put_file("/opt/app/bin/secret", "outside");
    ASSERT_EQ(::symlink(real("/opt/app/bin/secret").c_str(), real("/mnt/nand2/link").c_str()), 0);
    qv_mkdirs(real("/mnt/nand2/sub").c_str());
    put_file("/mnt/nand2/.hidden", "h");
    put_file("/opt/app/www/web.tar.gz", make_archive({{"index.html", 'f', "factory page"}}, true));
    // Any value other than 0 will do; it makes sure that the 0 read at the end was written by
    // oemclean.
    set_param_int(qvpath::kDatabase, "oem_type", 3);
    expect_text(get("/vb.htm", "oemclean"), "OK");
    EXPECT_EQ(qv_slurp(real("/opt/app/bin/logo.jpg")), "factory logo");
    EXPECT_EQ(qv_slurp(real("/opt/app/bin/secret")), "outside");  // the link, not its target
    // The whole list is compared: keep.txt, logo.png, logo.jpg_bk and the link are gone, while
    // names with a leading dot and folders stay.
    EXPECT_EQ(qv_list_dir(real("/mnt/nand2")), (std::vector<std::string>{".hidden", "sub"}));
    EXPECT_EQ(qv_slurp(real("/opt/app/www/index.html")), "factory page");
    for (const char *m : {"/mnt/nand/app/eraseip", "/mnt/nand/app/eraseuser", "/mnt/nand/app/eraseall"})
        EXPECT_TRUE(exists(m)) << m;
    EXPECT_EQ(get_param_int(qvpath::kDatabase, "oem_type", -1), 0);
    // A web archive that cannot be unpacked is reported.
    put_file("/opt/app/www/web.tar.gz", make_archive({{"../up", 'f', "x"}}, true));
    expect_text(get("/vb.htm", "oemclean"), "ERROR");
    // Seen from /opt/app/www, the entry "../up" would land here.
    EXPECT_FALSE(exists("/opt/app/up"));
}

// Writes one row for each pair of id and enable. A failed ASSERT only leaves this helper, and the
// calling test goes on.
void write_oem_users(const std::vector<std::pair<int, int>> &id_enable)
{
    for (auto [id, enable] : id_enable) {
        user_info u{};
        u.id = id;
        u.enable = enable;
        qv_copy_text(u.name, ("u" + std::to_string(id)).c_str());
        // A digest is stored so that the empty password in the listing proves that it was held
        // back.
        qv_copy_text(u.password, "0123456789abcdef0123456789abcdef");
        u.type = 1;
        u.permission = 7;
        u.remote_permission = 9;
        ASSERT_EQ(write_user(qvpath::kOemDatabase, &u), 0);
    }
}

TEST_F(Oem, UsersOfThePackage)
{
    expect_silent(get("/6074", ""));
    // Row 1 is stored but not enabled, so the list must go from id 0 straight to id 2.
    write_oem_users({{0, 1}, {1, 0}, {2, 1}});
    expect_json(get("/6074", ""),
                R"([{"id":0,"enable":1,"name":"u0","password":"","type":1,"permission":7,"remotePermission":9},
                    {"id":2,"enable":1,"name":"u2","password":"","type":1,"permission":7,"remotePermission":9}])");
    // Any other file under that name answers nothing.
    ::unlink(real("/mnt/nand2/oem.db").c_str());
    put_file("/mnt/nand2/oem.db", "not a database");
    expect_silent(get("/6074", ""));
}

TEST_F(Oem, ScenarioInstallListUndo)
{
    // The package's user database travels inside the package.
    write_oem_users({{0, 1}, {4, 1}});
    // write_oem_users makes a real database on the device; its bytes are kept and the file is
    // removed, so the users listed later can only come from the installed package.
    std::string db = qv_slurp(real("/mnt/nand2/oem.db"));
    ::unlink(real("/mnt/nand2/oem.db").c_str());
    // oemclean unpacks this archive and answers ERROR when that fails, so the scenario needs a
    // good one.
    put_file("/opt/app/www/web.tar.gz", make_archive({{"index.html", 'f', "page"}}, true));
    expect_text(install(make_archive({{"oem.db", 'f', db}, {"logo.png", 'f', "oem"}})), "OK");
    CgiAnswer users = get("/6074", "");
    EXPECT_NE(users.body.find("\"u4\""), std::string::npos) << users.body;
    expect_text(get("/vb.htm", "oemclean"), "OK");
    // oem.db is a plain file of the folder, so oemclean removes it and the list falls silent
    // again.
    expect_silent(get("/6074", ""));
    EXPECT_FALSE(exists("/mnt/nand2/oem_upload"));
}

TEST_F(Oem, DownloadStub)
{
    expect_text(get("/dw.cgi", "x=1"), "NG download");
}

class Ipc : public MaintE2E {};

TEST_F(Ipc, AddressTable)
{
    // Five cameras cut the table short: the request below asks for 3 * 2 = 6 channels.
    set_param_int(qvpath::kDatabase, "max_cameras", 5);
    expect_text(post("/ipc", R"({"startip":"10.0.0.254","chnNum":3,"chnFre":2})"), "OK");
    // Each address serves chnFre = 2 channels in a row, and the last number wraps without a carry:
    // 254, 254, 255, 255, then 0 and not 10.0.1.0. Channel 5 is beyond max_cameras and stays
    // empty.
    const char *want[] = {"10.0.0.254", "10.0.0.254", "10.0.0.255", "10.0.0.255", "10.0.0.0", ""};
    for (int chn = 0; chn < 6; chn++) {
        camera_param c{};
        read_camera(qvpath::kDatabase, &c, chn);
        EXPECT_STREQ(c.ipAddr, want[chn]) << chn;
    }
    // An address of three parts, no address, a count of 0, a number sent as text, and a body that
    // is not JSON.
    for (const char *bad : {R"({"startip":"10.0.0","chnNum":1,"chnFre":1})", R"({"chnNum":1,"chnFre":1})",
                            R"({"startip":"1.2.3.4","chnNum":0,"chnFre":1})",
                            R"({"startip":"1.2.3.4","chnNum":1,"chnFre":"2"})", "x"}) {
        SCOPED_TRACE(bad);
        expect_silent(post("/ipc", bad));
    }
    EXPECT_TRUE(requests().empty());
}

} // namespace
