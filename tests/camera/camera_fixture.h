#pragma once
// End-to-end fixture of the camera pages: a test root with a fresh database, a live
// session, the fake core service on the root's socket, and webcgi_sim started per request.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_camera.h"
#include "platform/qvdb/qvdb_video.h"
#include "platform/qvfs/qvfs.h"
#include "tests/support/cgi_runner.h"
#include "tests/support/test_root.h"
#include "tools/fake_core/fake_core.h"
#include "webcgi/camera/Camera.h"
#include "webcgi/camera/CameraHandlers.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/json.h"
#include "webcgi/frontend/session.h"

inline const std::string kJsonError = "{status:\"CGI ERROR\"}";

class CameraE2E : public ::testing::Test {
protected:
    TestRoot root;
    std::string sid;
    std::string db;
    fake_core *fc = nullptr;

    void SetUp() override;
    void TearDown() override;

    // Runs one request of the logged-in user; the body is posted as JSON (a GET when
    // empty). Waits until the program's requests without answers have all arrived.
    CgiAnswer call(const std::string &path, const std::string &body = "");
    // The answer must be JSON; its parsed body (null when it does not parse).
    JsonPtr call_json(const std::string &path, const std::string &body = "");
    // The answer must be plain text; its body.
    std::string call_text(const std::string &path, const std::string &body = "");

    // Lets the core answer the next request of code once with payload, under code + 5000
    // or under answer_code when given.
    void answer(int code, const std::string &payload, int answer_code = 0);
    std::vector<fc_request> requests(int code = -1) { return fake_core_requests(fc, code); }

    camera_param camera(int chn);
    std::string osd_name(int chn);
    void store_camera(const camera_param &row);
};

// Stores a row of kind for channel chn that no reader accepts.
void spoil_row(const std::string &db, const char *kind, int chn);

// Readers of the records the core service received.
std::vector<int32_t> request_ints(const fc_request &req);
// The operation-log record of a request 3485; false when the payload is not one.
bool op_log_of(const fc_request &req, op_log_info *rec);
// The camera detail of an operation-log record; false when it carries none.
bool camera_detail_of(const op_log_info &rec, camera_op_detail *detail);

// Builders of core-service answers.
std::string bytes_of_status(int32_t status);
template <class T>
std::string bytes_of(const std::vector<T> &records)
{
    return std::string(reinterpret_cast<const char *>(records.data()), records.size() * sizeof(T));
}

// JSON readers for assertions.
int jint(json_object *obj, const char *key);
std::string jstr(json_object *obj, const char *key);
std::vector<std::string> jkeys(json_object *obj);
