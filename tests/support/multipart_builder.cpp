/*
 * Assembles a multipart body by plain concatenation, without escaping, so a test can also build
 * malformed ones.
 */
#include "tests/support/multipart_builder.h"

std::string multipart_body(const std::string &boundary, const std::vector<MultipartPart> &parts, bool closed)
{
    std::string b;
    for (const MultipartPart &p : parts) {
        b += "--" + boundary + "\r\n";
        std::string disp = p.disposition;
        if (disp.empty()) {
            disp = "form-data; name=\"" + p.name + "\"";
            // Presence counts, not length: a filename set to "" still writes filename="".
            if (p.filename)
                disp += "; filename=\"" + *p.filename + "\"";
        }
        b += "Content-Disposition: " + disp + "\r\n";
        if (!p.content_type.empty())
            b += "Content-Type: " + p.content_type + "\r\n";
        b += "\r\n" + p.data + "\r\n";
    }
    // Without the closing boundary the body ends after the last part's line break, like a cut-off
    // upload.
    if (closed)
        b += "--" + boundary + "--\r\n";
    return b;
}

std::string multipart_content_type(const std::string &boundary)
{
    return "multipart/form-data; boundary=" + boundary;
}
