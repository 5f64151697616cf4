#include "app/AppContext.h"

#include "pellanor/network/HueClient.h"

namespace vantrelisk
{

AppContext::AppContext(AppModel &model, pellanor::Clock &clock)
    : model(model)
    , clock(clock)
    , probe([](QString host) { return pellanor::HueClient::probe(std::move(host)); })
{
}

}
