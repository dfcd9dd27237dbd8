#pragma once

#include "net/wire/CQVMessage_Generic.h"

#include <cstdint>

namespace QVGTest
{

/** A message of any size for building tests: the plain head, then filler
    bytes 0xA0, 0xA1, ... Its code (LM 0x99) is one the parser does not know. */
class FillerMessage : public QVG::CQVMessage_Generic
{
public:
    static constexpr uint32_t kCode = QVG::MakeCode(QVG::kFamilyLM, 0x99);

    explicit FillerMessage(uint16_t size) : CQVMessage_Generic(kCode), size_(size) {}

    uint16_t GetSize() const override { return size_; }

protected:
    bool WriteTo(QVG::ByteWriter& writer) const override
    {
        if (!WritePlainHead(writer))
            return false;
        for (uint32_t i = QVG::kPlainHeadSize; i < size_; ++i)
            writer.WriteU8(static_cast<uint8_t>(0xA0 + i));
        return writer.Ok();
    }

private:
    uint16_t size_;
};

/** A faulty class whose GetSize promises more bytes than WriteTo writes. */
class ShortWritingMessage : public FillerMessage
{
public:
    ShortWritingMessage() : FillerMessage(8) {}

    uint16_t GetSize() const override { return 10; }
};

} // namespace QVGTest
