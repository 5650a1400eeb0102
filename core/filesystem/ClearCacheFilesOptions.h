#pragma once
// A clear request: the mode by its name (an EFileClearMode member or a
// mode a custom file system understands) and the mode's parameter (for the
// by-locations and by-tags modes one text, a list of texts or an array of
// texts). A plain value.

#include <any>
#include <string>

namespace qel {

class ClearCacheFilesOptions {
public:
    std::string ClearMode;
    std::any ClearParam;  // empty for modes without one
};

}  // namespace qel
