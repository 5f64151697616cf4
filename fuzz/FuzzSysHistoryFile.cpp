// Reads arbitrary bytes as a sensor history file. What it keeps, written back in the standard form, must read back
// to the same series, and a line read on its own must agree with the whole file's reading of it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <simdjson.h>

#include "features/sensors/history/SysHistoryFile.h"

namespace
{

using namespace vantrelisk;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

SysHistoryFile::Parsed parse(std::string_view bytes, double since)
{
    const simdjson::padded_string padded(bytes.data(), bytes.size());
    return SysHistoryFile::parse(std::string_view(padded.data(), padded.size()), simdjson::SIMDJSON_PADDING, since);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const SysHistoryFile::Parsed first = parse(bytes, -1e300);
    check(first.kept + first.dropped == first.lines);
    check(first.undecodable == first.dropped);
    const std::string written = SysHistoryFile::linesByTime(first.series);
    const SysHistoryFile::Parsed again = parse(written, -1e300);
    check(again.dropped == 0 && again.kept == first.kept);
    check(again.series.size() == first.series.size());
    for (const auto &[key, series] : first.series) {
        const auto found = again.series.find(key);
        check(found != again.series.end());
        check(found->second.resource == series.resource && found->second.kind == series.kind);
        check(found->second.points == series.points);
    }
    // Lines one by one, as the reader sees them: the same decision without the padding of the whole file.
    std::size_t decoded = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        if (end > at) {
            const std::string_view line = bytes.substr(at, end - at);
            decoded += SensorHistoryLine::decode(line).has_value() ? 1 : 0;
            // The quick reading of the standard form agrees with the JSON reader wherever it answers.
            if (const auto quick = SensorHistoryLine::decodeStandard(line)) {
                simdjson::dom::parser parser;
                simdjson::dom::object object;
                std::string_view k;
                std::string_view r;
                double t = 0;
                double v = 0;
                check(parser.parse(line.data(), line.size(), true).get(object) == simdjson::SUCCESS);
                check(object["k"].get(k) == simdjson::SUCCESS && object["r"].get(r) == simdjson::SUCCESS
                    && object["t"].get(t) == simdjson::SUCCESS && object["v"].get(v) == simdjson::SUCCESS);
                check(SysHistorySample::kindFromStored(k) == quick->k && r == quick->r && t == quick->t && v == quick->v);
            }
        }
        at = end + 1;
    }
    check(decoded == first.kept);
    return 0;
}
