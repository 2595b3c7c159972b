#pragma once
// A stack of views (the local list's details and icons) shows one page at a time; a screen reader
// is shown that page only, not every page the stack holds, so the list it reads is there once.
// Tab widgets keep Qt's own handling of their pages.

namespace kovra::desktop {

// Installs the accessibility factory once for the application.
void InstallStackAccessibility();

}  // namespace kovra::desktop
