#pragma once
// A stand-in for Windows' media session manager, built as a library named
// Windows.Media.Control.dll whose DllGetActivationFactory serves the session-manager class,
// implementing our own declarations of its interfaces (media_control_abi_windows.hpp). Wine
// has no such class, so the reader falls back to that library, which a test makes findable
// with AddDllDirectory; the test scripts what it reports through the functions below, which
// it reaches by loading the same library itself.
//
// Being built on the same declarations as the reader, it proves our side's handling (waits,
// time-outs, cancelling, failures, releases), not the declarations: their slots and IIDs are
// checked against the facts sheet at compile time, and only a real Windows machine with a
// player running proves them against the system.

#include <cstdint>

namespace vantorel::testing {

// How an asynchronous operation of the stand-in ends.
enum class FakeCompletion : std::int32_t {
    at_once = 0,  // already completed when it is handed out
    later = 1,    // completes from another thread a moment after it is handed out
    never = 2,    // stays started until it is cancelled
    fails = 3,    // ends with status Error
};

struct FakeSession {
    const wchar_t* source_id = nullptr;  // null: get_SourceAppUserModelId fails
    const wchar_t* title = nullptr;      // null: get_Title fails
    const wchar_t* artist = nullptr;
    const wchar_t* album = nullptr;
    std::int32_t playback_status = 4;  // -1: get_PlaybackStatus fails
    bool timeline = true;              // false: GetTimelineProperties fails
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t position = 0;
    std::int64_t last_updated = 0;  // -1: get_LastUpdatedTime fails
    FakeCompletion properties = FakeCompletion::at_once;
};

struct FakeMediaScript {
    bool serves_class = true;  // false: DllGetActivationFactory refuses the class
    bool agile = true;         // whether the factory answers for IAgileObject
    FakeCompletion manager = FakeCompletion::at_once;
    const FakeSession* sessions = nullptr;
    std::uint32_t session_count = 0;
    // The size the session list claims; GetAt past the real sessions fails. 0: the real count.
    std::uint32_t claimed_count = 0;
};

// What the stand-in saw.
struct FakeMediaCounts {
    std::int32_t factories_made = 0;  // DllGetActivationFactory calls that served the class
    std::int32_t live_objects = 0;    // objects other than factories not yet released
    std::int32_t cancelled = 0;       // operations cancelled
    std::int32_t closed = 0;          // operations closed
};

// The library's exports.
using ScriptFunction = void (*)(const FakeMediaScript* script);
using CountsFunction = FakeMediaCounts (*)();
inline constexpr const char* script_export = "fake_media_control_script";
inline constexpr const char* counts_export = "fake_media_control_counts";

}  // namespace vantorel::testing
