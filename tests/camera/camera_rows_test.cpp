// The camera rows of the configuration database, as other modules use them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/qvdb/qvdb_camera.h"
#include "tests/support/test_root.h"

// Exercises the stored camera, model, protocol and setting rows directly through the qvdb calls,
// with no page in between. Each test starts on a database that SetUp initialises under its own
// test root, writes a few rows and reads them back, so nothing carries over between tests.
class CameraRows : public ::testing::Test {
protected:
    TestRoot root;
    std::string path = root.path("/mnt/nand/app/ruzo.db");
    // Points into path's buffer. Members are initialised in declaration order, so root, path and
    // db must stay in this order, and path must not change afterwards.
    const char *db = path.c_str();
    void SetUp() override { ASSERT_EQ(qvdb_init_file(db), 0); }
};

TEST_F(CameraRows, AddressChangeKeepsTheRestOfTheRow)
{
    camera_param cam;
    std::memset(&cam, 0, sizeof cam);
    cam.id = 9;
    cam.enable = 1;
    qv_copy_text(cam.password, "pw");
    qv_copy_text(cam.ipAddr, "10.0.0.9");
    cam.record_stream = 2;
    ASSERT_EQ(write_camera(db, &cam), 0);
    ASSERT_EQ(write_camera_ip(db, 9, "10.0.0.99"), 0);

    // read_cameras is given no capacity, so the buffer must already hold QV_CAMERA_CHANNELS rows.
    // That many come back although only one camera was written.
    std::vector<camera_param> rows(QV_CAMERA_CHANNELS);
    int count = 0;
    ASSERT_EQ(read_cameras(db, rows.data(), &count), 0);
    ASSERT_EQ(count, QV_CAMERA_CHANNELS);
    for (int i = 0; i < count; i++)
        EXPECT_EQ(rows[i].id, i);
    EXPECT_STREQ(rows[9].ipAddr, "10.0.0.99");
    EXPECT_STREQ(rows[9].password, "pw");
    EXPECT_EQ(rows[9].record_stream, 2);
    EXPECT_EQ(rows[8].enable, 0);

    cam.id = 64;
    EXPECT_EQ(write_camera(db, &cam), -1);
    EXPECT_EQ(write_camera_ip(db, 64, "x"), -1);
}

TEST_F(CameraRows, ModelsAndProtocols)
{
    ipc_model_info found;
    // A recognisable fill: four bytes of 0x5a make the id 0x5a5a5a5a, so a failed read that wrote
    // to the id would show.
    std::memset(&found, 0x5a, sizeof found);
    EXPECT_EQ(read_ipc_model(db, &found, 3), -1);
    EXPECT_EQ(found.id, 0x5a5a5a5a);  // left untouched

    // Written in the order 3, 1, 2. Protocol 1 matches ids 3 and 1, which must come back sorted as
    // 1, 3.
    const ipc_model_info models[] = {{3, 1, "A", 0, 1}, {1, 1, "B", 0, 0}, {2, 4, "C", 0, 0}};
    for (const ipc_model_info &m : models)
        ASSERT_EQ(write_ipc_model(db, &m), 0);
    ASSERT_EQ(read_ipc_model(db, &found, 3), 0);
    EXPECT_STREQ(found.name, "A");

    ipc_model_info *rows = nullptr;
    int n = 0;
    ASSERT_EQ(read_ipc_models_by_protocol(db, &rows, 1, &n), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[1].id, 3);
    ipc_destroy(rows);
    // A protocol without models is a success with count 0 and a null array, not an error.
    ASSERT_EQ(read_ipc_models_by_protocol(db, &rows, 7, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(rows, nullptr);

    ipc_protocol_info *protocols = nullptr;
    ASSERT_EQ(read_ipc_protocols(db, &protocols, &n), 0);
    EXPECT_EQ(n, 0);
    release_ipc_protocol(&protocols);
    EXPECT_EQ(protocols, nullptr);
}

TEST_F(CameraRows, PoePasswordDefaultIsASetting)
{
    ASSERT_EQ(qvdb_camera_defaults(db), 0);
    char buf[64];
    ASSERT_EQ(get_param_value(db, QV_PARAM_POE_PASSWORD_DEFAULT, buf, sizeof buf, ""), 0);
    EXPECT_STREQ(buf, "kt5870");
    // A value the installation changed is kept.
    ASSERT_EQ(set_param_value(db, QV_PARAM_POE_PASSWORD_DEFAULT, "other"), 0);
    ASSERT_EQ(qvdb_camera_defaults(db), 0);
    ASSERT_EQ(get_param_value(db, QV_PARAM_POE_PASSWORD_DEFAULT, buf, sizeof buf, ""), 0);
    EXPECT_STREQ(buf, "other");
}
