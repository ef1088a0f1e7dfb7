#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <utility>

// Why something failed, in words for the server's output or an answer's body, with the system's
// error where one caused it: a full disk is answered differently from other write errors.
struct Failure {
    std::string text;
    std::error_code error;
};

inline Failure failure(std::string text, std::error_code error = {}) {
    return Failure{std::move(text), error};
}

// A value, or the failure that kept it from being made. Every fallible call of the server returns
// one.
template <typename T = void> class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failed) : m_failure(std::move(failed)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T* operator->() const { return &*m_value; }

    // Empty text on success.
    const Failure& failure() const { return m_failure; }

private:
    std::optional<T> m_value;
    Failure m_failure;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failed) : m_failed(true), m_failure(std::move(failed)) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Failure& failure() const { return m_failure; }

private:
    bool m_failed = false;
    Failure m_failure;
};
