#pragma once

#include <cstddef>

namespace QVG
{

/** A view of count elements that someone else owns (the standard library's
    span arrives only with C++20). Trivially copyable; usable in constant
    expressions, so tables built from spans need no dynamic initialisation. */
template <class T>
struct Span
{
    T* data = nullptr;
    size_t size = 0;

    constexpr Span() noexcept = default;
    constexpr Span(T* elements, size_t count) noexcept : data(elements), size(count) {}
    template <size_t N>
    constexpr Span(T (&elements)[N]) noexcept : data(elements), size(N) {}

    constexpr T* begin() const noexcept { return data; }
    constexpr T* end() const noexcept { return data + size; }
    constexpr T& operator[](size_t i) const noexcept { return data[i]; }
    constexpr bool empty() const noexcept { return size == 0; }
};

} // namespace QVG
