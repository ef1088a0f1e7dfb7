#pragma once

#include <string>
#include <string_view>

// The sender escapes exactly three characters of the part's filename parameter: '"' as %22,
// CR as %0D and LF as %0A. Everything else arrives as UTF-8 bytes and stays as sent.
std::string decodeUploadFileName(std::string_view sent);

// Why name cannot be stored as a plain file in a day folder, or empty text when it can.
std::string uploadFileNameProblem(std::string_view name);
