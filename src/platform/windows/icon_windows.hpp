#pragma once
// Icons as Windows keeps them (HICON) and as the program passes them around (RgbaImage): the
// application's icon read from the program's own resources, and RGBA pixels made into an icon
// for the tray and the windows.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "platform/rgba_image.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {

// The resource id of the application's icon: the number of the system's standard application
// icon, so Explorer and the window manager find it without being told.
inline constexpr int application_icon_resource = 32512;

// Owns an icon and destroys it once.
class UniqueIcon {
  public:
    UniqueIcon() = default;
    explicit UniqueIcon(HICON icon) : m_icon(icon) {}
    UniqueIcon(UniqueIcon&& other) noexcept : m_icon(std::exchange(other.m_icon, nullptr)) {}
    UniqueIcon& operator=(UniqueIcon&& other) noexcept {
        if (this != &other) {
            reset();
            m_icon = std::exchange(other.m_icon, nullptr);
        }
        return *this;
    }
    UniqueIcon(const UniqueIcon&) = delete;
    UniqueIcon& operator=(const UniqueIcon&) = delete;
    ~UniqueIcon() { reset(); }

    HICON get() const { return m_icon; }
    explicit operator bool() const { return m_icon != nullptr; }
    void reset() {
        if (m_icon != nullptr) DestroyIcon(m_icon);
        m_icon = nullptr;
    }

  private:
    HICON m_icon = nullptr;
};

// Pure: swaps the first and third byte of every four (a bitmap's blue, green, red, alpha becomes
// red, green, blue, alpha, and back). Nothing is multiplied by alpha.
void swap_red_and_blue(std::span<std::uint8_t> pixels);

// Pure: whether every pixel's fourth byte is 0 (an icon whose colour bitmap has no alpha).
bool has_no_alpha(std::span<const std::uint8_t> pixels);

// Pure: the alpha of `pixels` from an icon's mask read as 32-bit pixels: 255 where the mask's
// pixel is black (its first byte 0, opaque), 0 otherwise (transparent); over the smaller of the
// two pixel counts.
void alpha_from_mask(std::span<std::uint8_t> pixels, std::span<const std::uint8_t> mask);

// The application's icon (resource `resource_id` of the program's own file) as RGBA pixels, at
// the size Windows uses for large icons (SM_CXICON × SM_CYICON, 32 × 32 where a metric is below
// 1), Windows picking and scaling the image for that size. Icons without alpha take it from their
// mask. An error with the system's text when the resource is missing or cannot be read, and for
// icons without a colour bitmap.
Result<RgbaImage> load_icon_resource(int resource_id);

// The pixels of `icon` at `width` × `height` (an icon's own size when it was made at that size),
// as load_icon_resource reads them.
Result<RgbaImage> icon_pixels(HICON icon, int width, int height);

// An icon made of `image` (straight alpha) at the image's size. None when the image is not well
// formed or the system cannot make the icon.
UniqueIcon icon_from_rgba(const RgbaImage& image);

}  // namespace vantorel
