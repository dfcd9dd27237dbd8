#pragma once

#include "net/types/DeviceTypes.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/ContainerBuilders.h"
#include "tools/ksr/SearchAnswers.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace KsrStandIn
{

/** The bytes of a container with flags and source (null: none) holding
    message; empty when it cannot be built. */
template <class Message>
std::vector<uint8_t> MakeContainer(uint16_t flags, const QVNS::DeviceID& source, std::unique_ptr<Message> message)
{
    QVG::CQVContainerMessage container;
    container.SetFlags(flags);
    if (!source.IsNull())
        container.SetSourceDevice(source);
    if (container.AppendMessage(std::move(message)) == nullptr)
        return {};
    const QVG::BlobRef blob = container.Serialize();
    if (!blob)
        return {};
    return std::vector<uint8_t>(blob->GetBytes(), blob->GetBytes() + blob->GetSize());
}

/** The bytes of a container from the manager (no source device, flags
    0x4248) holding message; empty when it cannot be built. */
template <class Message>
std::vector<uint8_t> MakeManagerContainer(std::unique_ptr<Message> message)
{
    return MakeContainer(QVG::kFlagsLMToManager, QVNS::DeviceID(), std::move(message));
}

/** One container the stand-in sends to one host. */
struct Outgoing
{
    uint32_t host = 0;
    std::vector<uint8_t> container;
};

/** What to do with one container a host sent: the answers to send, and
    where the container itself goes. */
struct Verdict
{
    std::vector<Outgoing> answers;
    /** Relay to every other connected host (a container without destinations). */
    bool relayToAll = false;
    /** Otherwise relay only to these hosts (the owners of its destinations). */
    std::vector<uint32_t> relayTo;
    /** Addressed only to devices no host declared: it goes nowhere. */
    bool undeliverable = false;
};

/** The network manager's side of the link-management conversation, for the
    stand-in: duplicate resolution of the hosts' root devices, the
    manager's information (version 0x1404), the network clock, declarations
    and withdrawals of the hosts' local devices (told to the other hosts as
    network modifications and lost devices), and the routing of containers
    to the hosts that declared their destinations. The manager's own
    containers carry no source device.

    Single-threaded: the stand-in's Run thread. Hosts are known by their
    session numbers. */
class LinkManagementAnswers
{
  public:
    static constexpr uint16_t kManagerVersion = 0x1404;
    static constexpr uint32_t kClockPeriodMilliseconds = 1000;
    static constexpr uint16_t kLostReason = 1;

    LinkManagementAnswers();

    /** The manager's transport address, sent with its information: IPv4 in
        host byte order and its TCP port. */
    void SetTransportAddress(uint32_t address, uint16_t tcpPort)
    {
        address_ = address;
        tcpPort_ = tcpPort;
        searches_.SetTransportAddress(address, tcpPort);
    }

    /** One container from host; connected: the hosts whose links are up.
        Link-management containers are answered and never relayed;
        containers that do not parse go to every other host, as they came. */
    Verdict OnContainer(uint32_t host, const uint8_t* bytes, uint16_t length, const std::vector<uint32_t>& connected);
    /** host left: its devices are withdrawn and the others told. */
    std::vector<Outgoing> OnHostGone(uint32_t host, const std::vector<uint32_t>& connected);
    /** The periodic clock samples (nowMilliseconds: the stand-in's clock). */
    std::vector<Outgoing> Tick(uint64_t nowMilliseconds, const std::vector<uint32_t>& connected);

    /** The host that declared identity, or 0. */
    uint32_t GetOwner(const QVNS::DeviceID& identity) const;
    /** Devices declared by host. */
    size_t GetDeclaredCount(uint32_t host) const;
    /** A one-line account of the last answers given (for the log). */
    const std::string& GetLastNote() const { return note_; }

  private:
    using Key = std::tuple<uint16_t, uint16_t, uint32_t, uint16_t>;
    static Key KeyOf(const QVNS::DeviceID& identity);

    void AnswerManagerContainer(uint32_t host, const uint8_t* bytes, uint16_t length,
                                const std::vector<uint32_t>& connected, Verdict& verdict);
    QVNS::DeviceID Resolve(uint32_t host, const QVNS::DeviceID& requested, bool fixed, uint16_t& status);
    void TellOthers(uint32_t host, const std::vector<uint32_t>& connected, const std::vector<uint8_t>& container,
                    std::vector<Outgoing>& out) const;
    void Withdraw(uint32_t host, const QVNS::DeviceID& identity, const std::vector<uint32_t>& connected,
                  std::vector<Outgoing>& out);
    std::vector<uint8_t> ClockSample(bool reset) const;

    uint32_t address_ = 0;
    uint16_t tcpPort_ = 0;
    std::map<Key, uint32_t> reserved_; // identity -> the host it was granted to
    std::map<Key, uint32_t> declared_; // identity -> the host that declared it
    std::map<Key, std::vector<uint8_t>> declarations_; // identity -> its SM declaration container (number 240)
    /** Tells the other hosts of a declaration (240 first, 241 changed) and
        the declaring host of the others' declarations it has not heard yet. */
    void ForwardDeclaration(uint32_t host, const QVG::CQVMessage_LM_DeviceDeclaredOrModified& declared,
                            const std::vector<uint32_t>& connected, std::vector<Outgoing>& out);
    std::map<uint32_t, std::set<Key>> told_; // host -> the declarations it was sent
    std::set<uint32_t> clockStarted_;  // hosts that got their first (resetting) sample
    uint64_t lastClock_ = 0;
    uint64_t started_ = 0;
    std::string note_;
    SearchAnswers searches_; // the device searches over the declared devices
};

} // namespace KsrStandIn
