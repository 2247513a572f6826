#pragma once
// Our own declarations of the WinRT interfaces that the media-session reader calls:
// Windows.Media.Control's session manager and what it hands out, and the few
// Windows.Foundation pieces they use (asynchronous operations, their completion handler, a
// vector view). MinGW-w64 ships no header for Windows.Media.Control.
//
// Written from the team's ABI facts sheet windows/media-sessions-abi.md (IIDs, bases, slot
// order, ABI types), one slot table per interface, every slot up to the last one used, each
// used slot's index checked below. Parameterized interfaces carry the IIDs the sheet gives
// for their instantiations. Only for files under platform/windows (and the tests' stand-in
// for the session manager, which implements these same tables).

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "platform/windows/com_windows.hpp"
#include "platform/windows/win32_windows.hpp"

#include <hstring.h>

namespace vantorel::media_control {

using com::InspectableSlots;
using com::Interface;
using com::Placeholder;
using com::slot_of;
using com::UnknownSlots;

// The runtime class, and the library whose DllGetActivationFactory serves it when the
// system's registration does not.
inline constexpr wchar_t manager_class_name[] =
    L"Windows.Media.Control.GlobalSystemMediaTransportControlsSessionManager";
static_assert(std::size(manager_class_name) - 1 == 70);

// Windows.Foundation.AsyncStatus.
enum class AsyncStatus : std::int32_t { started = 0, completed = 1, canceled = 2, error = 3 };

// Windows.Media.Control.GlobalSystemMediaTransportControlsSessionPlaybackStatus: only Playing
// matters here.
inline constexpr std::int32_t playback_status_playing = 4;

// HRESULTs that MinGW's winerror.h lacks.
inline constexpr HRESULT e_illegal_method_call = static_cast<HRESULT>(0x8000000E);
inline constexpr HRESULT e_bounds = static_cast<HRESULT>(0x8000000B);

inline constexpr IID iid_agile_object{
    0x94ea2b94, 0xe9cc, 0x49e0, {0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90}};
inline constexpr IID iid_inspectable{
    0xaf86e2e0, 0xb12d, 0x4c6a, {0x9c, 0x5a, 0xd7, 0xaa, 0x65, 0x10, 0x1e, 0x90}};
inline constexpr IID iid_activation_factory{
    0x00000035, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// --- Windows.Foundation ---------------------------------------------------------------------

// IAsyncInfo, 00000036-0000-0000-c000-000000000046.
struct AsyncInfoSlots;
using AsyncInfo = Interface<AsyncInfoSlots>;
inline constexpr IID iid_async_info{
    0x00000036, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
struct AsyncInfoSlots {
    InspectableSlots<AsyncInfo> base;
    Placeholder get_Id;
    HRESULT(STDMETHODCALLTYPE* get_Status)(AsyncInfo* self, AsyncStatus* status);
    HRESULT(STDMETHODCALLTYPE* get_ErrorCode)(AsyncInfo* self, HRESULT* error);
    HRESULT(STDMETHODCALLTYPE* Cancel)(AsyncInfo* self);
    HRESULT(STDMETHODCALLTYPE* Close)(AsyncInfo* self);
};
static_assert(slot_of(offsetof(AsyncInfoSlots, get_Status)) == 7);
static_assert(slot_of(offsetof(AsyncInfoSlots, get_ErrorCode)) == 8);
static_assert(slot_of(offsetof(AsyncInfoSlots, Cancel)) == 9);
static_assert(slot_of(offsetof(AsyncInfoSlots, Close)) == 10);

// IAsyncOperation<Result> and its AsyncOperationCompletedHandler<Result>, for a runtime class
// Result (its default interface). The handler is a delegate: IUnknown's slots, then Invoke.
template <typename Result>
struct AsyncOperationSlots;
template <typename Result>
using AsyncOperation = Interface<AsyncOperationSlots<Result>>;

template <typename Result>
struct CompletedHandlerSlots;
template <typename Result>
using CompletedHandler = Interface<CompletedHandlerSlots<Result>>;

template <typename Result>
struct CompletedHandlerSlots {
    UnknownSlots<CompletedHandler<Result>> base;
    HRESULT(STDMETHODCALLTYPE* Invoke)
    (CompletedHandler<Result>* self, AsyncOperation<Result>* operation, AsyncStatus status);
};

template <typename Result>
struct AsyncOperationSlots {
    InspectableSlots<AsyncOperation<Result>> base;
    HRESULT(STDMETHODCALLTYPE* put_Completed)
    (AsyncOperation<Result>* self, CompletedHandler<Result>* handler);
    Placeholder get_Completed;
    HRESULT(STDMETHODCALLTYPE* GetResults)(AsyncOperation<Result>* self, Result** results);
};

// IVectorView<Item> for an interface Item.
template <typename Item>
struct VectorViewSlots;
template <typename Item>
using VectorView = Interface<VectorViewSlots<Item>>;
template <typename Item>
struct VectorViewSlots {
    InspectableSlots<VectorView<Item>> base;
    HRESULT(STDMETHODCALLTYPE* GetAt)(VectorView<Item>* self, std::uint32_t index, Item** item);
    HRESULT(STDMETHODCALLTYPE* get_Size)(VectorView<Item>* self, std::uint32_t* size);
};

// --- Windows.Media.Control ------------------------------------------------------------------

// IGlobalSystemMediaTransportControlsSessionTimelineProperties. TimeSpan and DateTime are one
// INT64 each: 100 ns ticks, DateTime counted from 1601-01-01 UTC.
struct TimelinePropertiesSlots;
using TimelineProperties = Interface<TimelinePropertiesSlots>;
inline constexpr IID iid_timeline_properties{
    0xede34136, 0x6f25, 0x588d, {0x8e, 0xcf, 0xea, 0x5b, 0x67, 0x35, 0xaa, 0xa5}};
struct TimelinePropertiesSlots {
    InspectableSlots<TimelineProperties> base;
    HRESULT(STDMETHODCALLTYPE* get_StartTime)(TimelineProperties* self, std::int64_t* ticks);
    HRESULT(STDMETHODCALLTYPE* get_EndTime)(TimelineProperties* self, std::int64_t* ticks);
    Placeholder get_MinSeekTime;
    Placeholder get_MaxSeekTime;
    HRESULT(STDMETHODCALLTYPE* get_Position)(TimelineProperties* self, std::int64_t* ticks);
    HRESULT(STDMETHODCALLTYPE* get_LastUpdatedTime)(TimelineProperties* self, std::int64_t* ticks);
};
static_assert(slot_of(offsetof(TimelinePropertiesSlots, get_StartTime)) == 6);
static_assert(slot_of(offsetof(TimelinePropertiesSlots, get_EndTime)) == 7);
static_assert(slot_of(offsetof(TimelinePropertiesSlots, get_Position)) == 10);
static_assert(slot_of(offsetof(TimelinePropertiesSlots, get_LastUpdatedTime)) == 11);

// IGlobalSystemMediaTransportControlsSessionPlaybackInfo.
struct PlaybackInfoSlots;
using PlaybackInfo = Interface<PlaybackInfoSlots>;
inline constexpr IID iid_playback_info{
    0x94b4b6cf, 0xe8ba, 0x51ad, {0x87, 0xa7, 0xc1, 0x0a, 0xde, 0x10, 0x61, 0x27}};
struct PlaybackInfoSlots {
    InspectableSlots<PlaybackInfo> base;
    Placeholder get_Controls;
    HRESULT(STDMETHODCALLTYPE* get_PlaybackStatus)(PlaybackInfo* self, std::int32_t* status);
};
static_assert(slot_of(offsetof(PlaybackInfoSlots, get_PlaybackStatus)) == 7);

// IGlobalSystemMediaTransportControlsSessionMediaProperties.
struct MediaPropertiesSlots;
using MediaProperties = Interface<MediaPropertiesSlots>;
inline constexpr IID iid_media_properties{
    0x68856cf6, 0xadb4, 0x54b2, {0xac, 0x16, 0x05, 0x83, 0x79, 0x07, 0xac, 0xb6}};
struct MediaPropertiesSlots {
    InspectableSlots<MediaProperties> base;
    HRESULT(STDMETHODCALLTYPE* get_Title)(MediaProperties* self, HSTRING* text);
    Placeholder get_Subtitle;
    Placeholder get_AlbumArtist;
    HRESULT(STDMETHODCALLTYPE* get_Artist)(MediaProperties* self, HSTRING* text);
    HRESULT(STDMETHODCALLTYPE* get_AlbumTitle)(MediaProperties* self, HSTRING* text);
};
static_assert(slot_of(offsetof(MediaPropertiesSlots, get_Title)) == 6);
static_assert(slot_of(offsetof(MediaPropertiesSlots, get_Artist)) == 9);
static_assert(slot_of(offsetof(MediaPropertiesSlots, get_AlbumTitle)) == 10);

// IAsyncOperation<MediaProperties>, the result of TryGetMediaPropertiesAsync, and its handler.
inline constexpr IID iid_media_properties_operation{
    0xb185e6f3, 0xe0d8, 0x51cb, {0x91, 0x3f, 0xc9, 0x8d, 0x48, 0xc9, 0x3c, 0x46}};
inline constexpr IID iid_media_properties_completed_handler{
    0x84593a3d, 0x951a, 0x55b6, {0x83, 0x53, 0x52, 0x05, 0xe5, 0x77, 0x79, 0x7b}};

// IGlobalSystemMediaTransportControlsSession.
struct SessionSlots;
using Session = Interface<SessionSlots>;
inline constexpr IID iid_session{
    0x7148c835, 0x9b14, 0x5ae2, {0xab, 0x85, 0xdc, 0x9b, 0x1c, 0x14, 0xe1, 0xa8}};
struct SessionSlots {
    InspectableSlots<Session> base;
    HRESULT(STDMETHODCALLTYPE* get_SourceAppUserModelId)(Session* self, HSTRING* id);
    HRESULT(STDMETHODCALLTYPE* TryGetMediaPropertiesAsync)
    (Session* self, AsyncOperation<MediaProperties>** operation);
    HRESULT(STDMETHODCALLTYPE* GetTimelineProperties)(Session* self, TimelineProperties** timeline);
    HRESULT(STDMETHODCALLTYPE* GetPlaybackInfo)(Session* self, PlaybackInfo** info);
};
static_assert(slot_of(offsetof(SessionSlots, get_SourceAppUserModelId)) == 6);
static_assert(slot_of(offsetof(SessionSlots, TryGetMediaPropertiesAsync)) == 7);
static_assert(slot_of(offsetof(SessionSlots, GetTimelineProperties)) == 8);
static_assert(slot_of(offsetof(SessionSlots, GetPlaybackInfo)) == 9);

// IVectorView<Session>, the result of GetSessions.
inline constexpr IID iid_session_vector_view{
    0x9b2672da, 0x5088, 0x5a1d, {0xac, 0xd9, 0xa3, 0xfc, 0x5e, 0xf1, 0xcf, 0xa4}};
static_assert(slot_of(offsetof(VectorViewSlots<Session>, GetAt)) == 6);
static_assert(slot_of(offsetof(VectorViewSlots<Session>, get_Size)) == 7);

// IGlobalSystemMediaTransportControlsSessionManager.
struct ManagerSlots;
using Manager = Interface<ManagerSlots>;
inline constexpr IID iid_manager{
    0xcace8eac, 0xe86e, 0x504a, {0xab, 0x31, 0x5f, 0xf8, 0xff, 0x1b, 0xce, 0x49}};
struct ManagerSlots {
    InspectableSlots<Manager> base;
    Placeholder GetCurrentSession;
    HRESULT(STDMETHODCALLTYPE* GetSessions)(Manager* self, VectorView<Session>** sessions);
};
static_assert(slot_of(offsetof(ManagerSlots, GetSessions)) == 7);

// IAsyncOperation<Manager>, the result of RequestAsync, and its handler.
inline constexpr IID iid_manager_operation{
    0x3eec115e, 0x7346, 0x5c27, {0x8c, 0x5f, 0xda, 0x78, 0x51, 0x4a, 0x27, 0x7b}};
inline constexpr IID iid_manager_completed_handler{
    0x10f0074e, 0x923d, 0x5510, {0x8f, 0x4a, 0xdd, 0xe3, 0x77, 0x54, 0xca, 0x0e}};

// IGlobalSystemMediaTransportControlsSessionManagerStatics, which the class's activation
// factory answers for.
struct ManagerStaticsSlots;
using ManagerStatics = Interface<ManagerStaticsSlots>;
inline constexpr IID iid_manager_statics{
    0x2050c4ee, 0x11a0, 0x57de, {0xae, 0xd7, 0xc9, 0x7c, 0x70, 0x33, 0x82, 0x45}};
struct ManagerStaticsSlots {
    InspectableSlots<ManagerStatics> base;
    HRESULT(STDMETHODCALLTYPE* RequestAsync)
    (ManagerStatics* self, AsyncOperation<Manager>** operation);
};
static_assert(slot_of(offsetof(ManagerStaticsSlots, RequestAsync)) == 6);

// Both instantiations of the operation and handler tables have the same layout.
static_assert(slot_of(offsetof(AsyncOperationSlots<Manager>, put_Completed)) == 6);
static_assert(slot_of(offsetof(AsyncOperationSlots<Manager>, GetResults)) == 8);
static_assert(slot_of(offsetof(AsyncOperationSlots<MediaProperties>, put_Completed)) == 6);
static_assert(slot_of(offsetof(AsyncOperationSlots<MediaProperties>, GetResults)) == 8);
static_assert(slot_of(offsetof(CompletedHandlerSlots<Manager>, Invoke)) == 3);
static_assert(slot_of(offsetof(CompletedHandlerSlots<MediaProperties>, Invoke)) == 3);

// Which IIDs belong to an operation's instantiation.
template <typename Result>
struct OperationIids;
template <>
struct OperationIids<Manager> {
    static constexpr const IID& operation = iid_manager_operation;
    static constexpr const IID& handler = iid_manager_completed_handler;
};
template <>
struct OperationIids<MediaProperties> {
    static constexpr const IID& operation = iid_media_properties_operation;
    static constexpr const IID& handler = iid_media_properties_completed_handler;
};

// The export of a library that serves runtime classes.
using DllGetActivationFactoryFunction = HRESULT(STDAPICALLTYPE*)(HSTRING class_id, void** factory);

}  // namespace vantorel::media_control
