#pragma once

#include <QDateTime>
#include <QString>

#include "pellanor/core/Setting.h"

namespace vantrelisk::settings
{

// The update feed's https address and the Base64 of the Ed25519 public key that signs it; none ships.
inline const pellanor::Setting<QString> updateFeedURL { QStringLiteral("VRKUpdateFeedURL"), QString() };
inline const pellanor::Setting<QString> updatePublicKey { QStringLiteral("VRKUpdatePublicKey"), QString() };
inline const pellanor::Setting<bool> updateAutomaticChecks { QStringLiteral("VRKUpdateAutomaticChecks"), false };
inline const pellanor::Setting<bool> updateAutomaticInstalls { QStringLiteral("VRKUpdateAutomaticInstalls"), false };
inline const pellanor::Setting<QDateTime> updateLastCheck { QStringLiteral("VRKUpdateLastCheck"), QDateTime() };

}
