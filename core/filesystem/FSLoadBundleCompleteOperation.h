#pragma once
// A ready-made bundle-load result that fails with a fixed error when
// started, for a bundle the file system cannot serve. Main thread only.

#include "core/filesystem/FSLoadBundleOperation.h"

#include <string>

namespace qel {

class FSLoadBundleCompleteOperation : public FSLoadBundleOperation {
public:
    explicit FSLoadBundleCompleteOperation(std::string error) : _error(std::move(error)) {}

protected:
    void InternalStart() override {
        SetStatus(EOperationStatus::Failed);
        SetError(_error);
    }
    void InternalUpdate() override {}

private:
    std::string _error;
};

}  // namespace qel
