#pragma once

#include "net/types/DeviceTypes.h"
#include "net/types/TransportAddress.h"
#include "net/types/UTF8String.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/DeviceDescriptionWords.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace QVG
{
class CQVMessage_SM_DeviceEnumerationRequest;
class CQVMessage_SM_FilteredDeviceSearchRequest;
} // namespace QVG

namespace KsrStandIn
{

struct Outgoing;

/** The network manager's answers to device searches, for the stand-in: the
    enumeration (find first, next, previous; one device per reply, or the
    done reply) and the filtered search, over the devices the hosts
    declared, in identity order, leaving out the asker's own. A reply
    carries the request's transaction id and requester and the texts its
    record asks for; the record or filter it hands back stands at the
    device it found, so that next and previous continue from there.

    Single-threaded: the stand-in's Run thread. */
class SearchAnswers
{
  public:
    /** The machine name the replies carry. */
    static constexpr const char* kMachineName = "ksr-standin";

    /** The manager's address, which the replies carry (IPv4 and TCP port,
        host byte order). */
    void SetTransportAddress(uint32_t address, uint16_t tcpPort);

    /** host declared (or changed) a device. */
    void Declare(uint32_t host, const QVNS::DeviceID& identity, const QVNS::DeviceID& parent,
                 const QVG::DeviceDescriptionWords& words, const QVNS::UTF8String& name);
    /** The device is gone. */
    void Withdraw(const QVNS::DeviceID& identity);

    /** Answers every search request in a parsed container from host into
        out; true when it held one (a search goes to the manager only, it is
        never relayed). note gets a short account. */
    bool Answer(uint32_t host, const QVG::CQVContainerMessage& container, std::vector<Outgoing>& out,
                std::string& note) const;
    /** Whether a container that did not parse is one the way search
        requests are sent (system family, lists without destinations): the
        stand-in drops it instead of relaying it. */
    static bool LooksLikeSearch(const QVG::CQVContainerMessage& header) noexcept;

  private:
    struct Device
    {
        uint32_t host = 0;
        QVNS::DeviceID identity;
        QVNS::DeviceID parent;
        QVG::DeviceDescriptionWords words;
        QVNS::UTF8String name;
    };
    using Key = std::tuple<uint16_t, uint16_t, uint32_t, uint16_t>;
    static Key KeyOf(const QVNS::DeviceID& identity);

    /** The first device after (forward) or before position that host may
        see and match accepts; null when none. */
    template <class Match>
    const Device* Walk(uint32_t host, const QVNS::DeviceID& position, bool forward, Match match) const;
    std::vector<uint8_t> AnswerEnumeration(uint32_t host, const QVG::CQVMessage_SM_DeviceEnumerationRequest& request,
                                           std::string& note) const;
    std::vector<uint8_t> AnswerFiltered(uint32_t host, const QVG::CQVMessage_SM_FilteredDeviceSearchRequest& request,
                                        std::string& note) const;

    std::map<Key, Device> devices_;
    QVG::CTransportAddress address_;
};

} // namespace KsrStandIn
