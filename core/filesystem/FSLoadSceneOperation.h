#pragma once
// Result of loading a scene from a loaded bundle; a scene loaded with
// suspended activation finishes only after UnSuspendLoad().
// Made unstarted by a file system; the caller starts it (through the
// scheduler or as a child) and reads the members once it is done. Main
// thread only.

#include "core/operations/AsyncOperationBase.h"

#include <memory>

namespace qel {

namespace engine {
class Scene;
}

class FSLoadSceneOperation : public AsyncOperationBase {
public:
    std::shared_ptr<engine::Scene> Result;  // the engine's scene handle, written on success

    virtual void UnSuspendLoad() = 0;
};

}  // namespace qel
