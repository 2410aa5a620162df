// Precompiled header of the screens and their tests.
#pragma once
#include "pch_core.h"
#include <QtWidgets>
