/*
 * Gives the camera tests direct access to the database rows behind the web pages, and unpacks the
 * camera detail from an operation-log record.
 */
#include "tests/camera/camera_fixture.h"

#include <cstring>

void CameraE2E::SetUp()
{
    WebE2E::SetUp();
    db = qvpath::kDatabase;
}

camera_param CameraE2E::camera(int chn)
{
    camera_param row;
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(read_camera(db.c_str(), &row, chn), 0);
    return row;
}

std::string CameraE2E::osd_name(int chn)
{
    osd_info row;
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(read_osd(db.c_str(), &row, chn), 0);
    // A name that fills its field has no NUL, so the length is bounded.
    return std::string(row.name, strnlen(row.name, sizeof row.name));
}

void CameraE2E::store_camera(const camera_param &row) { ASSERT_EQ(write_camera(db.c_str(), &row), 0); }

bool camera_detail_of(const op_log_info &rec, camera_op_detail *detail)
{
    qvfs_detail_head head;
    std::memcpy(&head, rec.detail, sizeof head);
    // All three checks come before the copy, so on false the caller's detail is left untouched.
    if (rec.detail_len != static_cast<int32_t>(sizeof head + sizeof *detail) || head.type != 111 ||
        head.len != static_cast<int32_t>(sizeof *detail))
        return false;
    std::memcpy(detail, rec.detail + sizeof head, sizeof *detail);
    return true;
}
