// SPDX-License-Identifier: Apache-2.0
/// \file
/// The system's only exception: inconsistent reference bookkeeping.
#pragma once
#include <exception>
#include <string>

/// Thrown by SafePointer (and so function<int>) when the platform's
/// reference bookkeeping is inconsistent; nothing else throws it.
class QVRuntimeError : public std::exception {
public:
    /// The message is a copy of text.
    explicit QVRuntimeError(const std::string& text) : m_strMsg(text) {}
    /// The message is text, or empty when it is null.
    explicit QVRuntimeError(const char* const& text) : m_strMsg(text ? text : "") {}
    ~QVRuntimeError() override = default;
    /// \return the message.
    const char* what() const noexcept override { return m_strMsg.c_str(); }

private:
    std::string m_strMsg;
};
