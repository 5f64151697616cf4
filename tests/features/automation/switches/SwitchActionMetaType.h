#pragma once

#include <QMetaType>

#include "pellanor/v1/SwitchConfiguration.h"

// Declared once for every test of the folder that puts a switch action in a data row.
Q_DECLARE_METATYPE(pellanor::SwitchAction)
