// What the files of the Windows layer share.
#pragma once

#include <windows.h>

#include <string>

#include "platform/window.h"

namespace fx::platform::win32 {

// UTF-8 to the UTF-16 the system's wide functions take.
std::wstring Wide(const std::string& text);
// The system's text for an error code (GetLastError), in UTF-8.
std::string SystemMessage(unsigned long code);
// A window of the layer's class ("fx"), shown unless desc.hidden; null with the
// reason in error.
HWND OpenWindow(const WindowDesc& desc, std::string& error);

}  // namespace fx::platform::win32
