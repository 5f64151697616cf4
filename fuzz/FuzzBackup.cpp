// Reads arbitrary bytes as a backup file. Whatever loads must describe itself, compare with itself to nothing and
// with a small backup without a crash, and after redaction write and load back to the same document.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "features/system/SysBackup.h"
#include "features/system/SysDiff.h"
#include "pellanor/json/JSONValue.h"

namespace
{

using namespace vantrelisk;
using pellanor::JSONValue;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

const JSONValue &fixture()
{
    static const JSONValue backup = *JSONValue::parse(R"({
        "format": "io.zerkavo.vantrelisk.backup", "version": 1, "created": "2026-03-03T09:05:07Z",
        "generator": "Vantrelisk", "bridge": {"id": "B", "name": "Loft"},
        "v2": {"light": [{"id": "L1", "type": "light", "metadata": {"name": "Desk"}, "on": {"on": true}}],
               "button": [{"id": "B1", "type": "button", "button": {"event_values": ["short_release"]}}]},
        "v1": {"config": {"name": "Loft", "whitelist": {"k1": {"name": "a#b"}}},
               "rules": {"1": {"owner": "k1", "actions": [{"address": "/api/k1/groups/1/action"}]}}}
    })");
    return backup;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    JSONValue document;
    try {
        document = SysBackup::read(bytes, QStringLiteral("fuzz.json"));
    } catch (const SysBackupError &error) {
        check(!error.description().isEmpty());
        return 0;
    }
    (void)SysBackup::summary(document);
    check(SysDiff::compare(document, document, false).empty());
    for (const bool ignore : { false, true }) {
        for (const SysDiffEntry &entry : SysDiff::compare(document, fixture(), ignore)) {
            check(!entry.fields.empty() || entry.change != SysDiffEntry::Change::changed);
        }
    }
    const JSONValue redacted = SysBackup::redact(document, std::string("k1"));
    const QByteArray written = SysBackup::encode(redacted);
    check(!written.isEmpty());
    check(SysBackup::read(written, QStringLiteral("fuzz.json")) == redacted);
    return 0;
}
