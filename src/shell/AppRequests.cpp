/*
 * Converts the Scenes tab to and from its text form and builds the text that identifies a bridge
 * repair sheet.
 */
#include "shell/AppRequests.h"

#include "pellanor/core/Text.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

QString rawValue(ScenesTab tab)
{
    return tab == ScenesTab::smart ? u"smart"_s : u"scenes"_s;
}

std::optional<ScenesTab> scenesTabFromRaw(QStringView raw)
{
    if (raw == u"scenes") {
        return ScenesTab::scenes;
    }
    if (raw == u"smart") {
        return ScenesTab::smart;
    }
    return std::nullopt;
}

QString BridgeRepair::id() const
{
    // The prefix keeps both repairs of one bridge apart: "address-b1" and "pair-b1".
    return (kind == Kind::changeAddress ? u"address-"_s : u"pair-"_s) + pellanor::toQString(bridgeID);
}

}
