#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace common {

// Why something failed, in words fit for the operation log.
struct Failure {
    QString text;
};

inline Failure failure(QString text) {
    return Failure{std::move(text)};
}

// A value, or the failure that kept it from being made. Every fallible call of the core returns
// one; nothing below the operations throws.
template <typename T = void> class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failed) : m_failure(std::move(failed.text)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T* operator->() const { return &*m_value; }
    const T& operator*() const& { return *m_value; }

    // Empty on success.
    const QString& failure() const { return m_failure; }

private:
    std::optional<T> m_value;
    QString m_failure;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failed) : m_failed(true), m_failure(std::move(failed.text)) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const QString& failure() const { return m_failure; }

private:
    bool m_failed = false;
    QString m_failure;
};

} // namespace common
