/*
 * Carries either a success value or an Error in a std::variant, with index 0 for the value and 1
 * for the error. The void specialisation keeps a flag beside an Error instead. Accessors assert
 * when used on the wrong side, so callers check has_value or the bool conversion first. fail and
 * ok build the two sides.
 */
#pragma once
// Result<T>: a value or the text of what went wrong, shaped like std::expected<T, Error>.
// Expected failures travel as values; the error text is what the user will see.

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vantorel {

struct Error {
    std::string message;

    bool operator==(const Error&) const = default;
};

// Makes an error value for any Result<T>: `return fail("Discord isn't open on this PC");`.
inline Error fail(std::string message) { return Error{std::move(message)}; }

template <typename T>
class [[nodiscard]] Result {
public:
    using value_type = T;

    Result(const T& value) : m_state(std::in_place_index<0>, value) {}
    Result(T&& value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}
    // Turns anything T can be built from into a value, such as a string literal for
    // Result<std::string>. The exclusions leave copies, moves and Error to their own constructors.
    // An error text must therefore go through fail, or it becomes a value.
    template <typename U>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, T> &&
                 !std::is_same_v<std::decay_t<U>, Error> &&
                 !std::is_same_v<std::decay_t<U>, Result<T>>)
    Result(U&& value) : m_state(std::in_place_index<0>, std::forward<U>(value)) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & {
        assert(has_value());
        return std::get<0>(m_state);
    }
    const T& value() const& {
        assert(has_value());
        return std::get<0>(m_state);
    }
    T&& value() && {
        assert(has_value());
        // Moves the value out of an expiring Result, so `*std::move(r)` avoids a copy and leaves r
        // holding a moved-from value.
        return std::get<0>(std::move(m_state));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const& {
        assert(!has_value());
        return std::get<1>(m_state);
    }
    Error&& error() && {
        assert(!has_value());
        return std::get<1>(std::move(m_state));
    }

    template <typename U>
    T value_or(U&& fallback) const& {
        // Returns a copy of the value, or the fallback converted to T; the error itself is
        // dropped.
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

    bool operator==(const Result&) const = default;

private:
    std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    using value_type = void;

    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    void value() const { assert(has_value()); }

    const Error& error() const& {
        assert(!has_value());
        return m_error;
    }
    Error&& error() && {
        assert(!has_value());
        return std::move(m_error);
    }

    bool operator==(const Result&) const = default;

private:
    // Stays an empty, default Error on success, so two successful Result<void> compare equal under
    // the defaulted operator==.
    Error m_error;
    bool m_failed = false;
};

// The success value of Result<void>: `return ok();`.
inline Result<void> ok() { return {}; }

}  // namespace vantorel
