#pragma once
// Reading a tray menu as the person sees it: an item by its id, and which items are ticked.

#include <string>
#include <string_view>
#include <vector>

#include "platform/tray.hpp"

namespace vantorel::testing {

// The item with `id` anywhere in the menu, submenus included; null when there is none.
inline const MenuItem* find_item(const std::vector<MenuItem>& items, std::string_view id) {
    for (const MenuItem& item : items) {
        if (item.id == id) return &item;
        if (const MenuItem* inner = find_item(item.children, id)) return inner;
    }
    return nullptr;
}

// The ticked items of the whole menu, by id.
inline std::vector<std::string> ticked(const std::vector<MenuItem>& items) {
    std::vector<std::string> ids;
    for (const MenuItem& item : items) {
        if (item.checked) ids.push_back(item.id);
        for (auto& inner : ticked(item.children)) ids.push_back(inner);
    }
    return ids;
}

}  // namespace vantorel::testing
