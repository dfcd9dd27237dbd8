#pragma once

#include "host/devices/BaseOutputTree.h"

#include <cstdint>

namespace QVMOXI
{

/** Applies a setup image to a device's outputs (core lock held): each output
    record adds its destinations (version 1: to the list its selector names);
    excluded and locked outputs skip their records. Controller records name
    no object here (16). The codes of RestoreSetupImage. */
uint16_t RestoreOutputsSetupImage(CBaseOutputTree& outputs, const uint8_t* bytes, uint32_t length) noexcept;

} // namespace QVMOXI
