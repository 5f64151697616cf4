/*
 * Ties the model and the clock together for the views, with HueClient as the default probe.
 */
#include "app/AppContext.h"

#include "pellanor/network/HueClient.h"
#include "shell/AppModel.h"

namespace vantrelisk
{

AppContext::AppContext(AppModel &model, pellanor::Clock &clock)
    : model(model)
    , clock(clock)
    , probe([](QString host) { return pellanor::HueClient::probe(std::move(host)); })
{
}

// The result points at this context's registry, so it must not outlive the context.
ScreenContext AppContext::screenContext(pellanor::BridgeConnection &bridge) const
{
    return ScreenContext {
        .connection = bridge, .model = model, .clock = clock, .settings = model.settings(), .registry = &registry
    };
}

}
