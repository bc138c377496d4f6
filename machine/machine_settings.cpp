/*
 * Defines the shared settings object, which starts with its header's defaults.
 */
#include "machine/machine_settings.h"

Settings settings;
