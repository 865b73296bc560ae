// Quoted and escaped fields.
#include <gtest/gtest.h>

#include "fields/fields.h"
