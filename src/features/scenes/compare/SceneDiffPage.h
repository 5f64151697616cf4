#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "pellanor/color/RGB.h"
#include "pellanor/scenes/SceneDiff.h"
#include "pellanor/scenes/SceneDraft.h"

namespace pellanor
{
class BridgeConnection;
struct HueScene;
}

// What the scene comparison page shows and does, as plain functions the page's view draws from.
namespace vantrelisk::SceneDiffPage
{

inline const QString notFoundTitle = QStringLiteral("Scene Not Found");
inline const QString recallTitle = QStringLiteral("Recall Scene");
inline const QString updateTitle = QStringLiteral("Update Scene from Lights");
inline const QString updateHelp = QStringLiteral("Overwrite the scene with what the lights are doing now");
inline const QString confirmAction = QStringLiteral("Update Scene");
inline const QString confirmMessage = QStringLiteral(
    "The scene\u2019s light settings are replaced with the current state of its lights. Its palette is kept.");
inline const QString matchSymbol = QStringLiteral("equal.circle.fill");
inline const QString differSymbol = QStringLiteral("arrow.left.arrow.right.circle");

struct Page
{
    bool found = false; // else only the "Scene Not Found" placeholder
    QString title; // "Compare “name”"
    QString confirmTitle; // "Update “name” to match the lights?"
    std::vector<pellanor::SceneDiff::Row> rows;
    int matching = 0;
    bool allMatch = true;
    QString headline;
    QString statusLine; // the group's name · status: …
    double gaugeValue = 0;
    double gaugeMaximum = 1;
    QString verdictSymbol;
    bool updateEnabled = false; // off while all match
    std::vector<pellanor::RGB> liveColors; // the "Now" artwork
};

// One table row's texts.
struct RowTexts
{
    QString light; // "Unknown" when the store lacks it
    QString scene;
    QString live; // "—" without a live draft
    QString verdict; // "Matches" or the notes joined by " · "
    bool matches = false;
};

// A tile of the closest scenes.
struct Closest
{
    std::string id;
    QString name;
    double score = 0;
    QString percent; // "75%"
    bool strong = false; // above 0.99: shown in green
    bool isShown = false; // the compared scene itself: accent tint
};

Page page(pellanor::BridgeConnection &bridge, const std::string &sceneID);
RowTexts rowTexts(pellanor::BridgeConnection &bridge, const pellanor::SceneDiff::Row &row);
QString headline(int matching, int rows);

// The scenes of the same room or zone ranked by score; empty when there are fewer than two. At most 8.
std::vector<Closest> closestScenes(pellanor::BridgeConnection &bridge, const pellanor::HueScene &shown);
QString closestScenesTitle(pellanor::BridgeConnection &bridge, const pellanor::HueScene &shown);

// The scene with each light the store holds captured as it is now; name, group, palette, speed and dynamics
// kept. None when the scene or its JSON is missing or unreadable.
std::optional<pellanor::SceneDraft> overwriteDraft(pellanor::BridgeConnection &bridge, const std::string &sceneID);

}
