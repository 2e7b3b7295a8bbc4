// An object directory image that fills every section of the file.
#pragma once

#include "Iec8ParDbImage.h"

namespace ParDbTest {

MMS::SIec8ParDbImage RichImage();

}  // namespace ParDbTest
