#pragma once

// Every resource record of the library, for code that reads many kinds.
#include "pellanor/model/BehaviorRecords.h"
#include "pellanor/model/BridgeResource.h"
#include "pellanor/model/ButtonRecords.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/EntertainmentRecords.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueResource.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"
#include "pellanor/model/MotionAreaConfiguration.h"
#include "pellanor/model/SensorRecords.h"
#include "pellanor/model/SmartScene.h"
