// The join settings that the command line would make of a test's join options.
#ifndef TESTS_MODELS_OPTIONS_SETTINGS_H_
#define TESTS_MODELS_OPTIONS_SETTINGS_H_

#include "join/settings.h"
#include "tests/models/reference_join.h"

// Fills `settings`, split limits included; its texts point into `options`.
void settingsFromOptions(const JoinOptions& options, JoinSettings* settings);

#endif  // TESTS_MODELS_OPTIONS_SETTINGS_H_
