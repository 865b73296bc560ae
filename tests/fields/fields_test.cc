// Reading, splitting, writing and releasing field records.
#include <gtest/gtest.h>

#include "fields/fields.h"
