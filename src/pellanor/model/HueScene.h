#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pellanor/color/RGB.h"
#include "pellanor/json/JSONRecord.h"
#include "pellanor/model/HueMetadata.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/model/SceneRecords.h"

namespace pellanor
{

// One scene ("scene"). Read only: scene requests are built from the editable scene model.
struct HueScene
{
    struct Status
    {
        std::optional<std::string> active; // "inactive", "static", "dynamic_palette", …
        std::optional<std::string> lastRecall;

        static constexpr auto fields
            = pellanor::fields(field("active", &Status::active), field("lastRecall", &Status::lastRecall));
        bool operator==(const Status &) const = default;
    };

    std::string id;
    std::optional<std::string> idV1;
    std::vector<SceneAction> actions; // one per light, possibly none
    std::optional<ScenePalette> palette;
    std::optional<HueMetadata> metadata;
    ResourceRef group; // the room or zone
    std::optional<double> speed;
    std::optional<bool> autoDynamic;
    std::optional<Status> status;

    static constexpr auto fields = pellanor::fields(field("id", &HueScene::id), field("idV1", &HueScene::idV1),
        field("actions", &HueScene::actions), field("palette", &HueScene::palette),
        field("metadata", &HueScene::metadata), field("group", &HueScene::group), field("speed", &HueScene::speed),
        field("autoDynamic", &HueScene::autoDynamic), field("status", &HueScene::status));
    bool operator==(const HueScene &) const = default;

    std::string name() const; // "Scene" without a name
    bool isActive() const; // anything but "inactive"; no status counts as inactive
    bool supportsDynamic() const;
    // Palette colours, then palette whites; the lights' own colours only when the palette gives none.
    std::vector<RGB> previewColors() const;
};

}
