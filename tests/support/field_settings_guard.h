// Saves the field library's process-wide settings, fieldLineIncrement and
// fieldSlotIncrement, and restores them at the end of the scope, so that a test that
// changes them (or runs code that raises them) leaves the next test the defaults.
#ifndef TESTS_SUPPORT_FIELD_SETTINGS_GUARD_H_
#define TESTS_SUPPORT_FIELD_SETTINGS_GUARD_H_

#include <cstdint>

#include "fields/fields.h"

class FieldSettingsGuard {
 public:
  FieldSettingsGuard() : line_(fieldLineIncrement), slot_(fieldSlotIncrement) {}
  ~FieldSettingsGuard() {
    fieldLineIncrement = line_;
    fieldSlotIncrement = slot_;
  }
  FieldSettingsGuard(const FieldSettingsGuard&) = delete;
  FieldSettingsGuard& operator=(const FieldSettingsGuard&) = delete;

 private:
  std::uint32_t line_;
  std::uint32_t slot_;
};

#endif  // TESTS_SUPPORT_FIELD_SETTINGS_GUARD_H_
