// SPDX-License-Identifier: Apache-2.0
/// \file
/// The host's video stream module as the library sees it. The host derives
/// from it and hands the controller its object.
#pragma once
#include <vector>
#include "qvtypes.h"

/// Parameters of one video stream (what the controller reads to decide the display flags).
class PLATFORM_EXPORT AVStreamParam {
public:
    AVStreamParam() = default;
    /// A stream of the given frame rate, encoder type and height.
    AVStreamParam(int p_nFrameRate, int p_nEncoderType, int p_nHeight)
        : m_nFrameRate(p_nFrameRate), m_nEncoderType(p_nEncoderType), m_nHeight(p_nHeight) {}
    /// \return frames per second.
    int getFrameRate() const { return m_nFrameRate; }
    /// \return the encoder type number.
    int getVideoEncoderType() const { return m_nEncoderType; }
    /// \return the picture height in lines.
    int getVideoHeight() const { return m_nHeight; }

private:
    int m_nFrameRate = 25;
    int m_nEncoderType = 0;
    int m_nHeight = 1080;
};

/// The host's video stream module: stream parameters and sensor notifications.
class PLATFORM_EXPORT VideoStreamModule {
public:
    virtual ~VideoStreamModule() = default;
    /// Fills the list of configured streams.
    virtual void getAVStreamParams(std::vector<AVStreamParam>& p_vecOut) const = 0;
    /// 0 when the module accepted the command.
    virtual int notifySensorCmd(int p_nChannel, int p_nCmd, int p_nValue) const = 0;
};
