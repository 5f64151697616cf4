// Reads arbitrary bytes as JSON and extracts a sensor sample from it, as from a resource or an event's data item.
// A sample always has finite numbers, a value its kind allows, and a line that reads back to itself.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "features/sensors/history/SensorSample.h"
#include "pellanor/json/JSONValue.h"

namespace
{

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vantrelisk;
    using Kind = SysHistorySample::Kind;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::optional<pellanor::JSONValue> value = pellanor::JSONValue::parse(bytes);
    if (!value) {
        parseSensorTime(bytes);
        return 0;
    }
    const double fallback = 1'700'000'000;
    const std::optional<SysHistorySample> sample = extractSensorSample(*value, fallback);
    if (!sample) {
        return 0;
    }
    check(std::isfinite(sample->t) && std::isfinite(sample->v));
    if (sample->k == Kind::motion || sample->k == Kind::contact || sample->k == Kind::tamper) {
        check(sample->v == 0 || sample->v == 1);
    }
    if (sample->k == Kind::lux) {
        check(sample->v >= 0);
    }
    std::string line;
    check(SensorHistoryLine::append(line, *sample));
    line.pop_back();
    const std::optional<SysHistorySample> again = SensorHistoryLine::decode(line);
    if (line.size() <= SensorHistoryLine::maxLineBytes) {
        check(again && *again == *sample);
    }
    return 0;
}
