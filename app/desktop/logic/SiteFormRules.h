#pragma once
// The Site Properties dialog's rules apart from its widgets: the checks of OK in their order, the
// local folder's trailing-separator rule, and a stored site's texts read back into the dialog's
// choices.

#include <functional>
#include <optional>
#include <string>

#include "settings/SiteRecord.h"
#include "settings/SiteStore.h"

namespace kovra::desktop {

inline constexpr char kSiteLabelMissing[] = "Please enter a valid site label.";

// The dialog's tabs, in order.
enum class SiteTab { kGeneral = 0, kType = 1, kActions = 2 };

struct SiteProblem {
    std::string message;
    SiteTab tab;  // the tab shown with the message
};

// Runs OK's checks in order on the dialog's values. Removes the local folder's trailing separator
// first (values.defaultLocalFolder then holds what is saved and shown) and asks entryExists
// whether it, and an SFTP site's key file, name an existing entry. An SFTP site with a key file
// may have an empty password (a key without a passphrase). The first failing check, or nothing
// when all pass.
std::optional<SiteProblem> CheckSite(SiteValues& values,
                                     const std::function<bool(const std::string&)>& entryExists);

// A local folder without its trailing separators; the root folder stays "/".
std::string WithoutTrailingSeparator(std::string folder);

// A stored site's values as the dialog shows them in edit mode.
SiteValues SiteValuesOf(const SiteRecord& site);

}  // namespace kovra::desktop
