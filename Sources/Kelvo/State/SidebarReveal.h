#pragma once

#include <Platform/Core/FileURL.h>

namespace Kelvo {

// A request to scroll the file tree to an item; the token tells two requests
// for one item apart.
struct SidebarReveal {
    Platform::FileURL url;
    int token = 0;
    friend bool operator==(const SidebarReveal&, const SidebarReveal&) = default;
};

} // namespace Kelvo
