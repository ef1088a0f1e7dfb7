#pragma once

#include "result.h"

#include <string>
#include <string_view>

// The sender escapes exactly three characters of the part's filename parameter: '"' as %22,
// CR as %0D and LF as %0A. Everything else arrives as UTF-8 bytes and stays as sent.
std::string decodeUploadFileName(std::string_view sent);

// Whether name can be stored as a plain file in a day folder, and if not, why.
Result<void> checkUploadFileName(std::string_view name);
