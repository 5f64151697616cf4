#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <QMutex>

#include "pellanor/color/RGB.h"
#include "pellanor/entertainment/EntertainmentGeometry.h"
#include "pellanor/entertainment/EntertainmentStreamer.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

// Seconds on the monotonic clock that stamps captured frames and audio.
double systemUptime();

// A rectangle in normalised frame coordinates: x to the right, y downward from the top-left corner.
struct ScreenRegion
{
    double x = 0;
    double y = 0;
    double width = 1;
    double height = 1;

    double midX() const { return x + width * 0.5; }
    double midY() const { return y + height * 0.5; }
    static constexpr ScreenRegion full() { return {}; }
    bool operator==(const ScreenRegion &) const = default;
    auto hashedFields() const { return std::tie(x, y, width, height); }
};

struct ScreenSyncSettings
{
    double smoothing = 0.12; // seconds; 0.001 or less: none
    double saturationBoost = 1.3;
    double brightnessBoost = 1.1;
    double minimumBrightness = 0.02;
    bool detectBlackBars = true;
    double edgeDepth = 0.18; // used clamped to 0.05…0.5
    bool useEdges = true;
    bool operator==(const ScreenSyncSettings &) const = default;
    auto hashedFields() const
    {
        return std::tie(smoothing, saturationBoost, brightnessBoost, minimumBrightness, detectBlackBars, edgeDepth, useEdges);
    }
};

// Finds the picture inside black bars and one colour per channel from a window chosen by the channel's position.
// Pure functions; the pixel reader gives components 0…1 for x in 0…width-1, y in 0…height-1 (row 0 on top).
namespace ScreenColorAnalyzer
{
using PixelReader = std::function<RGB(int x, int y)>;

struct Result
{
    std::vector<RGB> colors;
    ScreenRegion content;
};

Result analyse(int width, int height, std::span<const EntertainmentChannelGeometry> channels, bool screenArea,
    const ScreenSyncSettings &settings, const PixelReader &pixel);
ScreenRegion contentBounds(int width, int height, double threshold, const PixelReader &pixel);
ScreenRegion region(const EntertainmentChannelGeometry &channel, bool screenArea, const ScreenSyncSettings &settings);
RGB averageColor(const ScreenRegion &window, const ScreenRegion &content, int width, int height,
    const PixelReader &pixel);
RGB bgraPixel(const unsigned char *base, int bytesPerRow, int x, int y);
}

// Screen Sync's renderer: boosts the latest analysed colours and eases the channels toward them. `submit` comes
// from the capture thread, settings from the main thread; frames must not overlap.
class ScreenSyncRenderer final : public EntertainmentRenderer
{
public:
    explicit ScreenSyncRenderer(const ScreenSyncSettings &settings);

    ScreenSyncSettings settings() const;
    void setSettings(const ScreenSyncSettings &settings);
    // `capturedAt`: systemUptime() when the frame was captured.
    void submit(std::vector<RGB> colors, const ScreenRegion &content, double capturedAt);
    ScreenRegion contentBounds() const;
    std::optional<double> inputAge() const; // seconds; none before the first submit
    std::vector<RGB> render(const EntertainmentFrameContext &context) override;

private:
    mutable QMutex m_mutex;
    std::vector<RGB> m_targets;
    std::vector<RGB> m_current;
    double m_lastInput = 0;
    ScreenSyncSettings m_settings;
    ScreenRegion m_content;
};

}
