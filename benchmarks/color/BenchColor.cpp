#include <cstddef>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "pellanor/color/HueColor.h"
#include "pellanor/integration/ColorSpec.h"

using namespace pellanor;

namespace
{

// Frames of a light stream: colours that change from channel to channel, so that no branch is always taken.
std::vector<RGB> streamColours()
{
    std::vector<RGB> colours;
    colours.reserve(4096);
    for (std::size_t i = 0; i < 4096; ++i) {
        colours.push_back(
            RGB::fromHSV(double(i) / 4096, 0.3 + 0.7 * double(i % 7) / 6, 0.02 + 0.98 * double(i % 13) / 12));
    }
    return colours;
}

std::vector<XY> pointsAround(const Gamut &gamut)
{
    std::vector<XY> points;
    points.reserve(4096);
    for (std::size_t i = 0; i < 4096; ++i) {
        // Half of them outside the gamut, spread over the whole diagram.
        const double t = double(i) / 4096;
        points.push_back(HueColor::lerp(i % 2 ? gamut.red : gamut.blue, i % 3 ? gamut.green : XY { 0.05, 0.85 }, t));
    }
    return points;
}

template <class Item, class Convert>
void runOver(benchmark::State &state, const std::vector<Item> &items, Convert convert)
{
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert(items[i]));
        i = (i + 1) & (items.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void xyFromRGB(benchmark::State &state)
{
    const auto colours = streamColours();
    runOver(state, colours, [](const RGB &c) { return HueColor::xy(c); });
}

void xyFromRGBClampedToGamutC(benchmark::State &state)
{
    const auto colours = streamColours();
    runOver(state, colours, [](const RGB &c) { return HueColor::clamp(HueColor::xy(c).xy, HueColor::gamutC); });
}

void rgbFromXY(benchmark::State &state)
{
    const auto points = pointsAround(HueColor::gamutC);
    runOver(state, points, [](const XY &p) { return HueColor::rgb(p, 1, true); });
}

void clampToGamut(benchmark::State &state)
{
    const auto points = pointsAround(HueColor::gamutB);
    runOver(state, points, [](const XY &p) { return HueColor::clamp(p, HueColor::gamutA); });
}

void xyFromKelvin(benchmark::State &state)
{
    std::vector<double> kelvins;
    for (std::size_t i = 0; i < 1024; ++i) {
        kelvins.push_back(1500 + double(i) * 7);
    }
    runOver(state, kelvins, [](double k) { return HueColor::xyFromKelvin(k); });
}

void rgbFromKelvin(benchmark::State &state)
{
    std::vector<double> kelvins;
    for (std::size_t i = 0; i < 1024; ++i) {
        kelvins.push_back(1500 + double(i) * 7);
    }
    runOver(state, kelvins, [](double k) { return HueColor::rgbFromKelvin(k); });
}

void rgbFromHex(benchmark::State &state)
{
    std::vector<std::string> texts;
    for (const RGB &c : streamColours()) {
        texts.push_back(c.hex());
    }
    runOver(state, texts, [](const std::string &text) { return RGB::fromHex(text); });
}

void parseColourWords(benchmark::State &state)
{
    const std::vector<std::string> texts { "Warm White", "2700K", "ct:370", "0.3127, 0.329", "#ff8000",
        "rgb(255, 128, 0)", "Lavender", "no colour at all" };
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ColorSpec::parse(texts[i]));
        i = (i + 1) % texts.size();
    }
    state.SetItemsProcessed(state.iterations());
}

}

BENCHMARK(xyFromRGB);
BENCHMARK(xyFromRGBClampedToGamutC);
BENCHMARK(rgbFromXY);
BENCHMARK(clampToGamut);
BENCHMARK(xyFromKelvin);
BENCHMARK(rgbFromKelvin);
BENCHMARK(rgbFromHex);
BENCHMARK(parseColourWords);

BENCHMARK_MAIN();
