#pragma once

#include "tools/recorder/HostRecorderPort.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport
{

/** The recorder stand-in in-process: its engine and its host side, fed by
    a loop of its own (at most two minutes), declared through the
    network-manager stand-in at the given discovery ports. Its log lines are
    kept for the tests' checks and failure messages. */
class RecorderRunner
{
  public:
    /** Options of the recorder; their discovery ports are the given ones. */
    RecorderRunner(const std::vector<uint16_t>& managerPorts, RecorderStandIn::ProgramOptions options,
                   const QVMOXI::ComputerMOXISettings& settings = {})
        : options_(std::move(options))
    {
        options_.discoveryPorts = managerPorts;
        port_ = std::make_unique<RecorderStandIn::HostRecorderPort>(options_, [this](const std::string& line) {
            Keep(line);
        });
        const RecorderStandIn::StandIn::LogSink keep = [this](const std::string& line) { Keep(line); };
        standIn_ = std::make_unique<RecorderStandIn::StandIn>(RecorderStandIn::BehaviourOptionsOf(options_), *port_,
                                                              keep);
        RecorderStandIn::ApplyStartingValues(*standIn_, options_, keep);
        opened_ = port_->Open(*standIn_, settings);
        if (opened_)
            loop_ = std::thread([this] { Run(); });
    }
    ~RecorderRunner() { Stop(); }
    RecorderRunner(const RecorderRunner&) = delete;
    RecorderRunner& operator=(const RecorderRunner&) = delete;

    /** Ends the loop and the recorder's host: the recorder leaves the network. */
    void Stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (loop_.joinable())
            loop_.join();
        standIn_.reset();
        port_.reset();
    }

    bool IsOpen() const { return opened_; }
    /** Runs a script line (as the program's stdin would) on the loop's thread. */
    void Script(const std::string& line)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            script_.push_back(line);
        }
        wake_.notify_all();
    }
    /** True when a log line holds the text. Any thread. */
    bool Logged(const std::string& part) const { return Count(part) != 0; }
    /** The number of log lines holding the text. Any thread. */
    size_t Count(const std::string& part) const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const std::string& line : log_)
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    /** The whole log, a line each. Any thread. */
    std::string Log() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::string all;
        for (const std::string& line : log_)
            all += line + "\n";
        return all;
    }

  private:
    void Keep(const std::string& line)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(line);
    }
    /** Waits for the next tick (5 ms), a script line or the stop, whichever
        comes first, and takes the script lines; false once stopped. */
    bool AwaitStep(std::vector<std::string>& script)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(5), [this] { return stop_ || !script_.empty(); });
        script.clear();
        script.swap(script_);
        return !stop_;
    }
    void Run()
    {
        using namespace std::chrono;
        const auto started = steady_clock::now();
        const auto end = started + minutes(2);
        std::vector<std::string> script;
        for (int step = 0; step < 1000000 && steady_clock::now() < end && AwaitStep(script); ++step)
        {
            const auto now =
                static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - started).count());
            for (const std::string& line : script)
                (void)standIn_->RunScriptLine(line, now);
            for (const auto& arrival : port_->TakeArrivals())
                standIn_->OnCommand(arrival.command, arrival.source, now);
            standIn_->Tick(now);
        }
    }

    RecorderStandIn::ProgramOptions options_;
    std::unique_ptr<RecorderStandIn::HostRecorderPort> port_;
    std::unique_ptr<RecorderStandIn::StandIn> standIn_;
    bool opened_ = false;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false; // under mutex_
    std::vector<std::string> log_;
    std::vector<std::string> script_;
    std::thread loop_;
};

} // namespace TestSupport
