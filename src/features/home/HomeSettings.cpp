#include "features/home/HomeSettings.h"

#include <QVariant>

namespace vantrelisk::settings
{

int storedHomeTransitionMs(const QSettings &store)
{
    const QVariant stored = store.value(homeTransitionMs.key());
    if (!stored.isValid()) {
        return homeTransitionMs.defaultValue();
    }
    switch (stored.typeId()) {
    case QMetaType::Int:
        return stored.toInt();
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        bool ok = false;
        const int value = stored.toString().toInt(&ok);
        return ok ? value : homeTransitionMs.defaultValue();
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const int value = stored.toString().toInt(&ok);
        return ok ? value : homeTransitionMs.defaultValue();
    }
    default:
        return homeTransitionMs.defaultValue();
    }
}

}
