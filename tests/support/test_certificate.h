#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

// A certificate authority made for this test run and a server certificate it signed, by default
// for 127.0.0.1 alone, written as PEM files into a temporary folder. Trusting the authority file
// trusts the server; nothing else on the machine does. The address is named as an IP address and,
// for libcurl's Schannel, which checks a certificate it was given the authority of against DNS
// names only (curl issue 15149), as a DNS name as well. Both are valid for validDays: a client on a
// fast clock (the soak) lives through many days; one whose clock goes wrong wants validDaysBack too.
class TestCertificate {
public:
    explicit TestCertificate(const char* serverNames = "IP:127.0.0.1,DNS:127.0.0.1", int validDays = 7,
                             int validDaysBack = 0)
        : m_validDays(validDays), m_validDaysBack(validDaysBack) {
        if (!m_dir.isValid())
            return;
        const Key authorityKey = newKey();
        const Certificate authority =
            makeCertificate("cctv-upload test authority", authorityKey.get(), nullptr, authorityKey.get(),
                            "critical,CA:TRUE", "critical,keyCertSign,cRLSign", nullptr, m_validDays);
        m_valid = signServer(authority.get(), authorityKey.get(), serverNames);
    }
    // A server certificate signed by the authority another one left in authorityFolder (a program
    // built with that authority compiled in trusts it).
    TestCertificate(const QString& authorityFolder, const char* serverNames, int validDays, int validDaysBack)
        : m_validDays(validDays), m_validDaysBack(validDaysBack) {
        const Bio certificateFile(
            BIO_new_file(QDir(authorityFolder).filePath("authority.pem").toLocal8Bit().constData(), "r"));
        const Bio keyFile(
            BIO_new_file(QDir(authorityFolder).filePath("authority-key.pem").toLocal8Bit().constData(), "r"));
        if (!m_dir.isValid() || !certificateFile || !keyFile)
            return;
        const Certificate authority(PEM_read_bio_X509(certificateFile.get(), nullptr, nullptr, nullptr));
        const Key authorityKey(PEM_read_bio_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr));
        m_valid = authority && authorityKey && signServer(authority.get(), authorityKey.get(), serverNames);
    }

    bool isValid() const { return m_valid; }
    // The file a client trusts to accept the server.
    QString authorityPath() const { return m_dir.filePath("authority.pem"); }
    // The same as PEM text, as the program is built with it.
    QByteArray authorityPem() const {
        QFile file(authorityPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The server's certificate and private key.
    QString certificatePath() const { return m_dir.filePath("server.pem"); }
    QString keyPath() const { return m_dir.filePath("server-key.pem"); }
    // The authority's private key, for another TestCertificate to sign with.
    QString authorityKeyPath() const { return m_dir.filePath("authority-key.pem"); }

private:
    struct KeyDeleter {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    struct CertificateDeleter {
        void operator()(X509* certificate) const { X509_free(certificate); }
    };
    struct BioDeleter {
        void operator()(BIO* bio) const { BIO_free(bio); }
    };
    using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
    using Certificate = std::unique_ptr<X509, CertificateDeleter>;
    using Bio = std::unique_ptr<BIO, BioDeleter>;

    static Key newKey() { return Key(EVP_EC_gen("P-256")); }

    bool signServer(X509* authority, EVP_PKEY* authorityKey, const char* serverNames) {
        const Key serverKey = newKey();
        const Certificate server =
            makeCertificate("127.0.0.1", serverKey.get(), authority, authorityKey, "CA:FALSE",
                            "critical,digitalSignature,keyEncipherment", serverNames, m_validDays);
        return authority && server && writeCertificate(authority, authorityPath()) &&
               writeKey(authorityKey, authorityKeyPath()) &&
               writeCertificate(server.get(), certificatePath()) && writeKey(serverKey.get(), keyPath());
    }

    static bool addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
        X509V3_CTX context;
        X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (!extension)
            return false;
        const bool added = X509_add_ext(certificate, extension, -1) == 1;
        X509_EXTENSION_free(extension);
        return added;
    }

    // Signs a certificate for commonName with issuerKey; no issuer makes it self-signed.
    Certificate makeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                                const char* constraints, const char* keyUsage, const char* alternativeNames,
                                int validDays) const {
        static long serial = 1;
        Certificate certificate(X509_new());
        if (!key || !issuerKey || !certificate)
            return {};
        X509* cert = certificate.get();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
        // An hour back, so that a clock a little behind still accepts it.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600 - long(m_validDaysBack) * 24 * 3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), long(validDays) * 24 * 3600);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
        X509_set_pubkey(cert, key);
        const bool extended =
            addExtension(cert, issuer, NID_basic_constraints, constraints) &&
            addExtension(cert, issuer, NID_key_usage, keyUsage) &&
            addExtension(cert, issuer, NID_subject_key_identifier, "hash") &&
            (!issuer || addExtension(cert, issuer, NID_authority_key_identifier, "keyid:always")) &&
            (!alternativeNames || addExtension(cert, issuer, NID_subject_alt_name, alternativeNames));
        if (!extended)
            return {};
        // Wine checks a certificate's ECDSA signature with r and s at the width they are written in,
        // so a signature where either is shorter than the curve's 32 bytes (1 in 128) fails there;
        // each signing draws another pair.
        for (;;) {
            if (X509_sign(cert, issuerKey, EVP_sha256()) <= 0)
                return {};
            if (hasFullWidthSignature(cert))
                return certificate;
        }
    }

    static bool hasFullWidthSignature(const X509* certificate) {
        const ASN1_BIT_STRING* signature = nullptr;
        X509_get0_signature(&signature, nullptr, certificate);
        const unsigned char* der = ASN1_STRING_get0_data(signature);
        ECDSA_SIG* values = d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature));
        if (!values)
            return true; // no ECDSA signature: nothing to draw again
        const bool full =
            BN_num_bytes(ECDSA_SIG_get0_r(values)) == 32 && BN_num_bytes(ECDSA_SIG_get0_s(values)) == 32;
        ECDSA_SIG_free(values);
        return full;
    }

    static bool writeCertificate(X509* certificate, const QString& path) {
        const Bio file(BIO_new_file(path.toLocal8Bit().constData(), "w"));
        return file && PEM_write_bio_X509(file.get(), certificate) == 1;
    }

    static bool writeKey(EVP_PKEY* key, const QString& path) {
        const Bio file(BIO_new_file(path.toLocal8Bit().constData(), "w"));
        return file && PEM_write_bio_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    }

    int m_validDays;
    int m_validDaysBack;
    QTemporaryDir m_dir;
    bool m_valid = false;
};
