// SPDX-License-Identifier: Apache-2.0
/// \file
/// Still pictures, an optional part of the seam. The library never calls it:
/// the camera's doors do (the web console's preview, ONVIF's
/// GetSnapshotUri, `sensorctl snapshot`). A platform whose encoder gives
/// still pictures defines ia_snapshot(); without it the doors say that the
/// camera serves no pictures. The declaration is weak, so a process without
/// a definition still links and the function's address is null.
#pragma once
#include <cstdint>
#include <vector>
#include "qvtypes.h"

/// A JPEG of ISP channel p_nChannel (the camera id − 1, as for
/// ia_ioctrl_v2()) as it is now, about p_nWidth × p_nHeight pixels (the
/// platform may answer its own size: the JPEG's header tells). Fills
/// p_vecJpeg and returns 0; anything else is a failure, with p_vecJpeg
/// left to be ignored. Called from any thread, never with the controller
/// mutex held, several times a second while a preview is watched.
PLATFORM_EXPORT int ia_snapshot(int p_nChannel, int p_nWidth, int p_nHeight, std::vector<uint8_t>& p_vecJpeg)
    __attribute__((weak));

/// Whether the process defines ia_snapshot().
inline bool ia_snapshot_present() { return ia_snapshot != nullptr; }
