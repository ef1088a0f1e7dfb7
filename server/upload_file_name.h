#pragma once

#include "result.h"

#include <string>
#include <string_view>

// The sender escapes '"' in the part's filename parameter as %22, which is decoded. Line breaks and
// bytes that are not UTF-8 arrive escaped the same way (%0D, %0A, %B0, ...) and are kept as sent:
// the escaped form is the name the sender records, and a name that can be stored.
std::string decodeUploadFileName(std::string_view sent);

// Whether name can be stored as a plain file in a day folder, and if not, why.
Result<void> checkUploadFileName(std::string_view name);
