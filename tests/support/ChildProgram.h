#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport
{

/** A program started with a pipe on its stdin and its output (stdout and
    stderr) in a file; ended by SIGTERM, SIGKILL after 5 s, when destroyed.
    One thread. */
class ChildProgram
{
  public:
    /** Starts `path` with `arguments`; its output replaces `output`. */
    ChildProgram(const std::string& path, const std::vector<std::string>& arguments, const juce::File& output)
        : logFile(output)
    {
        int pipeEnds[2] = {-1, -1};
        if (pipe2(pipeEnds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.getFullPathName().toRawUTF8(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[0]);
        script = pipeEnds[1];
    }
    ~ChildProgram()
    {
        Stop();
        if (script >= 0)
            close(script);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool IsRunning() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
    /** SIGTERM, then a bounded wait; true when it ended within 5 s (else it
        is killed). */
    bool Stop()
    {
        if (pid <= 0)
            return true;
        kill(pid, SIGTERM);
        // The process's descriptor becomes readable when it ends: one bounded wait.
        if (const auto ending = static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); ending >= 0)
        {
            pollfd watch{ending, POLLIN, 0};
            static_cast<void>(poll(&watch, 1, 5000));
            close(ending);
        }
        // ECHILD: IsRunning already collected it.
        const bool ended = waitpid(pid, nullptr, WNOHANG) == pid || errno == ECHILD;
        if (!ended)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
        return ended;
    }
    /** Writes one line to its stdin; false when it could not. */
    bool Script(const std::string& line)
    {
        const std::string text = line + "\n";
        return script >= 0 && write(script, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    /** Its output so far. */
    std::string Log() const { return logFile.loadFileAsString().toStdString(); }
    /** The number of times `part` occurs in its output. */
    size_t Count(const std::string& part) const
    {
        const std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1))
            ++n;
        return n;
    }

  private:
    juce::File logFile;
    pid_t pid = -1;
    int script = -1;
};

} // namespace TestSupport
