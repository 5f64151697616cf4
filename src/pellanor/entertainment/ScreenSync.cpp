/*
 * Reduces a screen picture to one colour per light channel and turns those colours into smoothed
 * output frames. The analysis half keeps no state: it finds the lit content rectangle, maps each
 * channel to a window inside it and averages the pixels there. The renderer half takes colours in
 * the shape the analysis returns, through submit, and render eases its own current colours toward
 * them. A mutex guards the submitted data and the settings, while the current colours belong to
 * render alone and are touched without the lock.
 */
#include "pellanor/entertainment/ScreenSync.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QMutexLocker>

namespace pellanor
{

double systemUptime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace ScreenColorAnalyzer
{

namespace
{

bool lit(const RGB &c, double threshold)
{
    return c.maxComponent() > threshold;
}

}

// Colours come back in channel order, which matters because render pairs colours and channels by
// index.
Result analyse(int width, int height, std::span<const EntertainmentChannelGeometry> channels, bool screenArea,
    const ScreenSyncSettings &settings, const PixelReader &pixel)
{
    Result result;
    result.content = settings.detectBlackBars ? contentBounds(width, height, 0.06, pixel) : ScreenRegion::full();
    result.colors.reserve(channels.size());
    for (const EntertainmentChannelGeometry &channel : channels) {
        result.colors.push_back(
            averageColor(region(channel, screenArea, settings), result.content, width, height, pixel));
    }
    return result;
}

// Scans inward from each edge, but only through the outer third, so a dark scene cannot shrink the
// content below roughly the middle third. A 1920x1080 picture with 140-pixel bars above and below
// gives top 140 and bottom 939, hence y = 140/1080 and height = 800/1080.
ScreenRegion contentBounds(int width, int height, double threshold, const PixelReader &pixel)
{
    const int w = width;
    const int h = height;
    if (w < 5 || h < 5) {
        return ScreenRegion::full();
    }
    // Sparse sampling: 1920 columns give a step of 60, so a dark row costs 32 reads. Widths below
    // 64 read every column.
    const int stepX = std::max(w, 32) / 32;
    auto rowLit = [&](int y) {
        for (int x = 0; x < w; x += stepX) {
            if (lit(pixel(x, y), threshold)) {
                return true;
            }
        }
        return false;
    };
    int top = h / 3;
    for (int y = 0; y < h / 3; ++y) {
        if (rowLit(y)) {
            top = y;
            break;
        }
    }
    int bottom = 2 * h / 3;
    for (int y = h - 1; y > 2 * h / 3; --y) {
        if (rowLit(y)) {
            bottom = y;
            break;
        }
    }
    if (top >= h / 3 && bottom <= 2 * h / 3) {
        return ScreenRegion::full(); // nothing lit above or below the middle third: no bars
    }
    // Columns are tested only between the rows found above, so the horizontal bars are not sampled
    // again. The fallback of 1 keeps the loop advancing when the span is short.
    const int rowStep = bottom - top > 23 ? (bottom - top) / 24 : 1;
    auto columnLit = [&](int x) {
        for (int y = top; y < bottom; y += rowStep) {
            if (lit(pixel(x, y), threshold)) {
                return true;
            }
        }
        return false;
    };
    const int leftLimit = std::max(w / 3, 1);
    int left = leftLimit;
    for (int x = 0; x < leftLimit; ++x) {
        if (columnLit(x)) {
            left = x;
            break;
        }
    }
    int right = 2 * w / 3;
    for (int x = w - 1; x > 2 * w / 3; --x) {
        if (columnLit(x)) {
            right = x;
            break;
        }
    }
    // A bar of a single pixel is treated as noise, and the edge snaps back to the frame border.
    if (top < 2) {
        top = 0;
    }
    if (left < 2) {
        left = 0;
    }
    if (h - 1 - bottom < 2) {
        bottom = h - 1;
    }
    if (w - 1 - right < 2) {
        right = w - 1;
    }
    return { .x = double(left) / w,
        .y = double(top) / h,
        .width = double(right - left + 1) / w,
        .height = double(bottom - top + 1) / h };
}

// The window is relative to the content rectangle, not to the whole frame. The upper clamp limits
// equal one minus the window size (0.66 + 0.34 = 1), which keeps each window inside the picture.
ScreenRegion region(const EntertainmentChannelGeometry &channel, bool screenArea, const ScreenSyncSettings &settings)
{
    const double x = channel.position.x;
    const double y = channel.position.y;
    const double z = channel.position.z;
    const double u = entertainmentUnit(x);
    // Flipped because z grows upward while region coordinates grow downward.
    const double h = 1 - entertainmentUnit(z);
    if (!screenArea || !settings.useEdges) {
        return { std::clamp(u - 0.17, 0.0, 0.66), std::clamp(h - 0.2, 0.0, 0.6), 0.34, 0.4 };
    }
    const double depth = std::clamp(settings.edgeDepth, 0.05, 0.5);
    if (y < -0.35) {
        return { std::clamp(u - 0.3, 0.0, 0.4), 0.1, 0.6, 0.8 }; // behind the viewer: the middle of the picture
    }
    // Channels near the centre line and further out vertically than sideways get a strip along the
    // top or bottom. The rest get a side strip: with depth 0.18, x = 0.8 starts at 0.82. A channel
    // at x = 0, z = 0 falls through to the right side.
    if (std::abs(x) < 0.45 && std::abs(z) > std::abs(x)) {
        return { std::clamp(u - 0.175, 0.0, 0.65), z >= 0 ? 0.0 : 1 - depth, 0.35, depth };
    }
    return { x < 0 ? 0.0 : 1 - depth, std::clamp(h - 0.2, 0.0, 0.6), depth, 0.4 };
}

// Maps the window through the content rectangle to pixels, rounding outward and keeping at least
// one pixel per axis, then clips to the frame in the loops. If nothing remains after clipping, the
// result is black.
RGB averageColor(const ScreenRegion &r, const ScreenRegion &c, int width, int height, const PixelReader &pixel)
{
    const int x0 = int(std::floor((c.x + r.x * c.width) * width));
    const int y0 = int(std::floor((c.y + r.y * c.height) * height));
    const int x1 = std::max(x0 + 1, int(std::ceil((c.x + (r.x + r.width) * c.width) * width)));
    const int y1 = std::max(y0 + 1, int(std::ceil((c.y + (r.y + r.height) * c.height) * height)));
    const int stepX = x1 - x0 > 23 ? (x1 - x0) / 24 : 1;
    const int stepY = y1 - y0 > 23 ? (y1 - y0) / 24 : 1;
    double sumR = 0, sumG = 0, sumB = 0, weightedR = 0, weightedG = 0, weightedB = 0, weights = 0;
    int count = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height); y += stepY) {
        for (int x = std::max(x0, 0); x < std::min(x1, width); x += stepX) {
            const RGB p = pixel(x, y);
            const double m = std::max({ p.r, p.g, p.b });
            const double s = m > 0 ? (m - std::min({ p.r, p.g, p.b })) / m : 0;
            // Bright, saturated pixels decide the hue.
            const double weight = 0.5 * m + 4 * m * s * s + 0.15;
            sumR += p.r;
            sumG += p.g;
            sumB += p.b;
            ++count;
            weightedR += p.r * weight;
            weightedG += p.g * weight;
            weightedB += p.b * weight;
            weights += weight;
        }
    }
    if (!(weights > 0) || count <= 0) {
        return RGB::black;
    }
    const RGB average { weightedR / weights, weightedG / weights, weightedB / weights };
    const double top = average.maxComponent();
    if (!(top > 0)) {
        return RGB::black;
    }
    // Never brighter than the plain mean.
    const double plain = std::max({ sumR, sumG, sumB }) / count;
    // One red and one black pixel average to a weighted red of about 0.97, but their plain mean is
    // 0.5, so the result is scaled down to 0.5 with its hue kept.
    const double scale = std::min(plain / top, 1.0);
    return { average.r * scale, average.g * scale, average.b * scale };
}

// Rows are bytesPerRow apart, which may exceed four bytes times the width. Widening to ptrdiff_t
// before multiplying avoids int overflow on large frames. The fourth byte is ignored.
RGB bgraPixel(const unsigned char *base, int bytesPerRow, int x, int y)
{
    const unsigned char *p = base + std::ptrdiff_t(y) * bytesPerRow + std::ptrdiff_t(x) * 4;
    return { p[2] / 255.0, p[1] / 255.0, p[0] / 255.0 };
}

}

ScreenSyncRenderer::ScreenSyncRenderer(const ScreenSyncSettings &settings)
    : m_settings(settings)
{
}

ScreenSyncSettings ScreenSyncRenderer::settings() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings;
}

void ScreenSyncRenderer::setSettings(const ScreenSyncSettings &settings)
{
    QMutexLocker lock(&m_mutex);
    m_settings = settings;
}

// All three values change under one lock, so readers never pair new colours with an old timestamp.
void ScreenSyncRenderer::submit(std::vector<RGB> colors, const ScreenRegion &content, double capturedAt)
{
    QMutexLocker lock(&m_mutex);
    m_targets = std::move(colors);
    m_content = content;
    m_lastInput = capturedAt;
}

ScreenRegion ScreenSyncRenderer::contentBounds() const
{
    QMutexLocker lock(&m_mutex);
    return m_content;
}

std::optional<double> ScreenSyncRenderer::inputAge() const
{
    QMutexLocker lock(&m_mutex);
    // Zero is the initial value and stands for "nothing submitted yet".
    if (m_lastInput == 0) {
        return std::nullopt;
    }
    return systemUptime() - m_lastInput;
}

std::vector<RGB> ScreenSyncRenderer::render(const EntertainmentFrameContext &context)
{
    std::vector<RGB> targets;
    ScreenSyncSettings settings;
    {
        // Copying under a short lock lets submit and setSettings proceed while the frame is
        // computed.
        QMutexLocker lock(&m_mutex);
        targets = m_targets;
        settings = m_settings;
    }
    // A changed channel count restarts every channel from black, since old indices may no longer
    // match.
    if (m_current.size() != context.channels.size()) {
        m_current.assign(context.channels.size(), RGB::black);
    }
    // Before the first colours arrive, the current state is returned unchanged.
    if (targets.empty()) {
        return m_current;
    }
    // Exponential easing tied to elapsed time, so the speed does not depend on the frame rate: dt
    // 0.02 with smoothing 0.12 moves about 15% of the remaining way. The first branch also avoids
    // dividing by zero.
    const double a = settings.smoothing <= 0.001 ? 1 : 1 - std::exp(-context.dt / settings.smoothing);
    for (std::size_t i = 0; i < m_current.size(); ++i) {
        RGB target = RGB::black;
        // Channels without a submitted colour keep a black target and fade out, without the
        // minimum brightness.
        if (i < targets.size()) {
            const RGB &t = targets[i];
            const double lum = 0.2126 * t.r + 0.7152 * t.g + 0.0722 * t.b;
            // Pushes each component away from the luminance: (0.5, 0.25, 0.25) at boost 1.3
            // becomes about (0.56, 0.23, 0.23).
            auto boosted = [&](double c) { return std::clamp(lum + (c - lum) * settings.saturationBoost, 0.0, 1.0); };
            target = { boosted(t.r), boosted(t.g), boosted(t.b) };
            double m = target.maxComponent();
            if (m > 0) {
                // The 0.8 power lifts dark colours more: at boost 1.1 a peak of 0.1 becomes about
                // 0.17, while a peak of 1 stays capped at 1. One factor for all components keeps
                // the hue.
                const double factor = std::min(settings.brightnessBoost * std::pow(m, 0.8), 1.0) / m;
                target = { target.r * factor, target.g * factor, target.b * factor };
            }
            m = target.maxComponent();
            if (m < settings.minimumBrightness) {
                // A nearly black colour has no usable hue to scale up, so it becomes grey at the
                // minimum.
                if (m > 0.0001) {
                    const double factor = settings.minimumBrightness / m;
                    target = { target.r * factor, target.g * factor, target.b * factor };
                } else {
                    target = { settings.minimumBrightness, settings.minimumBrightness, settings.minimumBrightness };
                }
            }
        }
        RGB &current = m_current[i];
        current = { current.r + a * (target.r - current.r), current.g + a * (target.g - current.g),
            current.b + a * (target.b - current.b) };
    }
    return m_current;
}

}
