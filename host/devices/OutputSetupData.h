#pragma once

#include "host/devices/BaseOutputTree.h"
#include "host/devices/SetupDataBlock.h"

#include <cstdint>

namespace QVMOXI
{

/** Applies a setup image to a device's outputs, then from the first record
    that is not an output's to its controllers (null: none), core lock held:
    each output record adds its destinations (version 1: to the list its
    selector names), each controller record becomes the assignment; excluded
    and locked objects skip their records. The codes of RestoreSetupImage. */
uint16_t RestoreDeviceSetupImage(CBaseOutputTree& outputs, CBaseOutputTree* controllers, const uint8_t* bytes,
                                 uint32_t length) noexcept;
/** One restore chunk into block; the last one restores the image over the
    outputs and controllers as above. The codes of CSetupDataBlock::Receive. */
SetupReply ReceiveDeviceSetupChunk(CSetupDataBlock& block, CBaseOutputTree& outputs, CBaseOutputTree& controllers,
                                   uint32_t offset, const uint8_t* bytes, uint32_t length, bool last) noexcept;

} // namespace QVMOXI
