#pragma once

#include <string>
#include <string_view>

#include <QAction>
#include <QMenu>
#include <QStringList>

#include "support/AppWorld.h"
#include "support/Json.h"

namespace vrktest
{

// The application model over remembered bridges that never reach the network; `loadHome` fills one with resources.
struct HotkeyWorld : ModelWorld
{
    vantrelisk::AppModel &withBridges(const std::vector<std::pair<std::string, std::string>> &bridges)
    {
        for (const auto &[id, name] : bridges) {
            remember(bridgeInfo(id, name));
        }
        return loadModel();
    }
    void loadHome(const std::string &id, pellanor::JSONArray resources = homeResources())
    {
        model->connection(id)->loadOffline(std::move(resources));
    }
};

// The home fixture without the resources of a type.
inline pellanor::JSONArray homeWithout(std::string_view type)
{
    pellanor::JSONArray kept;
    for (const pellanor::JSONValue &resource : homeResources()) {
        if (resource.find("type")->stringValue() != type) {
            kept.push_back(resource);
        }
    }
    return kept;
}

// A menu as the user reads it: entries by their text, section headings in brackets, submenus as "title >".
inline QStringList menuOutline(const QMenu &menu)
{
    QStringList outline;
    for (const QAction *action : menu.actions()) {
        if (action->isSeparator()) {
            outline << (action->text().isEmpty() ? QStringLiteral("--") : u'[' + action->text() + u']');
        } else if (action->menu()) {
            outline << action->text() + QStringLiteral(" >");
        } else {
            outline << action->text();
        }
    }
    return outline;
}

inline QAction *menuEntry(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

}
