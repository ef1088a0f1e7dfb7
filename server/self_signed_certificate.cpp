/*
 * Finds or makes the TLS certificate and key the servers use. ensureSelfSignedCertificate first
 * looks for both files in the folder; if either exists, the pair must parse and match or the call
 * fails. Otherwise it makes a 2048-bit RSA key, builds and signs a certificate with
 * makeCertificate, encodes both as PEM in memory and writes them through AtomicFile, key first.
 * OpenSSL objects sit in unique_ptrs whose deleters call the matching free function, so each early
 * return releases them.
 */
#include "self_signed_certificate.h"

#include "atomic_file.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

// The free function is a template argument, so the deleter holds no state and adds nothing to the
// unique_ptr's size.
template <auto Free> struct OpenSslDeleter {
    template <typename T> void operator()(T* p) const { Free(p); }
};
template <typename T, auto Free> using OpenSslPtr = std::unique_ptr<T, OpenSslDeleter<Free>>;

using KeyPtr = OpenSslPtr<EVP_PKEY, EVP_PKEY_free>;
using CertPtr = OpenSslPtr<X509, X509_free>;
using BioPtr = OpenSslPtr<BIO, BIO_free>;
using ExtensionPtr = OpenSslPtr<X509_EXTENSION, X509_EXTENSION_free>;
using FilePtr = OpenSslPtr<FILE, std::fclose>;

// Ten years, counted in days as X509_time_adj_ex takes them.
constexpr long kValidDays = 3650;

Failure openSslError(const std::string& what) {
    // Takes the oldest error on this thread's OpenSSL queue; a code of 0 means the queue was
    // empty, and then only the caller's words are returned.
    const unsigned long code = ERR_get_error();
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return failure(what + (code ? std::string(": ") + text : std::string()));
}

bool addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX context;
    // Issuer and subject are both this certificate, which the key identifier extensions need to
    // work out "hash" and "keyid:always".
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    const ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    // Position -1 appends the extension after any already added.
    return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

bool setRandomSerial(X509* cert) {
    OpenSslPtr<BIGNUM, BN_free> serial(BN_new());
    // 63 random bits with no forced top bit keep the serial positive and within 8 bytes.
    return serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
           BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr;
}

Result<CertPtr> makeCertificate(EVP_PKEY* key) {
    CertPtr cert(X509_new());
    // Version value 2 means X.509 v3, the version that carries extensions.
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !setRandomSerial(cert.get()))
        return openSslError("cannot start a certificate");
    // An hour of slack keeps a clock that runs a little behind from rejecting a fresh certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // notAfter is the current time plus kValidDays, with no extra seconds.
    X509_time_adj_ex(X509_getm_notAfter(cert.get()), kValidDays, 0, nullptr);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("cctv-upload-server (local)"), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key);
    // The key identifier must exist before the authority identifier refers to it.
    const bool extended =
        addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") &&
        addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment,keyCertSign") &&
        addExtension(cert.get(), NID_ext_key_usage, "serverAuth") &&
        addExtension(cert.get(), NID_subject_key_identifier, "hash") &&
        addExtension(cert.get(), NID_authority_key_identifier, "keyid:always") &&
        addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    if (!extended)
        return openSslError("cannot add the certificate's extensions");
    // X509_sign returns the signature's size, and 0 when signing failed.
    if (X509_sign(cert.get(), key, EVP_sha256()) == 0)
        return openSslError("cannot sign the certificate");
    return cert;
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    // BIO_get_mem_data points data at the BIO's own buffer; the string copies those bytes before
    // the BIO is freed.
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

Result<void> writeAtomically(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    AtomicFile file;
    // The temporary is made in the target's own folder, so commit's rename stays within one
    // filesystem.
    Result<void> written = file.open(path.parent_path(), mode);
    if (written)
        written = file.write(text.data(), text.size());
    if (written)
        written = file.commit(path.filename().string());
    // Each step runs only after the one before it succeeded; the failure gains the path and keeps
    // its system error code.
    if (!written)
        return failure("cannot write " + path.string() + ": " + written.failure().text,
                       written.failure().error);
    return {};
}

Result<void> checkExisting(const CertificateFiles& files) {
    const FilePtr certFile(std::fopen(files.certificate.c_str(), "r"));
    const FilePtr keyFile(std::fopen(files.privateKey.c_str(), "r"));
    // A file that could not be opened gives a null pointer here and so the same "cannot read"
    // failure as unparsable PEM.
    const CertPtr cert(certFile ? PEM_read_X509(certFile.get(), nullptr, nullptr, nullptr) : nullptr);
    const KeyPtr key(keyFile ? PEM_read_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!cert || !key)
        return openSslError("cannot read " + files.certificate.string() + " and " +
                            files.privateKey.string());
    // Compares the certificate's public key with the private key.
    if (X509_check_private_key(cert.get(), key.get()) != 1)
        return failure(files.privateKey.string() + " is not the key of " + files.certificate.string());
    return {};
}

} // namespace

Result<SelfSignedCertificate> ensureSelfSignedCertificate(const std::filesystem::path& folder) {
    const CertificateFiles files{folder / "cctv-upload-server.crt", folder / "cctv-upload-server.key"};
    std::error_code fsError;
    const bool haveCert = std::filesystem::exists(files.certificate, fsError);
    const bool haveKey = std::filesystem::exists(files.privateKey, fsError);
    // Either file alone takes this branch; a lone file then fails checkExisting because its
    // partner cannot be opened.
    if (haveCert || haveKey) {
        if (const Result<void> usable = checkExisting(files); !usable)
            return failure(usable.failure().text +
                           " (remove both files to make a new pair, or pass --cert and --cert-key)");
        return SelfSignedCertificate{files, false};
    }

    const KeyPtr key(EVP_RSA_gen(2048));
    if (!key)
        return openSslError("cannot make a key");
    const Result<CertPtr> cert = makeCertificate(key.get());
    if (!cert)
        return cert.failure();
    const BioPtr keyPem(BIO_new(BIO_s_mem()));
    const BioPtr certPem(BIO_new(BIO_s_mem()));
    if (!keyPem || !certPem ||
        PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_X509(certPem.get(), cert.value().get()) != 1)
        return openSslError("cannot encode the certificate");
    std::filesystem::create_directories(folder, fsError);
    // The key goes first: a certificate on disk always has its key beside it.
    Result<void> written = writeAtomically(files.privateKey, bioText(keyPem.get()), 0600);
    if (written)
        written = writeAtomically(files.certificate, bioText(certPem.get()), 0644);
    if (!written)
        return written.failure();
    // created is true only on this path, which makes the caller print that a certificate was made.
    return SelfSignedCertificate{files, true};
}
