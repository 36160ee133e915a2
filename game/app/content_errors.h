// The game reports content faults through the engine's reporter.
#pragma once

#include "engine/content_errors.h"
