#pragma once
// Builds multipart/form-data bodies for the tests.

#include <optional>
#include <string>
#include <vector>

struct MultipartPart {
    std::string name;
    std::optional<std::string> filename;  // a file part when set
    std::string data;
    std::string content_type;             // no Content-Type line when empty
    // A whole Content-Disposition value replacing the one built from name and filename.
    std::string disposition;
};

// The parts between boundaries; closed adds the final "--boundary--".
std::string multipart_body(const std::string &boundary, const std::vector<MultipartPart> &parts,
                           bool closed = true);
std::string multipart_content_type(const std::string &boundary);
