// Reads arbitrary bytes as a classic address: the parse prints back to a path that parses the same, and the
// catalogue, the describer and the validator take it as a condition and as an action.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Describer.h"
#include "pellanor/v1/V1Validation.h"

namespace
{

// Names the failed line before aborting, so a crash report says which property broke.
void checkAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define check(condition) checkAt((condition), __LINE__)

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace pellanor;
    const std::string text(reinterpret_cast<const char *>(data), size);
    const V1Address address(text);
    check(V1Address(address.path()) == address);
    check(address.path().starts_with(address.resourcePath()));
    const std::string leaf = address.leaf();
    check(leaf.find('/') == std::string::npos);
    (void)address.isBroken();
    (void)V1AttributeCatalog::valueType(address);
    check(!V1AttributeCatalog::operators(address).empty());
    (void)V1Describer::stripAPIPrefix(text);

    const V1Snapshot snapshot;
    const V1Describer describer(snapshot);
    for (const V1Operator op : allV1Operators) {
        const V1Condition condition(text, op, text);
        (void)plainText(describer.describe(condition));
        (void)V1Validator::validate(condition, &snapshot);
    }
    const V1Action action = V1Action::make(text, "PUT", JSONObject { { "scene", text } });
    (void)plainText(describer.describe(action));
    (void)V1Validator::validate(action, &snapshot);
    return 0;
}
