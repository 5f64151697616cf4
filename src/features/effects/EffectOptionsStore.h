#pragma once

#include <map>
#include <string>

#include <QByteArray>
#include <QString>

#include "pellanor/core/Setting.h"
#include "pellanor/entertainment/LightEffects.h"

class QSettings;

namespace vantrelisk
{

struct EffectItem;

namespace settings
{
inline const pellanor::Setting<QByteArray> effectOptions { QStringLiteral("VRKEffectOptions"), {} };
inline const pellanor::Setting<QByteArray> effectsTargets { QStringLiteral("VRKEffectsTargets"), {} };
inline const pellanor::Setting<QString> effectsSelected { QStringLiteral("VRKEffectsSelected"),
    QStringLiteral("candle") };
inline const pellanor::Setting<bool> effectsPanel { QStringLiteral("VRKEffectsPanel"), true };
}

// The options the user chose per catalogue effect, kept between runs.
namespace EffectOptionsStore
{
// Every value that reads; a value that does not is kept aside, untouched, and written back by save().
pellanor::EffectOptions load(const QSettings &store);
// Writes the whole set; nothing when it cannot be encoded.
void save(QSettings &store, const pellanor::EffectOptions &options);
// An entry's options before the user changes anything.
pellanor::LightEffectConfig defaults(const EffectItem &item);
}

// The chosen targets as stored: a JSON array of references; anything else reads as none.
std::vector<pellanor::ResourceRef> decodeTargets(const QByteArray &data);
QByteArray encodeTargets(const std::vector<pellanor::ResourceRef> &targets);

}
