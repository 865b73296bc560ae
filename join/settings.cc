/*
 * Frees the output list, which the settings own, unlike their strings.
 */
#include "join/settings.h"

#include <cstdlib>

JoinSettings::~JoinSettings() { std::free(outputList); }
