/*
 * Keeps the memory of one device search and computes the sheet's texts, areas and animation values
 * from plain numbers. appear() must come first, as it fixes the set of old devices; until then
 * noteNewDevices() and found() return nothing. After it, noteNewDevices() gives newcomers their
 * time stamps and found() sorts by them. The static functions hold no state, so the same arguments
 * give the same answer.
 */
#include "features/replace/AddDevicesModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QRegularExpression>

#include "shared/Spring.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

void AddDevicesModel::appear(const std::vector<std::string> &deviceIDs)
{
    // Later calls change nothing, so devices that joined meanwhile don't turn into old ones.
    if (!m_known) {
        m_known.emplace(deviceIDs.begin(), deviceIDs.end());
    }
}

std::vector<std::string> AddDevicesModel::noteNewDevices(const std::vector<std::string> &deviceIDs, double now)
{
    std::vector<std::string> stamped;
    if (!m_known) {
        return stamped;
    }
    for (const std::string &id : deviceIDs) {
        // A stamped id is skipped, so it is returned once only and keeps its place when the list
        // is read again.
        if (m_known->contains(id) || m_firstSeen.contains(id)) {
            continue;
        }
        // Each id handled a moment after the one before, as a clock read per id would give.
        m_firstSeen.emplace(id, now + double(stamped.size()) * 1e-6);
        stamped.push_back(id);
    }
    return stamped;
}

std::vector<std::string> AddDevicesModel::found(const std::vector<std::string> &deviceIDs) const
{
    std::vector<std::pair<double, const std::string *>> fresh;
    if (!m_known) {
        return {};
    }
    for (const std::string &id : deviceIDs) {
        if (!m_known->contains(id)) {
            const auto seen = m_firstSeen.find(id);
            // The ids are pointed to, not copied, so `fresh` must not outlive deviceIDs. With
            // stamps a = 5, b = 9 and c unstamped, the result is b, a, c.
            fresh.emplace_back(seen == m_firstSeen.end() ? -std::numeric_limits<double>::infinity() : seen->second, &id);
        }
    }
    std::stable_sort(fresh.begin(), fresh.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<std::string> ids;
    ids.reserve(fresh.size());
    for (const auto &[seen, id] : fresh) {
        ids.push_back(*id);
    }
    return ids;
}

QStringList AddDevicesModel::serialList(const QString &serials)
{
    static const QRegularExpression separators(u"[ ,;\\n]"_s);
    return serials.split(separators, Qt::SkipEmptyParts);
}

QStringList AddDevicesModel::invalidSerials(const QString &serials)
{
    static const QRegularExpression serial(u"^[0-9A-F]{6}$"_s);
    QStringList invalid;
    for (const QString &token : serialList(serials)) {
        // Upper-casing is for the check alone: "1a2b3c" passes, "1A2B3" and "1A2B3G" come back as
        // they were typed.
        if (!serial.match(token.trimmed().toUpper()).hasMatch()) {
            invalid.append(token);
        }
    }
    return invalid;
}

QString AddDevicesModel::subtitle(bool searching, int found, bool searchStarted, bool hasDiscovery)
{
    // The order decides: a running search hides the result count line, and devices found hide
    // "Search finished".
    if (searching) {
        return found == 0 ? u"Searching\u2026"_s : u"Searching\u2026 %1 found so far"_s.arg(found);
    }
    if (found >= 1) {
        return u"%1 new %2 joined"_s.arg(found).arg(found == 1 ? u"device"_s : u"devices"_s);
    }
    if (searchStarted) {
        return u"Search finished"_s;
    }
    return hasDiscovery ? u"Lights, switches and sensors"_s
                        : u"This bridge doesn't offer device search over the local API"_s;
}

AddDevicesModel::Area AddDevicesModel::area(bool showOptions, int found, bool searching, bool searchStarted)
{
    // Options win over all else, then found devices, so a list with cards stays on screen whether
    // or not the search still runs.
    if (showOptions) {
        return Area::options;
    }
    if (found > 0) {
        return Area::found;
    }
    if (!searching) {
        return searchStarted ? Area::nothingFound : Area::introduction;
    }
    return Area::searching;
}

double AddDevicesModel::countdownShare(double elapsedSeconds)
{
    // 30 s gives 0.5; from 58.2 s on the bar stands at 0.97, so it never looks complete while the
    // search goes on.
    return std::clamp(elapsedSeconds / 60.0, 0.0, 0.97);
}

QString AddDevicesModel::countdownText(double elapsedSeconds)
{
    if (elapsedSeconds >= 60) {
        return u"Finishing\u2026"_s;
    }
    // 12.4 s elapsed leaves 47; from 55 s on the text stays at 5 until "Finishing" takes over at
    // 60.
    const auto left = std::max<long long>(static_cast<long long>(std::floor(60 - elapsedSeconds)), 5);
    return u"About %1 s left"_s.arg(left);
}

AddDevicesModel::PulseRing AddDevicesModel::pulseRing(double seconds, int ring)
{
    // At 1.2 s ring 0 is at phase 0.5, which gives scale 0.725 and opacity 0.25. Using floor keeps
    // the phase right for negative times too: -0.25 turns is phase 0.75.
    const double turns = seconds / 2.4 + ring / 3.0;
    const double phase = std::max(0.0, turns - std::floor(turns)); // from 0 up to, not including, 1
    return { .scale = 0.45 + 0.55 * phase, .opacity = (1 - phase) * 0.5 };
}

AddDevicesModel::CardEntrance AddDevicesModel::cardEntrance(double seconds, double height)
{
    // From 650 ms on the defaults apply: fully open, in place and opaque, with no remainder of the
    // spring.
    if (seconds * 1000 >= cardEntranceMs) {
        return {};
    }
    // The clamp keeps an overshooting spring from opening the slot past the card's height. With a
    // height of 80 and open at 0.25, the card sits 60 above its place.
    const double open = std::clamp(springStep(std::max(seconds, 0.0), 0.5, 0.85), 0.0, 1.0);
    return { .open = open, .offset = -height * (1 - open), .opacity = open };
}

}
