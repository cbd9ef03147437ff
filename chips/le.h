// Numbers kept in the card's state in one byte order, little-endian, for
// every program that maps the card: native x86-64 ones and emulated 32-bit
// PowerPC ones see the same bytes. A le<T> holds the bytes of a T in that
// order and reads and writes like a T; on a little-endian host it compiles
// to a plain load or store, on a big-endian one to a byte-reversed one
// (lwbrx/stwbrx on the e500mc).
//
// Every multi-byte field of a record that lives in the card's state is one
// of these (uint8_t arrays and bool need none). The layout is otherwise the
// host's, which is the same on both ABIs for these records (4-byte int,
// 1-byte bool, 8-byte aligned 64-bit values and doubles): card/card.h pins
// the offsets with static_asserts that both builds check.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace le_detail {

template <std::size_t N> struct raw_of;
template <> struct raw_of<2> { using type = uint16_t; };
template <> struct raw_of<4> { using type = uint32_t; };
template <> struct raw_of<8> { using type = uint64_t; };

template <typename R>
constexpr R swap_if_big(R v)
{
    if constexpr (std::endian::native == std::endian::little)
        return v;
    else if constexpr (sizeof(R) == 2)
        return __builtin_bswap16(v);
    else if constexpr (sizeof(R) == 4)
        return __builtin_bswap32(v);
    else
        return __builtin_bswap64(v);
}

}  // namespace le_detail

template <typename T>
struct le {
    static_assert(std::is_arithmetic_v<T> && sizeof(T) >= 2);
    using raw_type = typename le_detail::raw_of<sizeof(T)>::type;

    raw_type raw;  // the value's bytes, least significant first

    le() = default;
    constexpr le(T v) : raw(le_detail::swap_if_big(std::bit_cast<raw_type>(v))) {}
    constexpr operator T() const { return std::bit_cast<T>(le_detail::swap_if_big(raw)); }
    constexpr T get() const { return *this; }

    constexpr le &operator=(T v) { raw = le(v).raw; return *this; }
    constexpr le &operator+=(T v) { return *this = static_cast<T>(get() + v); }
    constexpr le &operator-=(T v) { return *this = static_cast<T>(get() - v); }
    constexpr le &operator*=(T v) { return *this = static_cast<T>(get() * v); }
    constexpr le &operator/=(T v) { return *this = static_cast<T>(get() / v); }
    constexpr le &operator|=(T v) requires std::is_integral_v<T> { return *this = static_cast<T>(get() | v); }
    constexpr le &operator&=(T v) requires std::is_integral_v<T> { return *this = static_cast<T>(get() & v); }
    constexpr le &operator^=(T v) requires std::is_integral_v<T> { return *this = static_cast<T>(get() ^ v); }
    constexpr le &operator<<=(int n) requires std::is_integral_v<T> { return *this = static_cast<T>(get() << n); }
    constexpr le &operator>>=(int n) requires std::is_integral_v<T> { return *this = static_cast<T>(get() >> n); }
    constexpr le &operator%=(T v) requires std::is_integral_v<T> { return *this = static_cast<T>(get() % v); }
    constexpr le &operator++() requires std::is_integral_v<T> { return *this = static_cast<T>(get() + 1); }
    constexpr le &operator--() requires std::is_integral_v<T> { return *this = static_cast<T>(get() - 1); }
    constexpr T operator++(int) requires std::is_integral_v<T> { T old = get(); ++*this; return old; }
    constexpr T operator--(int) requires std::is_integral_v<T> { T old = get(); --*this; return old; }
};

using le16  = le<uint16_t>;
using le32  = le<uint32_t>;
using le64  = le<uint64_t>;
using lei32 = le<int32_t>;
using lei64 = le<int64_t>;
using lef64 = le<double>;

static_assert(sizeof(le32) == 4 && alignof(le32) == 4 && std::is_trivially_copyable_v<le32>);
static_assert(sizeof(le64) == 8 && alignof(le64) == alignof(uint64_t));
static_assert(sizeof(lef64) == 8 && alignof(lef64) == alignof(uint64_t));
static_assert(std::is_trivial_v<le32> && std::is_trivial_v<lef64>);
