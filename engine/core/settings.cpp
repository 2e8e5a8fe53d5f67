/*
 * Holds the program's settings object and puts its defaults back.
 */
#include "core/settings.h"

Settings settings;

void reset_settings() { settings = Settings{}; }
