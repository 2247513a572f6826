// The stand-in for Windows' media session manager (see fake_media_control.hpp), built as
// Windows.Media.Control.dll. Every object is reference-counted; every interface it hands out
// is one "face" of an object: our own slot table and a pointer back to the object.

#include <roapi.h>
#include <winstring.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/fake_com_windows.hpp"
#include "fakes/fake_media_control.hpp"
#include "platform/windows/media_control_abi_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace {

namespace mc = vantorel::media_control;
using vantorel::com::Interface;
using vantorel::com::Placeholder;
using vantorel::testing::Counted;
using vantorel::testing::Face;
using vantorel::testing::FakeCompletion;
using vantorel::testing::FakeMediaCounts;
using vantorel::testing::FakeMediaScript;
using vantorel::testing::FakeSession;
using vantorel::testing::inspectable_part;
using vantorel::testing::owner_of;
using vantorel::testing::unused_slot;

// Returned by put_completed when a completion handler has already been set on the operation.
constexpr HRESULT e_illegal_delegate_assignment = static_cast<HRESULT>(0x80000018);

// Holds the script's session together with copies of its strings, so later reads do not depend on
// the test's own buffers. The has_ flags keep a null text, which makes the matching getter fail,
// apart from a readable empty one.
struct StoredSession {
    std::wstring source_id, title, artist, album;
    bool has_source_id = false, has_title = false, has_artist = false, has_album = false;
    FakeSession values;
};

// Shared by the exports and every object, and guarded by its mutex. The script fields are replaced
// as a whole by fake_media_control_script, while the objects update counts as they are made,
// released, cancelled or closed.
struct State {
    std::mutex mutex;
    bool serves_class = true;
    bool agile = true;
    FakeCompletion manager = FakeCompletion::at_once;
    std::vector<StoredSession> sessions;
    std::uint32_t claimed_count = 0;
    FakeMediaCounts counts;
};

// Allocated once and never deleted, so the state stays valid for objects released from detached
// threads or late during unload.
State& state() {
    static State* the_state = new State();
    return *the_state;
}

// Adds `by` to one counter under the lock. For example, count(&FakeMediaCounts::live_objects, -1)
// records one release.
void count(std::int32_t FakeMediaCounts::*counter, std::int32_t by = 1) {
    std::lock_guard lock(state().mutex);
    state().counts.*counter += by;
}

template <typename Slots>
void* answer(Face<Slots>& face) {
    return face.answer();
}

// Objects other than factories count as live while they exist.
void count_live(int change) { count(&FakeMediaCounts::live_objects, change); }

// Every object's main face answers for IUnknown and IInspectable as well as for its own interface.
bool is_base(REFIID iid) { return iid == IID_IUnknown || iid == mc::iid_inspectable; }

// Clears *out before anything can fail, so the caller never holds a stale HSTRING on an error. An
// unreadable text gives E_FAIL, while a readable empty text still reaches WindowsCreateString with
// length 0.
HRESULT make_string(const std::wstring& text, bool readable, HSTRING* out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!readable) return E_FAIL;
    return WindowsCreateString(text.c_str(), static_cast<UINT32>(text.size()), out);
}

// --- asynchronous operations ------------------------------------------------------------------

template <typename Result>
class Operation final : public Counted {
  public:
    // `result` is handed over with its reference.
    Operation(Interface<typename Result::element_slots>* result, FakeCompletion completion)
        : Counted(count_live), m_result(result) {
        // Both faces point back to this object, so owner_of can recover the Operation from
        // whichever interface a call arrives on.
        m_operation.slots = &operation_slots();
        m_operation.owner = this;
        m_info.slots = &info_slots();
        m_info.owner = this;
        // A `never` operation keeps the default status `started` until cancel moves it on;
        // `at_once` and `fails` begin already ended.
        if (completion == FakeCompletion::at_once) m_status = mc::AsyncStatus::completed;
        if (completion == FakeCompletion::fails) m_status = mc::AsyncStatus::error;
        // The extra reference keeps the operation alive for the detached thread even if the caller
        // releases it first. The thread drops that reference only after finish has run.
        if (completion == FakeCompletion::later) {
            add_ref();
            std::thread([this] {
                Sleep(20);
                finish(mc::AsyncStatus::completed);
                release();
            }).detach();
        }
    }
    // The operation owns one reference to its result and one to any handler still set; close may
    // already have dropped the handler.
    ~Operation() override {
        if (m_result != nullptr) vantorel::com::release(m_result);
        if (m_handler != nullptr) vantorel::com::release(m_handler);
    }

    mc::AsyncOperation<typename Result::face>* operation() { return &m_operation; }

    // The operation IID and the base IIDs lead to the operation face, and the async-info IID leads
    // to the second face of the same object.
    void* find(REFIID iid) override {
        if (is_base(iid) || iid == mc::OperationIids<typename Result::face>::operation) {
            return answer(m_operation);
        }
        if (iid == mc::iid_async_info) return answer(m_info);
        return nullptr;
    }

  private:
    using OperationSlots = mc::AsyncOperationSlots<typename Result::face>;
    using Handler = mc::CompletedHandler<typename Result::face>;

    // Only the first ending counts: once the status has left `started`, later calls do nothing. So
    // a cancel after completion, or the timer thread after a cancel, changes nothing. The handler
    // is referenced under the lock but invoked outside it, so its Invoke can call get_status or
    // get_results, which take the same non-recursive mutex.
    void finish(mc::AsyncStatus status) {
        Handler* handler = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_status != mc::AsyncStatus::started) return;
            m_status = status;
            handler = m_handler;
            if (handler != nullptr) vantorel::com::add_ref(handler);
        }
        if (handler != nullptr) {
            handler->slots->Invoke(handler, &m_operation, status);
            vantorel::com::release(handler);
        }
    }

    // A handler that is already set is checked before a null one, so a second assignment fails
    // even when it passes null. Because status and handler are read and written under one lock, a
    // handler set here runs once: here if the operation has already ended, otherwise from finish.
    static HRESULT STDMETHODCALLTYPE put_completed(mc::AsyncOperation<typename Result::face>* self,
                                                   Handler* handler) {
        auto* operation = owner_of<Operation>(self);
        mc::AsyncStatus status;
        {
            std::lock_guard lock(operation->m_mutex);
            if (operation->m_handler != nullptr) return e_illegal_delegate_assignment;
            if (handler == nullptr) return E_POINTER;
            vantorel::com::add_ref(handler);
            operation->m_handler = handler;
            status = operation->m_status;
        }
        // Already ended: the handler runs at once, on this thread.
        if (status != mc::AsyncStatus::started) handler->slots->Invoke(handler, self, status);
        return S_OK;
    }
    // Results exist only after completion; a started, cancelled or failed operation answers
    // e_illegal_method_call. The caller gets its own reference, and the operation keeps its own.
    static HRESULT STDMETHODCALLTYPE get_results(mc::AsyncOperation<typename Result::face>* self,
                                                 typename Result::face** results) {
        auto* operation = owner_of<Operation>(self);
        std::lock_guard lock(operation->m_mutex);
        if (operation->m_status != mc::AsyncStatus::completed) return mc::e_illegal_method_call;
        vantorel::com::add_ref(operation->m_result);
        *results = operation->m_result;
        return S_OK;
    }
    // After close the status can no longer be read.
    static HRESULT STDMETHODCALLTYPE get_status(mc::AsyncInfo* self, mc::AsyncStatus* status) {
        auto* operation = owner_of<Operation>(self);
        std::lock_guard lock(operation->m_mutex);
        if (operation->m_closed) return mc::e_illegal_method_call;
        *status = operation->m_status;
        return S_OK;
    }
    // Only the error status reports a failure code; a cancelled operation reports S_OK here.
    static HRESULT STDMETHODCALLTYPE get_error_code(mc::AsyncInfo* self, HRESULT* error) {
        auto* operation = owner_of<Operation>(self);
        std::lock_guard lock(operation->m_mutex);
        *error = operation->m_status == mc::AsyncStatus::error ? E_FAIL : S_OK;
        return S_OK;
    }
    // Every call is counted, even when the operation has already ended and finish therefore does
    // nothing.
    static HRESULT STDMETHODCALLTYPE cancel(mc::AsyncInfo* self) {
        count(&FakeMediaCounts::cancelled);
        owner_of<Operation>(self)->finish(mc::AsyncStatus::canceled);
        return S_OK;
    }
    // Dropping the handler means a later finish, from cancel or the timer thread, invokes nobody.
    // The release happens outside the lock.
    static HRESULT STDMETHODCALLTYPE close(mc::AsyncInfo* self) {
        count(&FakeMediaCounts::closed);
        auto* operation = owner_of<Operation>(self);
        Handler* handler = nullptr;
        {
            std::lock_guard lock(operation->m_mutex);
            operation->m_closed = true;
            handler = std::exchange(operation->m_handler, nullptr);
        }
        if (handler != nullptr) vantorel::com::release(handler);
        return S_OK;
    }

    static const OperationSlots& operation_slots() {
        static const OperationSlots slots{inspectable_part<OperationSlots>(), put_completed,
                                          unused_slot, get_results};
        return slots;
    }
    static const mc::AsyncInfoSlots& info_slots() {
        static const mc::AsyncInfoSlots slots{inspectable_part<mc::AsyncInfoSlots>(),
                                              unused_slot,
                                              get_status,
                                              get_error_code,
                                              cancel,
                                              close};
        return slots;
    }

    Face<OperationSlots> m_operation;
    Face<mc::AsyncInfoSlots> m_info;
    std::mutex m_mutex;
    mc::AsyncStatus m_status = mc::AsyncStatus::started;
    bool m_closed = false;
    Handler* m_handler = nullptr;
    // One reference to the result object, taken over from the constructor's caller.
    Interface<typename Result::element_slots>* m_result;
};

// --- the session manager's objects --------------------------------------------------------

class Timeline final : public Counted {
  public:
    // Copies the session's values, so the object answers the same even after the test scripts
    // something new.
    explicit Timeline(const FakeSession& values) : Counted(count_live), m_values(values) {
        m_face.slots = &slots();
        m_face.owner = this;
    }
    mc::TimelineProperties* face() { return &m_face; }
    void* find(REFIID iid) override {
        return is_base(iid) || iid == mc::iid_timeline_properties ? answer(m_face) : nullptr;
    }

  private:
    static HRESULT STDMETHODCALLTYPE start(mc::TimelineProperties* self, std::int64_t* ticks) {
        *ticks = owner_of<Timeline>(self)->m_values.start;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE end(mc::TimelineProperties* self, std::int64_t* ticks) {
        *ticks = owner_of<Timeline>(self)->m_values.end;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE position(mc::TimelineProperties* self, std::int64_t* ticks) {
        *ticks = owner_of<Timeline>(self)->m_values.position;
        return S_OK;
    }
    // A scripted -1 makes this getter fail, leaving *ticks untouched; start, end and position
    // never fail.
    static HRESULT STDMETHODCALLTYPE last_updated(mc::TimelineProperties* self,
                                                  std::int64_t* ticks) {
        const std::int64_t value = owner_of<Timeline>(self)->m_values.last_updated;
        if (value == -1) return E_FAIL;
        *ticks = value;
        return S_OK;
    }
    // The two unused_slot entries sit between end and position in the slot order.
    static const mc::TimelinePropertiesSlots& slots() {
        static const mc::TimelinePropertiesSlots table{
            inspectable_part<mc::TimelinePropertiesSlots>(),
            start,
            end,
            unused_slot,
            unused_slot,
            position,
            last_updated};
        return table;
    }

    Face<mc::TimelinePropertiesSlots> m_face;
    FakeSession m_values;
};

class Playback final : public Counted {
  public:
    explicit Playback(std::int32_t status) : Counted(count_live), m_status(status) {
        m_face.slots = &slots();
        m_face.owner = this;
    }
    mc::PlaybackInfo* face() { return &m_face; }
    void* find(REFIID iid) override {
        return is_base(iid) || iid == mc::iid_playback_info ? answer(m_face) : nullptr;
    }

  private:
    // A scripted -1 fails. Any other value, including the default 4, is passed through unchanged.
    static HRESULT STDMETHODCALLTYPE status(mc::PlaybackInfo* self, std::int32_t* value) {
        const std::int32_t status = owner_of<Playback>(self)->m_status;
        if (status == -1) return E_FAIL;
        *value = status;
        return S_OK;
    }
    static const mc::PlaybackInfoSlots& slots() {
        static const mc::PlaybackInfoSlots table{inspectable_part<mc::PlaybackInfoSlots>(),
                                                 unused_slot, status};
        return table;
    }

    Face<mc::PlaybackInfoSlots> m_face;
    std::int32_t m_status;
};

// The face and element_slots aliases are what Operation<Properties> uses to type its result and
// its get_results slot.
class Properties final : public Counted {
  public:
    using face = mc::MediaProperties;
    using element_slots = mc::MediaPropertiesSlots;

    explicit Properties(const StoredSession& session) : Counted(count_live), m_session(session) {
        m_face.slots = &slots();
        m_face.owner = this;
    }
    mc::MediaProperties* get() { return &m_face; }
    void* find(REFIID iid) override {
        return is_base(iid) || iid == mc::iid_media_properties ? answer(m_face) : nullptr;
    }

  private:
    static HRESULT STDMETHODCALLTYPE title(mc::MediaProperties* self, HSTRING* text) {
        const StoredSession& session = owner_of<Properties>(self)->m_session;
        return make_string(session.title, session.has_title, text);
    }
    static HRESULT STDMETHODCALLTYPE artist(mc::MediaProperties* self, HSTRING* text) {
        const StoredSession& session = owner_of<Properties>(self)->m_session;
        return make_string(session.artist, session.has_artist, text);
    }
    static HRESULT STDMETHODCALLTYPE album(mc::MediaProperties* self, HSTRING* text) {
        const StoredSession& session = owner_of<Properties>(self)->m_session;
        return make_string(session.album, session.has_album, text);
    }
    static const mc::MediaPropertiesSlots& slots() {
        static const mc::MediaPropertiesSlots table{inspectable_part<mc::MediaPropertiesSlots>(),
                                                    title,
                                                    unused_slot,
                                                    unused_slot,
                                                    artist,
                                                    album};
        return table;
    }

    Face<mc::MediaPropertiesSlots> m_face;
    StoredSession m_session;
};

class Session final : public Counted {
  public:
    explicit Session(const StoredSession& session) : Counted(count_live), m_session(session) {
        m_face.slots = &slots();
        m_face.owner = this;
    }
    mc::Session* face() { return &m_face; }
    void* find(REFIID iid) override {
        return is_base(iid) || iid == mc::iid_session ? answer(m_face) : nullptr;
    }

  private:
    static HRESULT STDMETHODCALLTYPE source_id(mc::Session* self, HSTRING* id) {
        const StoredSession& session = owner_of<Session>(self)->m_session;
        return make_string(session.source_id, session.has_source_id, id);
    }
    // The new Properties object's creation reference goes to the operation, and the operation's
    // creation reference goes to the caller. Each session ends according to its own `properties`
    // completion mode.
    static HRESULT STDMETHODCALLTYPE
    properties(mc::Session* self, mc::AsyncOperation<mc::MediaProperties>** operation) {
        const StoredSession& session = owner_of<Session>(self)->m_session;
        auto* made =
            new Operation<Properties>((new Properties(session))->get(), session.values.properties);
        *operation = made->operation();
        return S_OK;
    }
    // Fails when the script turns off the timeline; otherwise each call makes a new Timeline.
    static HRESULT STDMETHODCALLTYPE timeline(mc::Session* self,
                                              mc::TimelineProperties** timeline) {
        const StoredSession& session = owner_of<Session>(self)->m_session;
        if (!session.values.timeline) {
            *timeline = nullptr;
            return E_FAIL;
        }
        *timeline = (new Timeline(session.values))->face();
        return S_OK;
    }
    // Always succeeds; a scripted failure shows up only when the status is read from the returned
    // object.
    static HRESULT STDMETHODCALLTYPE playback(mc::Session* self, mc::PlaybackInfo** info) {
        *info = (new Playback(owner_of<Session>(self)->m_session.values.playback_status))->face();
        return S_OK;
    }
    static const mc::SessionSlots& slots() {
        static const mc::SessionSlots table{inspectable_part<mc::SessionSlots>(), source_id,
                                            properties, timeline, playback};
        return table;
    }

    Face<mc::SessionSlots> m_face;
    StoredSession m_session;
};

// Holds its own copy of the sessions and the size to claim. A claimed size of 0 means the real
// count.
class SessionList final : public Counted {
  public:
    SessionList(std::vector<StoredSession> sessions, std::uint32_t claimed)
        : Counted(count_live), m_sessions(std::move(sessions)), m_claimed(claimed) {
        m_face.slots = &slots();
        m_face.owner = this;
    }
    mc::VectorView<mc::Session>* face() { return &m_face; }
    void* find(REFIID iid) override {
        return is_base(iid) || iid == mc::iid_session_vector_view ? answer(m_face) : nullptr;
    }

  private:
    using Slots = mc::VectorViewSlots<mc::Session>;

    // Bounds come from the real sessions, not the claimed size. Every successful call makes a
    // fresh Session, so two calls with the same index give two distinct live objects.
    static HRESULT STDMETHODCALLTYPE get_at(mc::VectorView<mc::Session>* self, std::uint32_t index,
                                            mc::Session** session) {
        auto* list = owner_of<SessionList>(self);
        if (index >= list->m_sessions.size()) {
            *session = nullptr;
            return mc::e_bounds;
        }
        *session = (new Session(list->m_sessions[index]))->face();
        return S_OK;
    }
    // For example, two sessions with claimed_count 3 report 3, and GetAt(2) then returns e_bounds.
    static HRESULT STDMETHODCALLTYPE get_size(mc::VectorView<mc::Session>* self,
                                              std::uint32_t* size) {
        auto* list = owner_of<SessionList>(self);
        *size = list->m_claimed != 0 ? list->m_claimed
                                     : static_cast<std::uint32_t>(list->m_sessions.size());
        return S_OK;
    }
    static const Slots& slots() {
        static const Slots table{inspectable_part<Slots>(), get_at, get_size};
        return table;
    }

    Face<Slots> m_face;
    std::vector<StoredSession> m_sessions;
    std::uint32_t m_claimed;
};

class Manager final : public Counted {
  public:
    using face = mc::Manager;
    using element_slots = mc::ManagerSlots;

    Manager() : Counted(count_live) {
        m_face.slots = &slots();
        m_face.owner = this;
    }
    mc::Manager* get() { return &m_face; }
    void* find(REFIID iid) override {
        return is_base(iid) || iid == mc::iid_manager ? answer(m_face) : nullptr;
    }

  private:
    // Copies the scripted sessions under the lock, so a list already handed out keeps its contents
    // if the test scripts again.
    static HRESULT STDMETHODCALLTYPE get_sessions(mc::Manager*,
                                                  mc::VectorView<mc::Session>** sessions) {
        std::vector<StoredSession> copy;
        std::uint32_t claimed = 0;
        {
            std::lock_guard lock(state().mutex);
            copy = state().sessions;
            claimed = state().claimed_count;
        }
        *sessions = (new SessionList(std::move(copy), claimed))->face();
        return S_OK;
    }
    static const mc::ManagerSlots& slots() {
        static const mc::ManagerSlots table{inspectable_part<mc::ManagerSlots>(), unused_slot,
                                            get_sessions};
        return table;
    }

    Face<mc::ManagerSlots> m_face;
};

// The class's activation factory; it answers for the statics interface (and, standing in
// for IActivationFactory, keeps the same face: nothing here activates an instance).
class Factory final : public Counted {
  public:
    // Uses Counted's constructor without count_live, so factories never appear in live_objects;
    // they are counted through factories_made instead.
    explicit Factory(bool agile) : m_agile(agile) {
        m_face.slots = &slots();
        m_face.owner = this;
    }
    mc::ManagerStatics* face() { return &m_face; }
    void* find(REFIID iid) override {
        if (is_base(iid) || iid == mc::iid_activation_factory || iid == mc::iid_manager_statics) {
            return answer(m_face);
        }
        // IAgileObject is answered only when the script asks for it.
        if (m_agile && iid == mc::iid_agile_object) return answer(m_face);
        return nullptr;
    }

  private:
    // Reads the scripted completion for the manager under the lock; the Manager's creation
    // reference then belongs to the operation.
    static HRESULT STDMETHODCALLTYPE request(mc::ManagerStatics*,
                                             mc::AsyncOperation<mc::Manager>** operation) {
        FakeCompletion completion;
        {
            std::lock_guard lock(state().mutex);
            completion = state().manager;
        }
        *operation = (new Operation<Manager>((new Manager())->get(), completion))->operation();
        return S_OK;
    }
    static const mc::ManagerStaticsSlots& slots() {
        static const mc::ManagerStaticsSlots table{inspectable_part<mc::ManagerStaticsSlots>(),
                                                   request};
        return table;
    }

    Face<mc::ManagerStaticsSlots> m_face;
    bool m_agile;
};

}  // namespace

// Serves only the session-manager class name, and only while the script allows it; any other name
// is refused. factories_made rises under the same lock that checked the script, so it counts only
// calls that were served.
extern "C" __declspec(dllexport) HRESULT WINAPI
    DllGetActivationFactory(HSTRING class_id, void** factory) {
    if (factory == nullptr) return E_POINTER;
    *factory = nullptr;
    UINT32 length = 0;
    // A null class_id reads as an empty name of length 0 and is therefore refused.
    const wchar_t* name = WindowsGetStringRawBuffer(class_id, &length);
    bool agile = true;
    {
        std::lock_guard lock(state().mutex);
        if (!state().serves_class || std::wstring_view(name, length) != mc::manager_class_name) {
            return CLASS_E_CLASSNOTAVAILABLE;
        }
        agile = state().agile;
        ++state().counts.factories_made;
    }
    *factory = (new Factory(agile))->face();
    return S_OK;
}

// Replaces the whole script at once. Strings are copied first, outside the lock, because the
// test's pointers are needed only during this call.
extern "C" __declspec(dllexport) void fake_media_control_script(const FakeMediaScript* script) {
    std::vector<StoredSession> sessions;
    for (std::uint32_t i = 0; i < script->session_count; ++i) {
        const FakeSession& values = script->sessions[i];
        StoredSession stored;
        stored.values = values;
        // Records whether a text was given and copies it only then, so a null leaves the stored
        // string empty with its flag false.
        const auto keep = [](const wchar_t* text, std::wstring& into, bool& has) {
            has = text != nullptr;
            if (has) into = text;
        };
        keep(values.source_id, stored.source_id, stored.has_source_id);
        keep(values.title, stored.title, stored.has_title);
        keep(values.artist, stored.artist, stored.has_artist);
        keep(values.album, stored.album, stored.has_album);
        sessions.push_back(std::move(stored));
    }
    std::lock_guard lock(state().mutex);
    state().serves_class = script->serves_class;
    state().agile = script->agile;
    state().manager = script->manager;
    state().sessions = std::move(sessions);
    state().claimed_count = script->claimed_count;
    // live_objects carries over because objects from an earlier script may still be released
    // later. With 2 still alive, resetting it to 0 would let those releases drive it to -2.
    const std::int32_t live = state().counts.live_objects;
    state().counts = FakeMediaCounts{};
    state().counts.live_objects = live;
}

// Returns a copy taken under the lock, so the counters read together are consistent with each
// other.
extern "C" __declspec(dllexport) FakeMediaCounts fake_media_control_counts() {
    std::lock_guard lock(state().mutex);
    return state().counts;
}
