#pragma once

#include "platform/registry_api.h"

#include <cstddef>

// An ASCII literal as a terminated WCHAR array, made at compile time: the
// same source serves Windows' wchar_t and the stand-in's 16-bit units.
template <std::size_t N> struct WideLiteral {
    WCHAR text[N];
};

template <std::size_t N> constexpr WideLiteral<N> wideLiteral(const char (&ascii)[N])
{
    WideLiteral<N> wide{};
    for (std::size_t i = 0; i < N; ++i) {
        wide.text[i] = static_cast<WCHAR>(static_cast<unsigned char>(ascii[i]));
    }
    return wide;
}
