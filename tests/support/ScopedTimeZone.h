#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

/** Sets the process's TZ rule for its lifetime, the previous one (or none)
    restored at the end. Tests only; not thread-safe (the environment). */
class ScopedTimeZone
{
  public:
    explicit ScopedTimeZone(const char* rule)
    {
        if (const char* old = std::getenv("TZ"))
        {
            previous = old;
            hadPrevious = true;
        }
        setenv("TZ", rule, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (hadPrevious)
            setenv("TZ", previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::string previous;
    bool hadPrevious = false;
};
