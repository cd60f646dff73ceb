#pragma once
// The answers that decoders driven in process write, caught through cgiOut.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "webcgi/frontend/cgi_env.h"

class AnswerCapture {
public:
    AnswerCapture() : saved_(cgiOut) { cgiOut = out_ = open_memstream(&buf_, &len_); }
    ~AnswerCapture()
    {
        cgiOut = saved_;
        if (out_)
            std::fclose(out_);
        std::free(buf_);
    }
    AnswerCapture(const AnswerCapture &) = delete;
    AnswerCapture &operator=(const AnswerCapture &) = delete;

    bool ok() const { return out_ != nullptr; }
    // What was written since the last call.
    std::string written()
    {
        std::fflush(out_);
        std::string s(buf_ + taken_, len_ - taken_);
        taken_ = len_;
        return s;
    }

private:
    FILE *saved_;
    FILE *out_ = nullptr;
    char *buf_ = nullptr;
    size_t len_ = 0;
    size_t taken_ = 0;
};
