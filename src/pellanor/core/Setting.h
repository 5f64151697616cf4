#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <utility>

namespace pellanor {

// One settings key with its type and default. The caller hands in the running profile's QSettings.
template <typename T>
class Setting final
{
public:
    Setting(QString key, T defaultValue)
        : m_key(std::move(key))
        , m_default(std::move(defaultValue))
    {
    }

    const QString &key() const { return m_key; }
    const T &defaultValue() const { return m_default; }

    // Missing or undecodable: the default.
    T read(const QSettings &store) const
    {
        QVariant stored = store.value(m_key);
        if (!stored.isValid() || !stored.convert(QMetaType::fromType<T>())) {
            return m_default;
        }
        return stored.value<T>();
    }

    void write(QSettings &store, const T &value) const { store.setValue(m_key, QVariant::fromValue(value)); }

private:
    QString m_key;
    T m_default;
};

}
