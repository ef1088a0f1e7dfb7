/*
 * Decodes and checks file names sent in an upload. decodeUploadFileName turns each %22, in any
 * letter case, into a double quote and copies every other byte unchanged, so other percent escapes
 * stay literal. checkUploadFileName walks a name one UTF-8 sequence at a time through decodeUtf8.
 * It refuses empty, dot, reserved-prefix, over-long, malformed, slash, backslash and
 * control-character names, returning a failure for the first rule broken.
 */
#include "upload_file_name.h"

#include "atomic_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

// File names longer than this do not fit a directory entry on Linux file systems.
constexpr std::size_t kMaxNameBytes = 255;

// Folds only ASCII A to Z, which is enough for the hex letters of an escape.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Decodes one UTF-8 sequence at the start of text; nullopt for malformed, overlong or surrogate forms.
std::optional<std::pair<char32_t, std::size_t>> decodeUtf8(std::string_view text) {
    // text must not be empty. The caller passes a substring that starts before the end of the
    // name.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return std::pair{char32_t{lead}, std::size_t{1}};
    struct Lead {
        unsigned char mask;
        unsigned char value;
        std::size_t length;
        char32_t minimum;
    };
    static constexpr std::array<Lead, 3> leads = {
        {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}}};
    const Lead* match = nullptr;
    // For each lead byte, at most one mask fits. Leads from 0x80 to 0xBF and from 0xF8 upward
    // match none and are refused.
    for (const auto& candidate : leads) {
        if ((lead & candidate.mask) == candidate.value)
            match = &candidate;
    }
    if (!match)
        return std::nullopt;
    const std::size_t length = match->length;
    char32_t code = lead & static_cast<unsigned char>(~match->mask);
    if (text.size() < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    // For example, C0 80 gives code 0, which is below the 0x80 minimum, so this overlong form is
    // refused. C3 A9 gives 0x03 << 6 | 0x29 = 0xE9 and is kept.
    if (code < match->minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return std::pair{code, length};
}

bool isControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

} // namespace

std::string decodeUploadFileName(std::string_view sent) {
    static constexpr std::string_view quote = "%22";
    std::string name;
    name.reserve(sent.size());
    for (std::size_t i = 0; i < sent.size();) {
        // Near the end, substr gives fewer than three bytes and the size check fails, so a
        // trailing "%" or "%2" is copied as it is.
        if (equalsIgnoringCase(sent.substr(i, quote.size()), quote)) {
            name += '"';
            i += quote.size();
        } else {
            name += sent[i++];
        }
    }
    return name;
}

Result<void> checkUploadFileName(std::string_view name) {
    if (name.empty())
        return failure("the file name is empty");
    if (name == "." || name == "..")
        return failure("the file name is . or ..");
    if (name.starts_with(AtomicFile::kTempPrefix))
        return failure("the file name is kept for unfinished uploads");
    // The limit counts bytes, not characters: 100 three-byte characters make 300 bytes and are
    // refused.
    if (name.size() > kMaxNameBytes)
        return failure("the file name is longer than 255 bytes");
    for (std::size_t i = 0; i < name.size();) {
        const auto decoded = decodeUtf8(name.substr(i));
        if (!decoded)
            return failure("the file name is not UTF-8");
        const auto [code, length] = *decoded;
        // Comparing decoded code points means a slash byte can only ever be an actual slash.
        if (code == '/' || code == '\\')
            return failure("the file name has a directory part");
        if (isControl(code))
            return failure("the file name has a control character");
        i += length;
    }
    return {};
}
