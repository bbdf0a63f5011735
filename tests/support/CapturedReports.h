// SPDX-License-Identifier: Apache-2.0
// Console capture of the reports a call makes.
#pragma once
#include <gtest/gtest.h>
#include <string>

// Collects what a call prints to stdout and answers questions about its assertion reports.
// capture() runs the callable and returns the text in a Captured. There, reports() counts the
// closing marker, and reported() wants the expression directly before that marker, while has()
// accepts a text anywhere.
struct Captured {
    std::string strOut;
    // Number of assertion reports.
    int reports() const {
        int n = 0;
        for (size_t p = strOut.find(kTail); p != std::string::npos; p = strOut.find(kTail, p + 1)) ++n;
        return n;
    }
    bool reported(const std::string& p_strExpr) const { return strOut.find(p_strExpr + kTail) != std::string::npos; }
    bool has(const std::string& p_strText) const { return strOut.find(p_strText) != std::string::npos; }
    static constexpr const char* kTail = "   ~~~Assertion failed.";
};

template <typename Fn>
Captured capture(Fn&& p_fn) {
    testing::internal::CaptureStdout();
    p_fn();
    return Captured{testing::internal::GetCapturedStdout()};
}
