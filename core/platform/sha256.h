#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace platform {

// SHA-256 over bytes given piece by piece, by the system's own implementation (OpenSSL's libcrypto on
// Linux, CNG on Windows), which uses the processor's SHA instructions: hashing an upload as it goes
// out must cost less than sending it.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(QByteArrayView bytes);
    // The digest of what was added since the start or the last reset, in lower-case hex.
    QByteArray hexDigest() const;
    void reset();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
