#pragma once
// The camera pages' end-to-end tests run on the shared fixture; the camera rows they read
// and store.

#include <string>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_camera.h"
#include "platform/qvdb/qvdb_video.h"
#include "platform/qvfs/qvfs.h"
#include "tests/support/web_e2e.h"
#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_handlers.h"

inline const std::string kJsonError = "{status:\"CGI ERROR\"}";

class CameraE2E : public WebE2E {
protected:
    std::string db; // the database's device path (the readers and writers map it)

    void SetUp() override;
    // Lets the core answer the next request of code once with payload.
    void answer(int code, const std::string &payload, int answer_code = 0)
    {
        answer_next(code, payload, answer_code);
    }

    camera_param camera(int chn);
    std::string osd_name(int chn);
    void store_camera(const camera_param &row);
};

inline void spoil_row(const std::string &, const char *kind, int chn) { spoil_row(kind, chn); }

// The camera detail of an operation-log record; false when it carries none.
bool camera_detail_of(const op_log_info &rec, camera_op_detail *detail);
