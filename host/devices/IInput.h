#pragma once

#include "host/core/IObject.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVNS
{

class IBaseLocalDevice;
class IBaseMessage;
class IIndexList;
class IInput;
class IModifierMessage;
class IParameter;
class ISelectorItemList;
class ISelectorMessage;
class ITextMessage;

/** Told of the messages an input receives and of its sources coming and
    going. Protocol thread, core lock held, each call timed. Not owned. */
class IInput_NotificationHandler
{
  public:
    /** recording: the message reached the input as a recording destination. */
    virtual void OnMessage(IInput* input, IBaseMessage* message, bool recording) = 0;
    /** code 0 new source, 1 source gone. */
    virtual void OnSourceChange(IInput* input, const Endpoint* source, uint32_t code) = 0;
    virtual ~IInput_NotificationHandler() = default;
};

/** Told of the clock source a clock-listener input follows, its ticks and
    its commands. Protocol thread, core lock held. Not owned. */
class IInput_ClockListenerControlNotificationHandler
{
  public:
    virtual void OnClockSourceChanged(IInput* input, const Endpoint* source, uint16_t format,
                                      uint8_t value) = 0;
    virtual void OnClockTick(IInput* input, const Endpoint* source, uint16_t format, uint16_t rateTimes24,
                             uint16_t ticks) = 0;
    virtual void OnClockCommand(IInput* input, const Endpoint* source, uint32_t command) = 0;
    virtual void OnSongPosition(IInput* input, const Endpoint* source, uint32_t value, bool flag) = 0;
    virtual ~IInput_ClockListenerControlNotificationHandler() = default;
};

/** Asked for parameter values and told of values that sources sent. The
    handler answers a wanted value through the parameter's setters.
    Protocol thread, core lock held. Not owned. */
class IInput_ParameterNotificationHandler
{
  public:
    virtual void OnParameterValueWanted(IParameter* parameter, uint16_t itemIndex) = 0;
    /** value: the value the message asks for; the parameter keeps its own until a setter runs. */
    virtual void OnModifierValueReceived(IParameter* parameter, uint16_t value,
                                         IModifierMessage* message) = 0;
    /** itemText: the chosen item's text, or null. */
    virtual void OnSelectorValueReceived(IParameter* parameter, const char* itemText,
                                         ISelectorMessage* message) = 0;
    virtual void OnTextValueReceived(IParameter* parameter, ITextMessage* message) = 0;
    virtual ~IInput_ParameterNotificationHandler() = default;
};

/** A receiving endpoint of a local device (IDs 0x0000-0x7FFE): remote
    outputs feed it, it delivers their messages to its parameters or its
    handlers and reports its parameter values back to them. A host object
    owned by its device. Every operation takes the core lock; any thread.
    8-bit results: 0 done, 1 the port refused, 7 not a clock listener, 20
    signal code not allowed, 23 too many destinations, 41 no (such) source. */
class IInput : public virtual IHookedObject, public virtual IObject
{
  public:
    /** The owning device, or null. */
    virtual IBaseLocalDevice* GetDevice() noexcept = 0;
    virtual void AddNotificationHandler(IInput_NotificationHandler* handler) noexcept = 0;
    virtual void RemoveNotificationHandler(IInput_NotificationHandler* handler) noexcept = 0;
    /** Recording handler; sets type bit 0x100000 (null empties and clears). */
    virtual void AddMessageHandler(IInput_NotificationHandler* handler) noexcept = 0;
    virtual void RemoveMessageHandler(IInput_NotificationHandler* handler) noexcept = 0;
    /** Sets type bits 0x88000 (null empties and clears). */
    virtual void
    AddClockListenerHandler(IInput_ClockListenerControlNotificationHandler* handler) noexcept = 0;
    virtual void
    RemoveClockListenerHandler(IInput_ClockListenerControlNotificationHandler* handler) noexcept = 0;
    virtual void AddParameterHandler(IInput_ParameterNotificationHandler* handler) noexcept = 0;
    virtual void RemoveParameterHandler(IInput_ParameterNotificationHandler* handler) noexcept = 0;
    virtual uint16_t GetID() noexcept = 0;
    virtual void SetType(uint32_t typeWord) noexcept = 0;
    virtual uint32_t GetType() noexcept = 0;
    virtual void SetName(const char* name) noexcept = 0;
    virtual UTF8String GetName() noexcept = 0;
    /** The device's path, "/", the name. */
    virtual UTF8String GetPath() noexcept = 0;
    virtual void SetSectionID(const SectionID& section) noexcept = 0;
    virtual SectionID GetSectionID() noexcept = 0;
    /** Whether an output of that type word may feed this input. */
    virtual bool IsTypeCompatible(uint32_t outputType) noexcept = 0;
    /** The device's identity with the input's ID. */
    virtual Endpoint GetEndpoint() noexcept = 0;
    /** Null for a null name; the parameter joins the input's list (owned by the input). */
    virtual IParameter* CreateModifierParameter(const char* name, uint32_t number, IIndexList* indexList,
                                                uint16_t attribute1, uint16_t attribute2, uint16_t attribute3,
                                                const char* text1, const char* text2, const char* text3,
                                                uint16_t attribute4, uint16_t attribute5) noexcept = 0;
    /** Null without item list. */
    virtual IParameter* CreateSelectorParameter(const char* name, uint32_t number, IIndexList* indexList,
                                                ISelectorItemList* items, uint16_t attribute1,
                                                uint16_t attribute2, uint16_t attribute3) noexcept = 0;
    virtual IParameter* CreateTextParameter(const char* name, uint32_t number, IIndexList* indexList,
                                            uint16_t attribute1, uint16_t attribute2,
                                            uint16_t attribute3) noexcept = 0;
    /** A text parameter numbered 0x8000, 0x8001, ... with attributes (attribute1, 0x400, 0). */
    virtual void CreateNumberedTextParameter(const char* name, uint16_t attribute1) noexcept = 0;
    /** Releases every parameter; the automatic numbering restarts. */
    virtual void RemoveAllParameters() noexcept = 0;
    /** Notice 192 to the sources that want values; 41 without sources. */
    virtual uint8_t NotifySources() noexcept = 0;
    /** The first parameter of that kind and number covering the index (0xFFFF any); null when none. */
    virtual IParameter* FindParameter(uint32_t kind, uint16_t number, uint16_t index) noexcept = 0;
    /** Asks the handlers for every changed item, then sends the reports. */
    virtual void SendChangedParameterValues() noexcept = 0;
    virtual bool HasSource() noexcept = 0;
    /** Asks the source's device to drop this input; 41 not a source, else 0 sent or 1. */
    virtual uint8_t DisconnectSource(const Endpoint& source) noexcept = 0;
    virtual uint16_t GetSourceCount() noexcept = 0;
    /** The null endpoint beyond the end. */
    virtual Endpoint GetSource(uint16_t index) noexcept = 0;
    virtual uint8_t SendSignal(uint16_t code, uint16_t value1, uint16_t value2, uint16_t value3,
                               uint16_t value4, const char* text,
                               const QVG::EndpointRecord* record) noexcept = 0;
    /** Acknowledgement 70 to every source; 41 without sources. */
    virtual uint8_t SendSourceControl70() noexcept = 0;
    /** 7 unless a clock listener; stores and announces the rate; 0. */
    virtual uint8_t SetClockRate(uint8_t rate) noexcept = 0;

  protected:
    ~IInput() override = default;
};

} // namespace QVNS
