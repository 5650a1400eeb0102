#pragma once
// GET of one URL into memory, kept as text in Result() on success
// (version, hash and manifest files, file URLs of built-in files). An
// empty body fails. Owned by its caller (a parent operation's children or
// the scheduler). Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "core/web/NativeWebRequestOperation.h"

namespace qel {

class NativeWebTextRequestOperation : public NativeWebRequestOperation {
public:
    enum class ESteps { None = 0, CreateRequest = 1, Download = 2, Done = 3 };

    NativeWebTextRequestOperation(std::string url, int32_t timeout);

    const std::string& Result() const { return _result; }  // empty unless succeeded

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    bool CreateWebRequest();

    ESteps _steps = ESteps::None;
    int32_t _timeout;  // seconds; 0: none
    std::string _result;
};

}  // namespace qel
