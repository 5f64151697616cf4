/*
 * Builds an error's sentence once, at construction, so what() can return a pointer into a stored
 * string.
 */
#include "features/integration/MacAction.h"

namespace vantrelisk
{

namespace
{

std::string describeError(MacActionError::Case kind, const std::string &payload)
{
    switch (kind) {
    case MacActionError::Case::notFound:
        return "Couldn't find " + payload + ".";
    case MacActionError::Case::badValue:
        return payload;
    case MacActionError::Case::noBridge:
        return "No Hue bridge is connected.";
    }
    return payload;
}

}

// m_description is built from the two members before it, so the class must keep declaring it last.
MacActionError::MacActionError(Case kind, std::string payload)
    : m_case(kind)
    , m_payload(std::move(payload))
    , m_description(describeError(m_case, m_payload))
{
}

}
