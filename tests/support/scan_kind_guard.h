// Saves the kind of field scan in use and restores it at the end of the scope, so that
// a test that forces each kind in turn leaves the next test the best one, even when it
// ends early.
#ifndef TESTS_SUPPORT_SCAN_KIND_GUARD_H_
#define TESTS_SUPPORT_SCAN_KIND_GUARD_H_

#include <vector>

#include "fields/field_scan.h"

class ScanKindGuard {
 public:
  ScanKindGuard() : kind_(fields_internal::activeScanKind) {}
  ~ScanKindGuard() { fields_internal::useScanKind(kind_); }
  ScanKindGuard(const ScanKindGuard&) = delete;
  ScanKindGuard& operator=(const ScanKindGuard&) = delete;

 private:
  fields_internal::ScanKind kind_;
};

// The kinds of field scan this processor has, the byte table's first.
inline std::vector<fields_internal::ScanKind> availableScanKinds() {
  using fields_internal::ScanKind;
  std::vector<ScanKind> kinds;
  for (ScanKind kind : {ScanKind::SCALAR, ScanKind::SSE2, ScanKind::AVX2}) {
    if (static_cast<int>(kind) <= static_cast<int>(fields_internal::bestScanKind())) {
      kinds.push_back(kind);
    }
  }
  return kinds;
}

#endif  // TESTS_SUPPORT_SCAN_KIND_GUARD_H_
