// SPDX-License-Identifier: Apache-2.0
// Files the tool reads for a user (scheme files to import): bounded, never
// waiting on a FIFO or a device, and checked to be UTF-8 text.
#pragma once
#include <string>

// What a scheme file may hold: a few times the largest scheme document.
const size_t CTL_MAX_IMPORT_BYTES = 64 * 1024;

// Reads p_strFile ("-": standard input) whole into p_strOut: CTL_OK.
// A regular file or standard input only, at most CTL_MAX_IMPORT_BYTES,
// valid UTF-8, else CTL_REFUSED; CTL_FAILED when it cannot be read. The
// error is one line naming the file.
int ctlReadImportFile(const std::string& p_strFile, std::string& p_strOut, std::string& p_strError);
