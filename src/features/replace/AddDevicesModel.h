#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace vantrelisk
{

// What the add-devices sheet knows of one search: which devices were there when it opened, when each new one was
// first seen, and the texts that follow from the bridge's discovery resource. Plain data: the sheet feeds it the
// device bucket's ids (ascending) and reads the lists and texts back.
class AddDevicesModel
{
public:
    enum class Area
    {
        options,
        found,
        introduction,
        nothingFound,
        searching
    };

    // The first call notes the devices already there; they are never new.
    void appear(const std::vector<std::string> &deviceIDs);
    bool hasAppeared() const { return m_known.has_value(); }
    // Stamps each new id not stamped yet with `now` plus its place in the batch, so later ids sort first; returns
    // those ids, in ascending order.
    std::vector<std::string> noteNewDevices(const std::vector<std::string> &deviceIDs, double now);
    // New ids, newest first; an unstamped one counts as the oldest; equal stamps keep ascending order.
    std::vector<std::string> found(const std::vector<std::string> &deviceIDs) const;

    // The serial field cut at spaces, commas, semicolons and line feeds, empty tokens dropped, as typed.
    static QStringList serialList(const QString &serials);
    static QStringList invalidSerials(const QString &serials);

    static QString subtitle(bool searching, int found, bool searchStarted, bool hasDiscovery);
    static Area area(bool showOptions, int found, bool searching, bool searchStarted);
    // The searching view's countdown: the bar's share (at most 0.97) and its line.
    static double countdownShare(double elapsedSeconds);
    // One of the search emblem's three rings (0, 1, 2) at `seconds` on the clock: it grows from 45 % of the frame
    // to all of it while fading from half opacity to none, every 2.4 s, a third of a period after the ring before.
    struct PulseRing
    {
        double scale = 0;
        double opacity = 0;
    };
    static PulseRing pulseRing(double seconds, int ring);
    static QString countdownText(double elapsedSeconds);
    // A card that joins the list, `seconds` after it did: the share of its height the list has opened for it (a
    // spring of 0.5 s response and 0.85 damping), how far above its place it still is, and how much of it shows.
    struct CardEntrance
    {
        double open = 1;
        double offset = 0;
        double opacity = 1;
    };
    static constexpr int cardEntranceMs = 650; // the spring has settled to within 0.1 % by then
    static CardEntrance cardEntrance(double seconds, double height);

private:
    std::optional<std::set<std::string, std::less<>>> m_known;
    std::map<std::string, double, std::less<>> m_firstSeen;
};

}
