#pragma once

#include <utility>
#include <vector>

#include <QString>

#include "shell/SysRequestDraft.h"

namespace vantrelisk
{

namespace SysBodyTemplates
{
// (name, body) pairs for the draft's interface, bodies pretty-printed with sorted keys. Only `api` matters.
std::vector<std::pair<QString, QString>> templates(const SysRequestDraft &draft);
}

namespace SysHTTPStatus
{
// The code, a space and its reason phrase: the explorer's own 14, else RFC 9110's, capitalised word by word.
QString text(int code);
}

// One row of the response's header table.
struct SysHeader
{
    QString name;
    QString value;
    bool operator==(const SysHeader &) const = default;
};

}
