#pragma once
// The four load operations of a raw bundle: a raw file is only read,
// never loaded as assets, so each fails when started with its own text
// (not logged). Made unstarted by RawBundleResult. Main thread only.

#include "core/filesystem/FSLoadAllAssetsOperation.h"
#include "core/filesystem/FSLoadAssetOperation.h"
#include "core/filesystem/FSLoadSceneOperation.h"
#include "core/filesystem/FSLoadSubAssetsOperation.h"

namespace qel {

class RawBundleLoadAssetOperation : public FSLoadAssetOperation {
protected:
    void InternalStart() override {
        SetStatus(EOperationStatus::Failed);
        SetError("RawBundleLoadAssetOperation not support load asset !");
    }
    void InternalUpdate() override {}
};

class RawBundleLoadSubAssetsOperation : public FSLoadSubAssetsOperation {
protected:
    void InternalStart() override {
        SetStatus(EOperationStatus::Failed);
        SetError("RawBundleLoadSubAssetsOperation not support load sub assets !");
    }
    void InternalUpdate() override {}
};

class RawBundleLoadAllAssetsOperation : public FSLoadAllAssetsOperation {
protected:
    void InternalStart() override {
        SetStatus(EOperationStatus::Failed);
        SetError("RawBundleLoadAllAssetsOperation not support load all assets !");
    }
    void InternalUpdate() override {}
};

class RawBundleLoadSceneOperation : public FSLoadSceneOperation {
public:
    void UnSuspendLoad() override {}

protected:
    void InternalStart() override {
        SetStatus(EOperationStatus::Failed);
        SetError("RawBundleLoadSceneOperation not support load scene !");
    }
    void InternalUpdate() override {}
};

}  // namespace qel
