#pragma once
// What the tests' stand-ins for Windows components (the media session manager, the WebView2
// runtime) share to implement our own slot tables (platform/windows/com_windows.hpp): objects
// counted by reference, each handing out one or more "faces" (a slot table and a pointer back
// to the object), and IUnknown's and IInspectable's slots for any face.

#include <atomic>
#include <functional>

#include "platform/windows/com_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel::testing {

class Counted {
  public:
    // `on_count` hears +1 when the object is made and -1 when it goes (for counting live
    // objects); it may be empty.
    explicit Counted(std::function<void(int)> on_count = {}) : m_on_count(std::move(on_count)) {
        if (m_on_count) m_on_count(1);
    }
    virtual ~Counted() {
        if (m_on_count) m_on_count(-1);
    }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

    ULONG add_ref() { return ++m_references; }
    ULONG release() {
        const ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }
    // The face that answers for `iid`, or null.
    virtual void* find(REFIID iid) = 0;

  private:
    std::atomic<ULONG> m_references{1};
    std::function<void(int)> m_on_count;
};

template <typename Slots>
struct Face : com::Interface<Slots> {
    Counted* owner = nullptr;

    void bind(const Slots& table, Counted* object) {
        this->slots = &table;
        owner = object;
    }
    void* answer() { return static_cast<com::Interface<Slots>*>(this); }
};

template <typename Object, typename Slots>
Object* owner_of(com::Interface<Slots>* self) {
    return static_cast<Object*>(static_cast<Face<Slots>*>(self)->owner);
}

template <typename Slots>
HRESULT STDMETHODCALLTYPE fake_query_interface(com::Interface<Slots>* self, REFIID iid,
                                               void** object) {
    if (object == nullptr) return E_POINTER;
    Counted* owner = static_cast<Face<Slots>*>(self)->owner;
    *object = owner->find(iid);
    if (*object == nullptr) return E_NOINTERFACE;
    owner->add_ref();
    return S_OK;
}
template <typename Slots>
ULONG STDMETHODCALLTYPE fake_add_ref(com::Interface<Slots>* self) {
    return static_cast<Face<Slots>*>(self)->owner->add_ref();
}
template <typename Slots>
ULONG STDMETHODCALLTYPE fake_release(com::Interface<Slots>* self) {
    return static_cast<Face<Slots>*>(self)->owner->release();
}

inline HRESULT STDMETHODCALLTYPE not_implemented() { return E_NOTIMPL; }
// What fills the slots a stand-in does not implement: any call gets E_NOTIMPL.
inline const com::Placeholder unused_slot = reinterpret_cast<com::Placeholder>(&not_implemented);

template <typename Slots>
com::UnknownSlots<com::Interface<Slots>> unknown_part() {
    return {fake_query_interface<Slots>, fake_add_ref<Slots>, fake_release<Slots>};
}
template <typename Slots>
com::InspectableSlots<com::Interface<Slots>> inspectable_part() {
    return {unknown_part<Slots>(), unused_slot, unused_slot, unused_slot};
}

}  // namespace vantorel::testing
