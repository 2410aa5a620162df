// Precompiled header of the screens and their tests.
#pragma once
#include <QtWidgets>
#include "pch_core.h"
