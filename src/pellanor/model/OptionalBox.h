#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "pellanor/json/JSONRecord.h"

namespace pellanor
{

template <class T> class OptionalBox;

namespace detail
{
template <class U> inline constexpr bool optionalLike = std::is_same_v<U, std::nullopt_t>;
template <class T> inline constexpr bool optionalLike<std::optional<T>> = true;
template <class T> inline constexpr bool optionalLike<OptionalBox<T>> = true;
// An argument that is itself no optional: T is made from it, as std::optional's converting members do.
template <class U>
inline constexpr bool plainArgument
    = !optionalLike<std::remove_cvref_t<U>> && !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t>;
template <class T, class U>
concept boxableFrom = plainArgument<U> && std::is_constructible_v<T, U>;
template <class T, class U>
concept boxAssignableFrom = boxableFrom<T, U> && std::is_assignable_v<T &, U>;
}

// An optional value held on the heap behind one pointer: the size of a pointer when absent, where a
// std::optional<T> is always as large as T. For record members that are large and seldom present. Reads and
// writes like std::optional<T>, copies deeply, and a record reads and writes it exactly as its optional.
template <class T> class OptionalBox final
{
public:
    using value_type = T;

    OptionalBox() noexcept = default;
    OptionalBox(std::nullopt_t) noexcept { }
    OptionalBox(const OptionalBox &that)
        : m_value(that.m_value ? std::make_unique<T>(*that.m_value) : nullptr)
    {
    }
    OptionalBox(OptionalBox &&) noexcept = default;
    // From anything T is made from, implicit where that is, as std::optional's: `Record{.box = "text"}` reads as
    // it would with an optional member.
    template <class U = T>
    requires(detail::boxableFrom<T, U>) explicit(!std::is_convertible_v<U &&, T>) OptionalBox(U &&value)
        : m_value(std::make_unique<T>(std::forward<U>(value)))
    {
    }
    OptionalBox(const std::optional<T> &value)
        : m_value(value ? std::make_unique<T>(*value) : nullptr)
    {
    }
    OptionalBox(std::optional<T> &&value)
        : m_value(value ? std::make_unique<T>(std::move(*value)) : nullptr)
    {
    }
    template <class... Args>
    explicit OptionalBox(std::in_place_t, Args &&...args)
        : m_value(std::make_unique<T>(std::forward<Args>(args)...))
    {
    }

    OptionalBox &operator=(const OptionalBox &that)
    {
        if (this != &that) {
            assign(that.m_value.get());
        }
        return *this;
    }
    OptionalBox &operator=(OptionalBox &&) noexcept = default;
    OptionalBox &operator=(std::nullopt_t) noexcept
    {
        reset();
        return *this;
    }
    template <class U = T>
    requires(detail::boxAssignableFrom<T, U>) OptionalBox &operator=(U &&value)
    {
        if (m_value) {
            *m_value = std::forward<U>(value);
        } else {
            m_value = std::make_unique<T>(std::forward<U>(value));
        }
        return *this;
    }
    // Templates, so `box = {}` resets through the move assignment, as with std::optional.
    template <std::same_as<T> U> OptionalBox &operator=(const std::optional<U> &value)
    {
        assign(value ? &*value : nullptr);
        return *this;
    }
    template <std::same_as<T> U> OptionalBox &operator=(std::optional<U> &&value)
    {
        if (value) {
            return *this = std::move(*value);
        }
        reset();
        return *this;
    }

    bool has_value() const noexcept { return m_value != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }

    // Like std::optional, unchecked: only on a present value.
    T &operator*() &noexcept { return *m_value; }
    const T &operator*() const &noexcept { return *m_value; }
    T *operator->() noexcept { return m_value.get(); }
    const T *operator->() const noexcept { return m_value.get(); }

    T &value() &
    {
        check();
        return *m_value;
    }
    const T &value() const &
    {
        check();
        return *m_value;
    }
    template <class U> T value_or(U &&fallback) const &
    {
        return m_value ? *m_value : static_cast<T>(std::forward<U>(fallback));
    }

    template <class... Args> T &emplace(Args &&...args)
    {
        m_value = std::make_unique<T>(std::forward<Args>(args)...);
        return *m_value;
    }
    void reset() noexcept { m_value.reset(); }
    void swap(OptionalBox &that) noexcept { m_value.swap(that.m_value); }

    // A copy as a std::optional; implicit, so code that takes or keeps one reads the box unchanged.
    std::optional<T> optional() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }
    operator std::optional<T>() const { return optional(); }

    friend bool operator==(const OptionalBox &a, const OptionalBox &b)
    {
        return a.m_value && b.m_value ? *a.m_value == *b.m_value : a.m_value == b.m_value;
    }
    friend bool operator==(const OptionalBox &a, std::nullopt_t) noexcept { return !a.m_value; }
    friend bool operator==(const OptionalBox &a, const std::optional<T> &b)
    {
        return a.m_value && b ? *a.m_value == *b : a.has_value() == b.has_value();
    }
    // Against a plain value, as std::optional compares: absent never equals one.
    template <class U>
    requires(!detail::optionalLike<U>) friend bool operator==(const OptionalBox &a, const U &b)
    {
        return a.m_value && *a.m_value == b;
    }

private:
    void assign(const T *value)
    {
        if (!value) {
            reset();
        } else if (m_value) {
            *m_value = *value;
        } else {
            m_value = std::make_unique<T>(*value);
        }
    }
    void check() const
    {
        if (!m_value) {
            throw std::bad_optional_access();
        }
    }

    std::unique_ptr<T> m_value;
};

template <class T> struct JSONOptional<OptionalBox<T>> : std::true_type
{
};

}
