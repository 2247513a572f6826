/*
 * Converts between Windows icons and RGBA images, in both directions. Reading takes the icon's
 * colour bitmap as 32-bit top-down rows, gives it alpha from the mask when all its alpha bytes are
 * zero, then swaps blue and red. Writing goes the other way: it fills a 32-bit section from the
 * RGBA pixels with the bytes swapped, derives a one-bit mask from alpha, and joins the two with
 * CreateIconIndirect. GdiObject deletes every bitmap a function makes or receives, on each return
 * path.
 */
#include "platform/windows/icon_windows.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/files.hpp"
#include "platform/windows/own_window_windows.hpp"

namespace vantorel {

namespace {

// Owns a GDI object (a bitmap) and deletes it once.
class GdiObject {
  public:
    explicit GdiObject(HGDIOBJ object = nullptr) : m_object(object) {}
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    ~GdiObject() {
        if (m_object != nullptr) DeleteObject(m_object);
    }
    HGDIOBJ get() const { return m_object; }

  private:
    HGDIOBJ m_object;
};

// An error for a failed call that may or may not have set the last error: a failure either way.
Error call_failed(std::string_view what) {
    // Read first, before any other call can overwrite the code; ERROR_SUCCESS means the call set
    // none.
    const DWORD code = GetLastError();
    if (code == ERROR_SUCCESS) return fail(std::string(what) + " failed");
    return fail(std::string(what) + ": " + os_error_text(static_cast<int>(code)));
}

// The pixels of `bitmap` as 32-bit top-down rows (blue, green, red, alpha per pixel).
Result<std::vector<std::uint8_t>> read_bitmap(HBITMAP bitmap, int width, int height) {
    const auto pixel_count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // The byte count, four per pixel, must fit size_t; the check divides rather than multiplies so
    // it cannot wrap itself.
    if (pixel_count > std::numeric_limits<std::size_t>::max() / 4) {
        return fail("The icon's image size overflows");
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pixel_count) * 4, 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC context = CreateCompatibleDC(nullptr);
    if (context == nullptr) return call_failed("CreateCompatibleDC");
    // Cleared so that a GetDIBits failure which sets no code is not reported with a stale one.
    SetLastError(ERROR_SUCCESS);
    const int copied = GetDIBits(context, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                                 &info, DIB_RGB_COLORS);
    const DWORD error = GetLastError();
    DeleteDC(context);
    // Success means exactly `height` scan lines were copied; zero or fewer is a failure, even when
    // no error code was set.
    if (copied != height) {
        if (error != ERROR_SUCCESS) {
            return fail("GetDIBits: " + os_error_text(static_cast<int>(error)));
        }
        return fail("GetDIBits copied " + std::to_string(copied) + " of " + std::to_string(height) +
                    " scan lines");
    }
    return pixels;
}

}  // namespace

void swap_red_and_blue(std::span<std::uint8_t> pixels) {
    // Per four-byte pixel, bytes 0 and 2 trade places, e.g. B,G,R,A = 10,20,30,255 becomes
    // 30,20,10,255; trailing bytes short of a whole pixel stay as they are.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

bool has_no_alpha(std::span<const std::uint8_t> pixels) {
    // Only every fourth byte, the alpha, is checked; an empty span counts as having no alpha.
    for (std::size_t i = 3; i < pixels.size(); i += 4) {
        if (pixels[i] != 0) return false;
    }
    return true;
}

void alpha_from_mask(std::span<std::uint8_t> pixels, std::span<const std::uint8_t> mask) {
    const std::size_t count = std::min(pixels.size(), mask.size()) / 4;
    for (std::size_t i = 0; i < count; ++i) {
        // The mask is read as 32-bit pixels, and only its first byte is checked: a black mask
        // pixel (0) makes the pixel opaque (255), anything else makes it transparent (0).
        pixels[i * 4 + 3] = mask[i * 4] == 0 ? 255 : 0;
    }
}

Result<RgbaImage> icon_pixels(HICON icon, int width, int height) {
    ICONINFO parts{};
    if (!GetIconInfo(icon, &parts)) return call_failed("GetIconInfo");
    // Both bitmaps are ours to delete from here on, on every path.
    GdiObject colour(parts.hbmColor);
    GdiObject mask(parts.hbmMask);
    if (parts.hbmColor == nullptr) return fail("monochrome icons are not supported");

    auto pixels = read_bitmap(parts.hbmColor, width, height);
    if (!pixels) return std::move(pixels).error();
    // An icon whose alpha bytes are all zero is given its transparency from the mask; otherwise
    // the alpha it has is kept.
    if (has_no_alpha(*pixels) && parts.hbmMask != nullptr) {
        auto mask_pixels = read_bitmap(parts.hbmMask, width, height);
        if (!mask_pixels) return std::move(mask_pixels).error();
        alpha_from_mask(*pixels, *mask_pixels);
    }
    swap_red_and_blue(*pixels);
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.pixels = std::move(*pixels);
    return image;
}

Result<RgbaImage> load_icon_resource(int resource_id) {
    int width = GetSystemMetrics(SM_CXICON);
    int height = GetSystemMetrics(SM_CYICON);
    // GetSystemMetrics gives 0 on failure, so 32 is used instead.
    if (width < 1) width = 32;
    if (height < 1) height = 32;
    HMODULE module = GetModuleHandleW(nullptr);
    if (module == nullptr) return call_failed("GetModuleHandleW");
    UniqueIcon icon(static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(resource_id), IMAGE_ICON,
                                                  width, height, LR_DEFAULTCOLOR)));
    if (!icon) return call_failed("LoadImageW");
    return icon_pixels(icon.get(), width, height);
}

UniqueIcon icon_from_rgba(const RgbaImage& image) {
    // The 4096 limit keeps the int casts and the mask size small; every failure yields an empty
    // UniqueIcon.
    if (!image.well_formed() || image.width > 4096 || image.height > 4096) return UniqueIcon();
    const auto width = static_cast<int>(image.width);
    const auto height = static_cast<int>(image.height);

    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = width;
    header.bV5Height = -height;  // rows top to bottom, as the image has them
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    GdiObject colour(CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0));
    ReleaseDC(nullptr, screen);
    if (colour.get() == nullptr || bits == nullptr) return UniqueIcon();
    auto* target = static_cast<std::uint8_t*>(bits);
    std::memcpy(target, image.pixels.data(), image.pixels.size());
    // Icons keep straight (not premultiplied) alpha, in blue, green, red, alpha order.
    swap_red_and_blue(std::span<std::uint8_t>(target, image.pixels.size()));
    // Flushes any batched GDI work, so the section's bits are settled before the bitmap is used.
    GdiFlush();

    // The mask: a set bit is transparent. Drawing uses the alpha; the mask serves whatever draws
    // without it. Rows of a monochrome bitmap are padded to 16 bits.
    const std::size_t stride = ((static_cast<std::size_t>(width) + 15) / 16) * 2;
    std::vector<std::uint8_t> mask_bits(stride * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t pixel = (static_cast<std::size_t>(y) * width + x) * 4;
            if (image.pixels[pixel + 3] == 0) {
                // E.g. width 20 gives a stride of 4 bytes, and pixel x = 9 of a row sets bit 0x40
                // of that row's byte 1.
                mask_bits[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    // One plane and one bit per pixel; the mask must exist even though drawing uses the alpha.
    GdiObject mask(CreateBitmap(width, height, 1, 1, mask_bits.data()));
    if (mask.get() == nullptr) return UniqueIcon();

    ICONINFO parts{};
    parts.fIcon = TRUE;
    parts.hbmColor = static_cast<HBITMAP>(colour.get());
    parts.hbmMask = static_cast<HBITMAP>(mask.get());
    // The icon copies both bitmaps; ours go at the end of this scope.
    return UniqueIcon(CreateIconIndirect(&parts));
}

}  // namespace vantorel
