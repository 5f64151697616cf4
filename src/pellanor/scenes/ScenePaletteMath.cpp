/*
 * Reduces a picture to a few dominant colours. Opaque pixels are converted to Lab and grouped by
 * weighted k-means, and the groups that hold samples come back largest first. Data runs one way:
 * sampleGrid sizes the bitmap the picture is drawn into, and extract collects the samples through
 * the samples function, seeds the centres, refines them and turns them back into RGB. Nothing is
 * kept between calls.
 */
#include "pellanor/scenes/ScenePaletteMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace pellanor::ScenePaletteMath
{

namespace
{

// The generator restarts from this value in each extract call, so another value can give the same
// picture another palette.
constexpr std::uint64_t seed = 0x5EED1234;
constexpr int maxIterations = 16;

// Three separate tests: dark at any chroma, bright with weak chroma, and nearly colourless above l
// 25. At chroma 3, a sample of l 20 is kept and one of l 30 is an extreme.
bool isExtreme(const SceneLab &lab)
{
    const double chroma = lab.chroma();
    return lab.l < 14 || (lab.l > 90 && chroma < 12) || (chroma < 6 && lab.l > 25);
}

std::size_t nearest(const SceneLab &sample, const std::vector<SceneLab> &centres)
{
    std::size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < centres.size(); ++c) {
        const double distance = sample.distanceSquared(centres[c]);
        if (distance < bestDistance) { // the earlier centre wins a tie
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

}

GridSize sampleGrid(int width, int height)
{
    // The final 1 keeps the division below valid for zero or negative sizes. A 1920x1080 picture
    // gives scale 0.05 and a 96x54 grid; in a 1000x4 one the height truncates to 0 and is raised
    // to 1.
    const int longest = std::max(std::max(width, height), 1);
    const double scale = std::min(double(gridSide) / double(longest), 1.0);
    return { .width = std::max(int(std::trunc(double(width) * scale)), 1),
        .height = std::max(int(std::trunc(double(height) * scale)), 1) };
}

std::vector<SceneLab> samples(const ScenePixels &pixels, bool ignoreExtremes)
{
    std::vector<SceneLab> result;
    if (!pixels.data || pixels.width <= 0 || pixels.height <= 0) {
        return result;
    }
    result.reserve(std::size_t(pixels.width) * std::size_t(pixels.height));
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t *row = pixels.data + std::ptrdiff_t(y) * pixels.bytesPerLine;
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint8_t *pixel = row + std::ptrdiff_t(x) * 4;
            const double alpha = pixel[3] / 255.0;
            // This also keeps the divisions by alpha below away from zero.
            if (!(alpha > 0.5)) {
                continue;
            }
            // Premultiplied bytes understate the colour: 64 at alpha 128 is 0.251 / 0.502, so the
            // true channel is 0.5.
            const RGB rgb { (pixel[0] / 255.0) / alpha, (pixel[1] / 255.0) / alpha, (pixel[2] / 255.0) / alpha };
            const SceneLab lab(rgb);
            if (ignoreExtremes && isExtreme(lab)) {
                continue;
            }
            result.push_back(lab);
        }
    }
    return result;
}

std::vector<SceneExtractedColor> extract(const ScenePixels &pixels, const Options &options)
{
    std::vector<SceneLab> points = samples(pixels, options.ignoreExtremes);
    // When the filter leaves fewer samples than colours asked for, the whole picture is sampled
    // again without it, so a grey picture still gets a palette.
    if (std::int64_t(points.size()) < options.count && options.ignoreExtremes) {
        points = samples(pixels, false);
    }
    const std::size_t n = points.size();
    if (n == 0) {
        return {};
    }
    std::vector<double> weights(n, 1.0);
    if (options.preferVivid) {
        for (std::size_t i = 0; i < n; ++i) {
            // Chroma 0 weighs 1, chroma 40 weighs 2. Weights steer the seeding and the centres,
            // not the reported shares.
            weights[i] = points[i].chroma() / 40 + 1;
        }
    }
    const std::size_t k = options.count < 1 ? 1 : std::size_t(std::min<std::int64_t>(options.count, std::int64_t(n)));

    // k-means++ seeding, weighted.
    SplitMix64 generator(seed);
    std::vector<SceneLab> centres { points[generator.next() % n] };
    std::vector<double> nearestDistance(n);
    for (std::size_t i = 0; i < n; ++i) {
        nearestDistance[i] = points[i].distanceSquared(centres.front());
    }
    while (centres.size() < k) {
        double total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            total += nearestDistance[i] * weights[i];
        }
        if (!(total > 0)) {
            break; // every sample sits on a centre
        }
        // The chance of a sample grows with its squared distance times its weight. For products 1,
        // 3 and 6 and a draw of 0.35, the target 3.5 falls to 2.5 and then to -0.5, which picks
        // the second sample.
        double target = double(generator.next() % 1'000'000) / 1'000'000 * total;
        std::size_t pick = 0;
        for (std::size_t i = 0; i < n; ++i) {
            target -= nearestDistance[i] * weights[i];
            if (target <= 0) {
                pick = i;
                break;
            }
        }
        centres.push_back(points[pick]);
        for (std::size_t i = 0; i < n; ++i) {
            nearestDistance[i] = std::min(nearestDistance[i], points[i].distanceSquared(points[pick]));
        }
    }

    // Lloyd's iterations; the centres move in every one, the last included.
    std::vector<std::size_t> cluster(n, 0);
    bool changed = true;
    for (int iteration = 0; changed && iteration < maxIterations; ++iteration) {
        changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t c = nearest(points[i], centres);
            if (c != cluster[i]) {
                cluster[i] = c;
                changed = true;
            }
        }
        std::vector<SceneLab> sums(centres.size(), SceneLab(0, 0, 0));
        std::vector<double> weightSums(centres.size(), 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            SceneLab &sum = sums[cluster[i]];
            sum.l += points[i].l * weights[i];
            sum.a += points[i].a * weights[i];
            sum.b += points[i].b * weights[i];
            weightSums[cluster[i]] += weights[i];
        }
        for (std::size_t c = 0; c < centres.size(); ++c) {
            // A centre that lost its samples stays where it is; dividing by its zero weight would
            // give NaN.
            if (weightSums[c] > 0) {
                centres[c] = SceneLab(sums[c].l / weightSums[c], sums[c].a / weightSums[c], sums[c].b / weightSums[c]);
            }
        }
    }

    std::vector<std::size_t> counts(centres.size(), 0);
    for (std::size_t c : cluster) {
        ++counts[c];
    }
    std::vector<std::size_t> order;
    for (std::size_t c = 0; c < centres.size(); ++c) {
        // Empty clusters are dropped, so the result can be shorter than the count asked for.
        if (counts[c] > 0) {
            order.push_back(c);
        }
    }
    // Stable, so clusters of equal size keep their seeding order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return counts[x] > counts[y]; });
    std::vector<SceneExtractedColor> result;
    result.reserve(order.size());
    for (std::size_t position = 0; position < order.size(); ++position) {
        const std::size_t c = order[position];
        result.push_back({ .id = std::int64_t(position),
            .rgb = centres[c].rgb(),
            .share = double(counts[c]) / double(n) });
    }
    return result;
}

}
