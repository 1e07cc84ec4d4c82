// What the test servers share: scripted answers per operation, and the
// record of what they received. Thread-safe: a server may be called on a
// middleware thread.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace rig {

template <class Received, class Answer>
class Script {
public:
    // Answers `operation` from now on as `answer`; unscripted operations get
    // a default Answer.
    void script(const std::string& operation, Answer answer) {
        std::lock_guard<std::mutex> g(lock_);
        answers_[operation] = std::move(answer);
    }
    // Drops what was received and the scripts.
    void forget() {
        std::lock_guard<std::mutex> g(lock_);
        received_.clear();
        answers_.clear();
    }

protected:
    std::vector<Received> received() const {
        std::lock_guard<std::mutex> g(lock_);
        return received_;
    }
    // Records `r`, received for `operation`, and answers how to reply.
    Answer record(const std::string& operation, Received r) {
        std::lock_guard<std::mutex> g(lock_);
        received_.push_back(std::move(r));
        auto it = answers_.find(operation);
        return it == answers_.end() ? Answer() : it->second;
    }

private:
    mutable std::mutex lock_;
    std::map<std::string, Answer> answers_;
    std::vector<Received> received_;
};

}  // namespace rig
