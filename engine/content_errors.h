// The engine reports content faults through the framework's reporter.
#pragma once

#include "framework/content_errors.h"
