#pragma once

#include "tools/ksr/NetworkManagerStandIn.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport
{

/** The network-manager stand-in serving on its own thread on 127.0.0.1
    (score 50, type word 0x9100), with a time limit so that a hung test
    ends; its log is kept for failure messages (or dropped when keepLog is
    false, for floods). */
class StandInRunner
{
  public:
    /** Ports 0: any free port. */
    StandInRunner(std::vector<uint16_t> discoveryPorts, uint16_t tcpPort, bool keepLog = true)
    {
        KsrStandIn::Options options;
        options.discoveryPorts = std::move(discoveryPorts);
        options.tcpPort = tcpPort;
        options.score = 50;
        options.timeLimitMilliseconds = 120000;
        KsrStandIn::LogFunction log;
        if (keepLog)
            log = [this](const std::string& line) {
                std::lock_guard<std::mutex> lock(logMutex_);
                log_ += line + "\n";
            };
        manager_ = std::make_unique<KsrStandIn::NetworkManager>(options, std::move(log));
        opened_ = manager_->Open();
        if (opened_)
            runner_ = std::thread([this] { manager_->Run(stop_); });
    }
    ~StandInRunner() { Stop(); }
    StandInRunner(const StandInRunner&) = delete;
    StandInRunner& operator=(const StandInRunner&) = delete;

    bool IsOpen() const { return opened_; }
    std::vector<uint16_t> GetDiscoveryPorts() const { return manager_->GetDiscoveryPorts(); }
    uint16_t GetTcpPort() const { return manager_->GetTcpPort(); }
    void SetAnswerPings(bool answer) { manager_->SetAnswerPings(answer); }

    /** Stops serving; every host connection is closed. */
    void Stop()
    {
        stop_.store(true);
        if (runner_.joinable())
            runner_.join();
    }

    std::string GetLog() const
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        return log_;
    }

  private:
    std::unique_ptr<KsrStandIn::NetworkManager> manager_;
    bool opened_ = false;
    std::atomic<bool> stop_{false};
    std::thread runner_;
    mutable std::mutex logMutex_;
    std::string log_;
};

} // namespace TestSupport
