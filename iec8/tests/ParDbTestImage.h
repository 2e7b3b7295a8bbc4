// An object directory image that fills every section of the file.
#pragma once

#include "Iec8ParDbImage.h"

namespace ParDbTest {

MMS::SIec8ParDbImage RichImage();
// A sampled-value control block of the domain IED1LD0 without data set
// (RichImage holds it with one).
MMS::SParDbSvCb SvCbRecord();

}  // namespace ParDbTest
