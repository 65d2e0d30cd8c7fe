#pragma once
#include <sys/types.h>

#include <string>

namespace clavis::test {

// A JACK server of the test's own: `jackd -n <unique name> -d dummy -r <rate> -p
// <period>`, made the default server of this process (JACK_DEFAULT_SERVER), and
// stopped by its process id when the object goes.
class JackServer {
public:
    JackServer(int sampleRate = 48000, int period = 128);
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // False when jackd is missing or did not come up; Problem() says which.
    bool Running() const { return pid_ > 0; }
    const std::string& Problem() const { return problem_; }
    const std::string& Name() const { return name_; }

    void Stop();
    // Starts it again under the same name (after Stop).
    void Start();

private:
    int sampleRate_;
    int period_;
    std::string name_;
    std::string problem_;
    pid_t pid_ = -1;
};

}  // namespace clavis::test
