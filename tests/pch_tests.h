// Precompiled header of the logic tests.
#pragma once
#include <gtest/gtest.h>
#include "pch_core.h"
