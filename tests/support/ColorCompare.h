#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <QByteArray>
#include <QString>

#include "pellanor/color/RGB.h"
#include "pellanor/color/XY.h"

// QCOMPARE on doubles is fuzzy; colour values are compared exactly (or within a stated tolerance), and
// shown as shortest round-trip texts so that a failure names the bits that differ.
namespace vrktest
{

inline QString exact(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

inline QString exact(const pellanor::XY &p)
{
    return u"(" + exact(p.x) + u", " + exact(p.y) + u")";
}

inline QString exact(const pellanor::RGB &c)
{
    return u"(" + exact(c.r) + u", " + exact(c.g) + u", " + exact(c.b) + u")";
}

template <class T> QString exact(const std::optional<T> &value)
{
    return value ? exact(*value) : QStringLiteral("nothing");
}

// Distance in units in the last place; for values that go through pow or log, whose last bit may differ
// between C libraries.
inline std::uint64_t ulps(double a, double b)
{
    const auto ordered = [](double v) {
        const auto bits = std::bit_cast<std::int64_t>(v);
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };
    const std::int64_t ia = ordered(a);
    const std::int64_t ib = ordered(b);
    return ia > ib ? std::uint64_t(ia) - std::uint64_t(ib) : std::uint64_t(ib) - std::uint64_t(ia);
}

inline bool near(double a, double b, double tolerance)
{
    return std::abs(a - b) <= tolerance;
}

}

#define COLOR_COMPARE_NEAR(actual, expected, tolerance)                                                                \
    QVERIFY2(vrktest::near((actual), (expected), (tolerance)),                                                       \
        qPrintable(vrktest::exact(double(actual)) + u" is not within " + vrktest::exact(tolerance) + u" of "       \
            + vrktest::exact(double(expected))))

#define COLOR_COMPARE_ULPS(actual, expected, maxUlps)                                                                  \
    QVERIFY2(vrktest::ulps((actual), (expected)) <= (maxUlps),                                                       \
        qPrintable(vrktest::exact(double(actual)) + u" is not within " + QString::number(maxUlps) + u" ulps of "     \
            + vrktest::exact(double(expected))))
