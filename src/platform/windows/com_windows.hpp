#pragma once
// The shape of a COM interface as this folder declares the ones Windows ships no header for
// (the media sessions' WinRT classes, the web view): an object whose first member points at a
// table of function pointers, the "slots", in the interface's vtable order. A table is a
// plain struct, so a slot's index is checked at compile time:
//
//     static_assert(com::slot_of(offsetof(SomeSlots, SomeMethod)) == 7);
//
// Every table starts with the slots of its base (IUnknown's three, or IInspectable's six),
// kept in a member named `base`. Only for files under platform/windows.

#include <cstddef>
#include <utility>

#include "platform/windows/win32_windows.hpp"

namespace vantorel::com {

// A slot this program never calls. It must still be there, so that the slots after it keep
// their places; its parameters are left unsaid.
using Placeholder = void (*)();

template <typename Self>
struct UnknownSlots {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self* self, REFIID iid, void** object);
    ULONG(STDMETHODCALLTYPE* AddRef)(Self* self);
    ULONG(STDMETHODCALLTYPE* Release)(Self* self);
};

// IInspectable, the base of every WinRT interface: IUnknown's slots, then GetIids,
// GetRuntimeClassName and GetTrustLevel, which nothing here calls.
template <typename Self>
struct InspectableSlots {
    UnknownSlots<Self> base;
    Placeholder GetIids;
    Placeholder GetRuntimeClassName;
    Placeholder GetTrustLevel;
};

// A pointer to any interface object has this shape.
template <typename Slots>
struct Interface {
    const Slots* slots;
};

// Any interface, seen only as IUnknown or as IInspectable.
using Unknown = Interface<UnknownSlots<void>>;
using Inspectable = Interface<InspectableSlots<void>>;

// The vtable index of the slot at `offset` bytes into its table.
constexpr std::size_t slot_of(std::size_t offset) { return offset / sizeof(void*); }

static_assert(sizeof(UnknownSlots<void>) == 3 * sizeof(void*));
static_assert(sizeof(InspectableSlots<void>) == 6 * sizeof(void*));

// IUnknown's slots of any table, found through its chain of `base` members.
template <typename Table>
constexpr const auto& unknown_slots(const Table& table) {
    if constexpr (requires { table.Release; }) {
        return table;
    } else {
        return unknown_slots(table.base);
    }
}

template <typename Slots>
ULONG add_ref(Interface<Slots>* object) {
    return unknown_slots(*object->slots).AddRef(object);
}

template <typename Slots>
ULONG release(Interface<Slots>* object) {
    return unknown_slots(*object->slots).Release(object);
}

// Owns one reference to an interface object and releases it once.
template <typename Face>
class Ref {
  public:
    Ref() = default;
    // Takes over a reference the caller holds.
    explicit Ref(Face* object) : m_object(object) {}
    Ref(const Ref& other) : m_object(other.m_object) {
        if (m_object != nullptr) add_ref(m_object);
    }
    Ref& operator=(const Ref& other) {
        Ref copy(other);
        std::swap(m_object, copy.m_object);
        return *this;
    }
    Ref(Ref&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    ~Ref() { reset(); }

    Face* get() const { return m_object; }
    Face* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // For an out parameter: drops what is held and hands out the place for the new one.
    Face** put() {
        reset();
        return &m_object;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    // Gives the reference up to the caller.
    Face* release() { return std::exchange(m_object, nullptr); }

    void reset() {
        if (m_object != nullptr) com::release(std::exchange(m_object, nullptr));
    }

  private:
    Face* m_object = nullptr;
};

// QueryInterface for `iid`, as `Target`; empty when the object does not answer for it.
template <typename Target, typename Slots>
Ref<Target> query(Interface<Slots>* object, REFIID iid) {
    Ref<Target> target;
    if (object == nullptr) return target;
    if (FAILED(unknown_slots(*object->slots).QueryInterface(object, iid, target.put_void()))) {
        target.release();
    }
    return target;
}

}  // namespace vantorel::com
