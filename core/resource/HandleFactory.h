#pragma once
// Makes the handle kind a provider is asked for: one creator per kind,
// registered on first use. Main thread.

#include <memory>

namespace qel {

class HandleBase;
class ProviderOperation;

namespace engine {
class Type;
}

class HandleFactory {
public:
    // Throws NotImplemented "Handle type " + full name + " is not supported." for any other type.
    static std::shared_ptr<HandleBase> CreateHandle(const std::shared_ptr<ProviderOperation>& provider,
                                                    const engine::Type* type);
};

}  // namespace qel
