#include "platform/sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

namespace platform {

struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State() {
        if (hash)
            BCryptDestroyHash(hash);
    }
};

namespace {

// One provider for the program's run: opening it costs more than hashing a small clip.
BCRYPT_ALG_HANDLE sha256Provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_HASH_REUSABLE_FLAG);
        return opened;
    }();
    return provider;
}

} // namespace

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    reset();
}

Sha256::~Sha256() = default;

void Sha256::add(QByteArrayView bytes) {
    // CNG takes a 32-bit length.
    for (qsizetype done = 0; done < bytes.size();) {
        const ULONG piece = ULONG(std::min<qsizetype>(bytes.size() - done, 1 << 30));
        BCryptHashData(m_state->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + done)), piece,
                       0);
        done += piece;
    }
}

QByteArray Sha256::hexDigest() const {
    // The digest is taken from a duplicate, so more may still be added.
    BCRYPT_HASH_HANDLE copy = nullptr;
    unsigned char digest[32] = {};
    if (BCryptDuplicateHash(m_state->hash, &copy, nullptr, 0, 0) != 0)
        return {};
    BCryptFinishHash(copy, digest, sizeof digest, 0);
    BCryptDestroyHash(copy);
    return QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex();
}

void Sha256::reset() {
    if (m_state->hash)
        BCryptDestroyHash(m_state->hash);
    m_state->hash = nullptr;
    BCryptCreateHash(sha256Provider(), &m_state->hash, nullptr, 0, nullptr, 0, 0);
}

} // namespace platform
