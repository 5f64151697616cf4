#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QUuid>

#include "pellanor/v1/V1Models.h"

namespace pellanor
{

class JSONValue;

// What a take-over of a switch's buttons removed from the bridge, kept so it can be put back: one JSON file per
// take-over, never read back by the program.
struct SwitchTakeoverRecord
{
    // A deleted rule as the bridge held it, its body as compact JSON text.
    struct SavedRule
    {
        std::string name;
        std::string status;
        std::string body;

        static SavedRule of(const V1Rule &rule);
        // The rule to create again: never fails; an unreadable body gives a rule with nothing in it.
        V1Rule rule() const;
        bool operator==(const SavedRule &) const = default;
    };

    QUuid id = QUuid::createUuid();
    QDateTime date = QDateTime::currentDateTimeUtc();
    std::string bridgeID;
    std::string sensorID;
    std::string switchName;
    std::vector<std::int64_t> buttons;
    std::vector<SavedRule> deleted; // in the order they were deleted

    JSONValue json() const;
    // Indented, keys sorted, the date in UTC to the second.
    std::string text() const;
    // Every key is required and must have its type; unknown keys are ignored.
    static std::optional<SwitchTakeoverRecord> decode(std::string_view utf8);
    // The upper-case id and ".json".
    QString fileName() const;

    bool operator==(const SwitchTakeoverRecord &) const = default;
};

}
