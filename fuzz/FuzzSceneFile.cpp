// Reads arbitrary bytes as JSON, then as a scene file and as a scene. Whatever reads must write back and read
// back to the same text (but for a scene name's spaces at its cut): the file, each light action, each palette and
// both scene bodies; the previews and light drafts must work without a crash, leak or undefined behaviour.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pellanor/json/JSONValue.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/scenes/SceneJSON.h"
#include "pellanor/scenes/SceneTools.h"
#include "pellanor/scenes/SceneTransfer.h"

namespace
{

using namespace pellanor;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

JSONValue reread(const JSONValue &value)
{
    const std::optional<std::string> text = value.data();
    check(text.has_value()); // nothing read from JSON text holds NaN or an infinity
    const std::optional<JSONValue> again = JSONValue::parse(*text);
    check(again.has_value());
    return *again;
}

void checkDraft(const SceneDraft &draft)
{
    const JSONValue update = draft.updateBody();
    JSONValue scene = reread(update);
    scene.set("group", draft.group.json());
    const std::optional<SceneDraft> again = SceneDraft::read(scene);
    check(again.has_value());
    // A name is trimmed before its cut to 32 characters, so a cut that ends among spaces sends them; sent once more,
    // the name loses them and nothing else changes.
    const std::string *sent = scenejson::textAt(update, { "metadata", "name" });
    check(sent != nullptr);
    JSONValue resent = update;
    resent.set("metadata", JSONValue::object({ { "name", SceneTools::clampName(*sent) } }));
    check(again->updateBody() == resent);
    (void)draft.createBody();
    for (const SceneLightDraft &light : draft.lights) {
        const JSONValue action = light.actionJSON();
        check(SceneLightDraft::read(light.id, reread(action)).actionJSON() == action);
        (void)light.summary();
        (void)light.displayColors();
        (void)light.lightBody(nullptr, 400);
    }
    const JSONValue palette = draft.palette.json();
    check(ScenePaletteDraft::read(reread(palette)).json() == palette);
    (void)draft.palette.previewColors();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<JSONValue> json
        = JSONValue::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!json) {
        return 0;
    }
    if (auto draft = SceneDraft::read(*json)) {
        checkDraft(*draft);
    }
    SceneTransferFile file;
    try {
        file = SceneTransferFile::read(*json);
    } catch (const SceneFileError &) {
        return 0;
    }
    const JSONValue written = file.json();
    const SceneTransferFile again = SceneTransferFile::read(reread(written));
    check(again.json() == written);
    check(file.prettyString() == written.prettyString()); // the direct writer lays the text out as the tree's
    check(SceneTransferFile::read(JSONValue(*json)).json() == written); // taking the tree over reads the same
    check(again.scenes.size() == file.scenes.size());
    (void)file.suggestedFilename();
    (void)singleFileName(file.suggestedFilename());
    for (const SceneTransferFile::Entry &entry : file.scenes) {
        (void)entry.previewColors();
        SceneDraft draft;
        draft.name = entry.name;
        draft.group = ResourceRef { .rid = "group", .rtype = ResourceType::fromRawValue(entry.groupType) };
        for (const SceneSourceAction &light : entry.draftLights()) {
            draft.lights.push_back(light.draft);
        }
        draft.palette = ScenePaletteDraft::read(entry.palette);
        draft.speed = entry.speed.value_or(0.6);
        checkDraft(draft);
    }
    return 0;
}
