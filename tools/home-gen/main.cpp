// home-gen: writes the home fixture scaled up, for benchmarks and for trying screens on a large home.
//   home-gen [--from home.json] [--lights N] [--scenes N] [--updates N] [--seed N] [--pretty] > big.json

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "home-gen/HomeGen.h"

namespace
{

// Returns 2, so that a wrong command line can be told from a failed run, which ends with 1.
int usage()
{
    std::cerr << "usage: home-gen [--from FILE] [--lights N] [--scenes N] [--updates N] [--seed N] [--pretty]\n"
                 "  Writes the bridge's \"/clip/v2/resource\" answer of FILE (default: the home fixture) with at\n"
                 "  least N lights and N scenes, and N devices with a software update ready, to standard output.\n";
    return 2;
}

// Takes the whole text or nothing: from_chars must succeed and stop exactly at the end. For the
// unsigned option fields "250" gives 250, while "12x", "-5", "+5", an empty text or a number too
// large for the type is refused. After "12x" `number` already holds 12, so a caller must not use
// it on false.
template <class Number> bool readNumber(std::string_view text, Number &number)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

}

int main(int argc, char **argv)
{
    using namespace vantrelisk::homegen;
    Options options;
    std::string from = defaultFixturePath();
    bool pretty = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option that needs a value but stands last matches no branch below and ends in
        // usage(), so argv is not read past its end.
        const bool hasValue = i + 1 < argc;
        if (arg == "--pretty") {
            pretty = true;
        } else if (arg == "--from" && hasValue) {
            from = argv[++i];
        } else if (arg == "--lights" && hasValue) {
            if (!readNumber(argv[++i], options.lights)) {
                return usage();
            }
        } else if (arg == "--scenes" && hasValue) {
            if (!readNumber(argv[++i], options.scenes)) {
                return usage();
            }
        } else if (arg == "--updates" && hasValue) {
            if (!readNumber(argv[++i], options.updatesReady)) {
                return usage();
            }
        } else if (arg == "--seed" && hasValue) {
            if (!readNumber(argv[++i], options.seed)) {
                return usage();
            }
        } else {
            return usage();
        }
    }

    std::string error;
    const std::optional<std::string> text = readFile(from, &error);
    // Each step runs only if the one before it gave a value, so the first failure falls through to
    // the error exit below, with `error` set by readFile, by the JSON check here or by scaleHome.
    std::optional<pellanor::JSONValue> home = text ? pellanor::JSONValue::parse(*text) : std::nullopt;
    if (text && !home) {
        error = from + " is not JSON.";
    }
    std::optional<pellanor::JSONValue> scaled = home ? scaleHome(*home, options, &error) : std::nullopt;
    if (!scaled) {
        std::cerr << "home-gen: " << error << '\n';
        return 1;
    }
    const std::string out = pretty ? scaled->prettyString() : scaled->compactString();
    if (out.empty()) {
        std::cerr << "home-gen: the result holds a number JSON cannot write.\n";
        return 1;
    }
    std::cout << out << '\n';
    return std::cout.good() ? 0 : 1;
}
