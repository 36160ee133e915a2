// The whole kd interface.
#pragma once

#include "platform/kd_attrib.h"
#include "platform/kd_base.h"
#include "platform/kd_event.h"
#include "platform/kd_fiber.h"
#include "platform/kd_platform.h"
#include "platform/kd_string.h"
#include "platform/kd_thread.h"
#include "platform/kd_uikit.h"
