/*
 * Incremental SHA-256 through OpenSSL's EVP interface: one context lives in State and is set up
 * for SHA-256 by the constructor and by reset. add feeds bytes into it, and hexDigest finishes a
 * copy so the context itself is never finished.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

namespace platform {

struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    reset();
}

Sha256::~Sha256() = default;

void Sha256::add(QByteArrayView bytes) {
    EVP_DigestUpdate(m_state->context, bytes.data(), size_t(bytes.size()));
}

QByteArray Sha256::hexDigest() const {
    // The digest is taken from a copy, so more may still be added.
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX_copy_ex(copy, m_state->context);
    EVP_DigestFinal_ex(copy, digest, &length);
    EVP_MD_CTX_free(copy);
    // The 32 raw digest bytes become 64 lower-case hex characters.
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

void Sha256::reset() {
    EVP_DigestInit_ex(m_state->context, EVP_sha256(), nullptr);
}

} // namespace platform
