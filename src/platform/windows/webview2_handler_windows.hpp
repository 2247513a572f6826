#pragma once
// The handlers the web view calls back (completions and events), made of plain functions: a
// COM object of our own that implements one handler interface of webview2_abi_windows.hpp by
// calling a std::function. It lives on the heap, counted by reference, since the runtime keeps
// a handler for as long as it likes (an event handler until it is removed, a completion until
// it has run). It answers QueryInterface for IUnknown and its own IID. No exception leaves
// Invoke: one is written to the standard error stream and the call answers E_FAIL.

#include <atomic>
#include <exception>
#include <functional>
#include <iostream>
#include <new>
#include <utility>

#include "platform/windows/com_windows.hpp"
#include "platform/windows/webview2_abi_windows.hpp"

namespace vantorel::webview2 {

template <typename Tag, typename... Arguments>
class FunctionHandler {
  public:
    using Face = Handler<Tag, Arguments...>;
    using Function = std::function<HRESULT(Arguments...)>;

    // A handler with one reference, which the caller owns; empty when out of memory.
    static com::Ref<Face> make(const IID& iid, Function function) {
        auto* handler = new (std::nothrow) FunctionHandler(iid, std::move(function));
        if (handler == nullptr) return {};
        return com::Ref<Face>(&handler->m_face);
    }

  private:
    // The interface pointer handed out, and the object it belongs to.
    struct BoundFace : Face {
        FunctionHandler* owner = nullptr;
    };

    FunctionHandler(const IID& iid, Function function)
        : m_iid(iid), m_function(std::move(function)) {
        m_face.slots = &slots;
        m_face.owner = this;
    }

    static FunctionHandler* of(Face* face) { return static_cast<BoundFace*>(face)->owner; }

    static HRESULT STDMETHODCALLTYPE query_interface(Face* self, REFIID iid, void** object) {
        if (object == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == of(self)->m_iid) {
            add_ref(self);
            *object = self;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    static ULONG STDMETHODCALLTYPE add_ref(Face* self) { return ++of(self)->m_references; }
    static ULONG STDMETHODCALLTYPE release(Face* self) {
        FunctionHandler* handler = of(self);
        const ULONG left = --handler->m_references;
        if (left == 0) delete handler;
        return left;
    }
    static HRESULT STDMETHODCALLTYPE invoke(Face* self, Arguments... arguments) {
        // The handler may be released by what the function does; it stays for the call.
        FunctionHandler* handler = of(self);
        add_ref(self);
        HRESULT result = E_FAIL;
        try {
            if (handler->m_function) result = handler->m_function(arguments...);
        } catch (const std::exception& error) {
            std::cerr << "vantorel: a web view callback failed: " << error.what() << '\n';
        } catch (...) {
            std::cerr << "vantorel: a web view callback failed\n";
        }
        release(self);
        return result;
    }

    static constexpr HandlerSlots<Tag, Arguments...> slots{{query_interface, add_ref, release},
                                                           invoke};

    BoundFace m_face;
    IID m_iid;
    std::atomic<ULONG> m_references{1};
    Function m_function;
};

// A handler of type `HandlerType` (one of the Handler aliases) calling `function`.
template <typename HandlerType>
struct HandlerMaker;
template <typename Tag, typename... Arguments>
struct HandlerMaker<Handler<Tag, Arguments...>> {
    static com::Ref<Handler<Tag, Arguments...>> make(
        const IID& iid, std::function<HRESULT(Arguments...)> function) {
        return FunctionHandler<Tag, Arguments...>::make(iid, std::move(function));
    }
};

template <typename HandlerType, typename Function>
com::Ref<HandlerType> make_handler(const IID& iid, Function function) {
    return HandlerMaker<HandlerType>::make(iid, std::move(function));
}

}  // namespace vantorel::webview2
