#include "platform/windows/media_sessions_windows.hpp"

#include <roapi.h>
#include <winstring.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/unicode.hpp"
#include "platform/windows/com_windows.hpp"
#include "platform/windows/media_control_abi_windows.hpp"
#include "platform/windows/utf16_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {

namespace mc = media_control;

namespace {

using Clock = ComWorker::Clock;

constexpr std::int64_t ticks_per_second = 10'000'000;
// More sessions than anyone plays at once; a list that claims more is read this far.
constexpr std::uint32_t most_sessions = 64;

// An HSTRING of ours, deleted once.
class OwnedHstring {
  public:
    OwnedHstring() = default;
    OwnedHstring(const OwnedHstring&) = delete;
    OwnedHstring& operator=(const OwnedHstring&) = delete;
    ~OwnedHstring() { WindowsDeleteString(m_string); }

    HSTRING* put() {
        WindowsDeleteString(std::exchange(m_string, nullptr));
        return &m_string;
    }
    HSTRING get() const { return m_string; }

    // The text as UTF-8, by its length (it may hold NULs); a null HSTRING is the empty text.
    std::string text() const {
        UINT32 length = 0;
        const wchar_t* buffer = WindowsGetStringRawBuffer(m_string, &length);
        if (buffer == nullptr) return {};
        return narrow(std::wstring_view(buffer, length));
    }

  private:
    HSTRING m_string = nullptr;
};

// A text property: "" when it cannot be read.
template <typename Face, typename Getter>
std::string read_text(Face* object, Getter getter) {
    OwnedHstring text;
    if (FAILED(getter(object, text.put()))) return {};
    return text.text();
}

template <typename Face, typename Getter>
std::optional<std::int64_t> read_ticks(Face* object, Getter getter) {
    std::int64_t ticks = 0;
    if (FAILED(getter(object, &ticks))) return std::nullopt;
    return ticks;
}

// The completion handler that an operation calls when it ends: it only signals an event.
// Reference-counted and on the heap, since the operation keeps it for as long as it likes,
// also after the reader stopped waiting; it touches nothing but its own event.
template <typename Result>
class CompletionSignal {
  public:
    using Face = mc::CompletedHandler<Result>;

    // A new handler with one reference, or none when no event can be had.
    static com::Ref<Face> make() {
        auto* signal = new (std::nothrow) CompletionSignal();
        if (signal == nullptr) return {};
        com::Ref<Face> handler(&signal->m_face);
        if (!signal->m_event) return {};
        return handler;
    }

    // True when the operation said it ended before `deadline`. `handler` comes from make().
    static bool wait_until(Face* handler, Clock::time_point deadline) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const DWORD wait =
            left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, INFINITE - 1));
        return WaitForSingleObject(of(handler)->m_event.get(), wait) == WAIT_OBJECT_0;
    }

  private:
    CompletionSignal() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    static CompletionSignal* of(Face* face) { return reinterpret_cast<CompletionSignal*>(face); }

    static HRESULT STDMETHODCALLTYPE query_interface(Face* self, REFIID iid, void** object) {
        if (object == nullptr) return E_POINTER;
        // The operation may call from any thread, so the handler says it is agile.
        if (iid == IID_IUnknown || iid == mc::OperationIids<Result>::handler ||
            iid == mc::iid_agile_object) {
            add_ref(self);
            *object = self;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    static ULONG STDMETHODCALLTYPE add_ref(Face* self) { return ++of(self)->m_references; }
    static ULONG STDMETHODCALLTYPE release(Face* self) {
        const ULONG left = --of(self)->m_references;
        if (left == 0) delete of(self);
        return left;
    }
    static HRESULT STDMETHODCALLTYPE invoke(Face* self, mc::AsyncOperation<Result>*,
                                            mc::AsyncStatus) {
        SetEvent(of(self)->m_event.get());
        return S_OK;
    }

    static constexpr mc::CompletedHandlerSlots<Result> slots{{query_interface, add_ref, release},
                                                             invoke};

    // First member, so that the object and its interface pointer are one address.
    Face m_face{&slots};
    std::atomic<ULONG> m_references{1};
    UniqueHandle m_event;
};

// The interface pointer the operation holds is the object's own address.
static_assert(std::is_standard_layout_v<CompletionSignal<mc::Manager>>);
static_assert(std::is_standard_layout_v<CompletionSignal<mc::MediaProperties>>);

// Waits for an asynchronous operation until `deadline` and gives its result; none when it
// failed, was cancelled, gave nothing or did not end in time (then it is cancelled and
// closed).
template <typename Result>
com::Ref<Result> await(const com::Ref<mc::AsyncOperation<Result>>& operation,
                       Clock::time_point deadline) {
    if (!operation) return {};
    const auto info = com::query<mc::AsyncInfo>(operation.get(), mc::iid_async_info);
    if (!info) return {};
    mc::AsyncStatus status = mc::AsyncStatus::started;
    if (FAILED(info->slots->get_Status(info.get(), &status))) return {};
    if (status == mc::AsyncStatus::started) {
        const auto handler = CompletionSignal<Result>::make();
        if (!handler) return {};
        // The operation may call the handler before this returns, if it has just ended.
        if (FAILED(operation->slots->put_Completed(operation.get(), handler.get()))) return {};
        if (!CompletionSignal<Result>::wait_until(handler.get(), deadline)) {
            info->slots->Cancel(info.get());
            info->slots->Close(info.get());
            return {};
        }
        if (FAILED(info->slots->get_Status(info.get(), &status))) return {};
    }
    if (status != mc::AsyncStatus::completed) return {};
    com::Ref<Result> result;
    if (FAILED(operation->slots->GetResults(operation.get(), result.put()))) return {};
    return result;
}

std::optional<TimelineReads> read_timeline(mc::Session* session) {
    com::Ref<mc::TimelineProperties> timeline;
    if (FAILED(session->slots->GetTimelineProperties(session, timeline.put())) || !timeline) {
        return std::nullopt;
    }
    const auto& slots = *timeline->slots;
    TimelineReads reads;
    reads.start = read_ticks(timeline.get(), slots.get_StartTime);
    reads.end = read_ticks(timeline.get(), slots.get_EndTime);
    reads.position = read_ticks(timeline.get(), slots.get_Position);
    reads.last_updated = read_ticks(timeline.get(), slots.get_LastUpdatedTime);
    return reads;
}

bool is_playing(mc::Session* session) {
    com::Ref<mc::PlaybackInfo> info;
    if (FAILED(session->slots->GetPlaybackInfo(session, info.put())) || !info) return false;
    std::int32_t status = 0;
    if (FAILED(info->slots->get_PlaybackStatus(info.get(), &status))) return false;
    return status == mc::playback_status_playing;
}

std::optional<MediaSession> read_session(mc::Session* session, mc::MediaProperties* properties,
                                         std::int64_t now) {
    if (properties == nullptr) return std::nullopt;
    MediaSession read;
    read.title = read_text(properties, properties->slots->get_Title);
    if (is_blank(read.title)) return std::nullopt;
    read.playing = is_playing(session);
    const MediaTimes times = session_times(read_timeline(session), read.playing, now);
    read.position = times.position;
    read.length = times.length;
    read.source = media_source_name(read_text(session, session->slots->get_SourceAppUserModelId));
    read.artist = read_text(properties, properties->slots->get_Artist);
    read.album = read_text(properties, properties->slots->get_AlbumTitle);
    return read;
}

// The factory from the library that the class's namespace names, for a class the system
// does not have registered: Windows.Media.Control.dll, then Windows.Media.dll, then
// Windows.dll, each looked for in the program's folder and the system's.
com::Ref<mc::ManagerStatics> statics_from_libraries(HSTRING class_name) {
    std::string prefix = narrow(mc::manager_class_name);
    for (;;) {
        const std::size_t dot = prefix.rfind('.');
        if (dot == std::string::npos) return {};
        prefix.resize(dot);
        HMODULE library =
            LoadLibraryExA((prefix + ".dll").c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (library == nullptr) continue;
        const auto get_factory = reinterpret_cast<mc::DllGetActivationFactoryFunction>(
            reinterpret_cast<void*>(GetProcAddress(library, "DllGetActivationFactory")));
        com::Ref<com::Inspectable> factory;
        com::Ref<mc::ManagerStatics> statics;
        if (get_factory != nullptr && SUCCEEDED(get_factory(class_name, factory.put_void())) &&
            factory) {
            statics = com::query<mc::ManagerStatics>(factory.get(), mc::iid_manager_statics);
        }
        factory.reset();
        // A library that served the factory stays: the objects it made live in it.
        if (statics) return statics;
        FreeLibrary(library);
    }
}

}  // namespace

// The activation factory, kept once one is had that any thread may use.
struct WindowsMediaSessions::KeptFactory {
    std::mutex mutex;
    com::Ref<mc::ManagerStatics> statics;

    com::Ref<mc::ManagerStatics> get() {
        {
            std::lock_guard lock(mutex);
            if (statics) return statics;
        }
        OwnedHstring class_name;
        if (FAILED(WindowsCreateString(mc::manager_class_name,
                                       static_cast<UINT32>(std::size(mc::manager_class_name) - 1),
                                       class_name.put()))) {
            return {};
        }
        com::Ref<mc::ManagerStatics> made;
        HRESULT result =
            RoGetActivationFactory(class_name.get(), mc::iid_manager_statics, made.put_void());
        if (result == CO_E_NOTINITIALIZED) {
            CO_MTA_USAGE_COOKIE cookie = nullptr;
            CoIncrementMTAUsage(&cookie);
            result =
                RoGetActivationFactory(class_name.get(), mc::iid_manager_statics, made.put_void());
        }
        if (result == REGDB_E_CLASSNOTREG) made = statics_from_libraries(class_name.get());
        if (FAILED(result) && result != REGDB_E_CLASSNOTREG) made.reset();
        if (!made) return {};

        if (com::query<com::Unknown>(made.get(), mc::iid_agile_object)) {
            std::lock_guard lock(mutex);
            // Another read may have kept one meanwhile: the first stays.
            if (!statics) statics = made;
            return statics;
        }
        return made;
    }
};

std::int64_t ticks_from_system_time(std::uint64_t file_time) {
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const auto ticks = static_cast<std::int64_t>(std::min(file_time, most));
    return std::max(ticks, unix_epoch_ticks);
}

std::int64_t now_ticks() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return ticks_from_system_time((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
                                  now.dwLowDateTime);
}

MediaTimes session_times(const std::optional<TimelineReads>& timeline, bool playing,
                         std::int64_t now) {
    if (!timeline) return {};
    MediaTimeline values;
    values.start = timeline->start.value_or(0);
    values.end = timeline->end.value_or(0);
    values.position = timeline->position.value_or(0);
    values.last_updated = timeline->last_updated;
    return media_times(values, now, playing, ticks_per_second);
}

WindowsMediaSessions::WindowsMediaSessions(std::chrono::milliseconds limit)
    : m_limit(limit), m_factory(std::make_shared<KeptFactory>()) {}

WindowsMediaSessions::~WindowsMediaSessions() = default;

std::vector<MediaSession> WindowsMediaSessions::read_media_sessions() const {
    // The operations' waits end at three quarters of the limit, so that what was read by then
    // still reaches the caller.
    const auto started = Clock::now();
    const auto deadline = started + m_limit * 3 / 4;
    std::function<std::vector<MediaSession>()> read = [factory = m_factory, deadline] {
        std::vector<MediaSession> sessions;
        const com::Ref<mc::ManagerStatics> statics = factory->get();
        if (!statics) return sessions;

        com::Ref<mc::AsyncOperation<mc::Manager>> request;
        if (FAILED(statics->slots->RequestAsync(statics.get(), request.put()))) return sessions;
        const com::Ref<mc::Manager> manager = await(request, deadline);
        if (!manager) return sessions;

        com::Ref<mc::VectorView<mc::Session>> list;
        if (FAILED(manager->slots->GetSessions(manager.get(), list.put())) || !list) {
            return sessions;
        }
        std::uint32_t size = 0;
        if (FAILED(list->slots->get_Size(list.get(), &size))) return sessions;
        std::vector<com::Ref<mc::Session>> found;
        for (std::uint32_t i = 0; i < std::min(size, most_sessions); ++i) {
            com::Ref<mc::Session> session;
            if (FAILED(list->slots->GetAt(list.get(), i, session.put()))) break;
            if (session) found.push_back(std::move(session));
        }

        // Every session is asked at once, so one that never answers costs one wait, not one
        // per session.
        std::vector<com::Ref<mc::AsyncOperation<mc::MediaProperties>>> requests(found.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (FAILED(found[i]->slots->TryGetMediaPropertiesAsync(found[i].get(),
                                                                   requests[i].put()))) {
                requests[i].reset();
            }
        }
        std::vector<com::Ref<mc::MediaProperties>> properties;
        properties.reserve(found.size());
        for (const auto& properties_request : requests) {
            properties.push_back(await(properties_request, deadline));
        }

        const std::int64_t now = now_ticks();
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (auto session = read_session(found[i].get(), properties[i].get(), now)) {
                sessions.push_back(std::move(*session));
            }
        }
        return sessions;
    };
    return m_worker.run(std::move(read), started + m_limit).value_or(std::vector<MediaSession>{});
}

}  // namespace vantorel
