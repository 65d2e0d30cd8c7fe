#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/core/FieldCodec.h"
#include "engine/core/Ref.h"

namespace clavis {

struct OperationInfo;

// A UI event bound in data to public operations by name:
//   [{"target": "/AppManager", "method": "AppManagerScript.SustainMode", "arg": 3}]
// The operation is looked up through the type registry when the file is loaded,
// so a misspelt name fails the load instead of failing silently later.
class EventBinding {
public:
    struct Call {
        std::string targetPath;
        std::string method;  // "Type.Operation"
        std::optional<int> argument;
        Ref<Component> target;
        const OperationInfo* operation = nullptr;
    };

    bool Empty() const { return calls_.empty(); }
    const std::vector<Call>& Calls() const { return calls_; }
    void Add(Call call) { calls_.push_back(std::move(call)); }
    // Runs every bound operation whose target still exists.
    void Invoke() const;

private:
    std::vector<Call> calls_;
};

template <>
struct FieldCodec<EventBinding> {
    static Status Load(const nlohmann::json& j, EventBinding& v, LoadContext& ctx);
    static nlohmann::json Dump(const EventBinding& v, const DumpContext& ctx);
};

}  // namespace clavis
