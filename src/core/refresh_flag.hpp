#pragma once
// The refresh flag wakes the presence engine: set by every successful settings change and by
// a Discord retry, taken (exchanged with false) by the engine once per tick. It starts set so
// the first tick runs a pass. Safe from any thread.

#include <atomic>

namespace vantorel {

class RefreshFlag {
public:
    void set() { m_flag.store(true); }
    // Returns whether the flag was set, and clears it.
    bool take() { return m_flag.exchange(false); }
    bool is_set() const { return m_flag.load(); }

private:
    std::atomic<bool> m_flag{true};
};

}  // namespace vantorel
