#pragma once

// Hashing for plain values that compare member by member.
//
// A value names the members its equality compares once, and std::hash (and with it QHash) follows:
//
//     struct Range
//     {
//         double low = 0;
//         std::optional<double> high;
//         bool operator==(const Range &) const = default;
//         auto hashedFields() const { return std::tie(low, high); }
//     };
//     std::unordered_set<Range> ranges;
//
// Equal values hash alike: -0 hashes as +0, an absent optional apart from a present one, lists and maps in order,
// a variant by its case and then its value. Members of other types hash through std::hash, or through qHash
// where only Qt hashes them.

#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <QHashFunctions>

namespace pellanor
{

template <class T>
concept FieldHashed = requires(const T &value) { value.hashedFields(); };

// Values whose equality is their own (it reads a member through a rule) say how they hash.
template <class T>
concept SelfHashed = !FieldHashed<T> && requires(const T &value) {
    { value.hash() } -> std::convertible_to<std::size_t>;
};

namespace detail
{

inline std::size_t hashCombine(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template <class T> struct IsOptional : std::false_type
{
};
template <class T> struct IsOptional<std::optional<T>> : std::true_type
{
};
template <class T> struct IsList : std::false_type
{
};
template <class T, class A> struct IsList<std::vector<T, A>> : std::true_type
{
};
template <class T, class C, class A> struct IsList<std::set<T, C, A>> : std::true_type
{
};
template <class T> struct IsMap : std::false_type
{
};
template <class K, class V, class C, class A> struct IsMap<std::map<K, V, C, A>> : std::true_type
{
};
template <class T> struct IsVariant : std::false_type
{
};
template <class... T> struct IsVariant<std::variant<T...>> : std::true_type
{
};
template <class T> struct IsTuple : std::false_type
{
};
template <class... T> struct IsTuple<std::tuple<T...>> : std::true_type
{
};
template <class A, class B> struct IsTuple<std::pair<A, B>> : std::true_type
{
};

}

template <class T> std::size_t hashOf(const T &value)
{
    using V = std::remove_cvref_t<T>;
    if constexpr (FieldHashed<V>) {
        return hashOf(value.hashedFields());
    } else if constexpr (SelfHashed<V>) {
        return value.hash();
    } else if constexpr (detail::IsTuple<V>::value) {
        std::size_t seed = 0x5bd1e995;
        std::apply([&](const auto &...member) { ((seed = detail::hashCombine(seed, hashOf(member))), ...); }, value);
        return seed;
    } else if constexpr (detail::IsOptional<V>::value) {
        return value ? detail::hashCombine(1, hashOf(*value)) : 0;
    } else if constexpr (detail::IsVariant<V>::value) {
        return std::visit(
            [&](const auto &held) { return detail::hashCombine(value.index() + 1, hashOf(held)); }, value);
    } else if constexpr (detail::IsList<V>::value) {
        std::size_t seed = value.size();
        for (const auto &element : value) {
            seed = detail::hashCombine(seed, hashOf(element));
        }
        return seed;
    } else if constexpr (detail::IsMap<V>::value) {
        std::size_t seed = value.size();
        for (const auto &[key, element] : value) {
            seed = detail::hashCombine(detail::hashCombine(seed, hashOf(key)), hashOf(element));
        }
        return seed;
    } else if constexpr (std::is_floating_point_v<V>) {
        return std::hash<V>()(value == 0 ? V(0) : value);
    } else if constexpr (requires { std::hash<V>()(value); }) {
        return std::hash<V>()(value);
    } else {
        return qHash(value, 0);
    }
}

}

template <class T>
requires(pellanor::FieldHashed<T> || pellanor::SelfHashed<T>) struct std::hash<T>
{
    std::size_t operator()(const T &value) const noexcept { return pellanor::hashOf(value); }
};
