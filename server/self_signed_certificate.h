#pragma once

#include "result.h"

#include <filesystem>
#include <string>

struct CertificateFiles {
    std::filesystem::path certificate;
    std::filesystem::path privateKey;
};

struct SelfSignedCertificate {
    CertificateFiles files;
    bool created = false; // made by this call rather than found in the folder
};

// The certificate kept in folder for 127.0.0.1 and localhost: made with a new key on first use,
// reused afterwards so a workstation build that trusts it keeps working.
Result<SelfSignedCertificate> ensureSelfSignedCertificate(const std::filesystem::path& folder);
