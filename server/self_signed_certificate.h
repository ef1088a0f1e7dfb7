#pragma once

#include <filesystem>
#include <string>

struct CertificateFiles {
    std::filesystem::path certificate;
    std::filesystem::path privateKey;
};

struct CertificateResult {
    CertificateFiles files;
    bool created = false;
    std::string error;
};

// The certificate kept in folder for 127.0.0.1 and localhost: made with a new key on first use,
// reused afterwards so a workstation build that trusts it keeps working.
CertificateResult ensureSelfSignedCertificate(const std::filesystem::path& folder);
